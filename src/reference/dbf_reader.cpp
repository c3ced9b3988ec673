#include "dbf_reader.h"
#include <QFileInfo>
#include <QtEndian>

namespace zem {

namespace {

constexpr int kTamanhoCabecalhoFixo = 32;
constexpr int kTamanhoDescritor = 32;

QString dataDoCabecalho(quint8 ano, quint8 mes, quint8 dia) {
    const int seculo = ano <= 50 ? 2000 : 1900;
    return QStringLiteral("%1%2%3")
        .arg(seculo + ano, 4, 10, QLatin1Char('0'))
        .arg(mes, 2, 10, QLatin1Char('0'))
        .arg(dia, 2, 10, QLatin1Char('0'));
}

// Field count from the header length; files of version 0x30 carry 263 more
// header bytes after the descriptors.
int quantidadeDeCampos(quint8 versao, quint16 tamanhoCabecalho) {
    if (tamanhoCabecalho == 0)
        return 255;
    const int h = tamanhoCabecalho;
    const int n = versao == 0x30 ? (h - 264) / 32 - 1 : (h - 1) / 32 - 1;
    return n < 0 ? 0 : n;
}

} // namespace

void TabelaDBF::falha(const QString &texto) {
    throw DbfError(texto);
}

void TabelaDBF::falhaAoAbrir(const QString &texto) {
    if (arquivo_.isOpen())
        arquivo_.close();
    modo_ = 0;
    campos_.clear();
    buffer_.clear();
    registro_ = nullptr;
    throw DbfError(texto);
}

void TabelaDBF::Abre(const QString &caminho) {
    if (modo_ == 1)
        Fecha();
    caminho_ = caminho;
    if (!QFileInfo(caminho).isFile())
        falhaAoAbrir(QStringLiteral("OPEN:Arquivo ") + caminho +
                     QStringLiteral(" não encontrado! O sistema será encerrado!"));
    arquivo_.setFileName(caminho);
    if (!arquivo_.open(QIODevice::ReadOnly | QIODevice::Unbuffered))
        falhaAoAbrir(
            QStringLiteral("OPEN:Arquivo ") + caminho +
            QStringLiteral(" com acesso negado! (somente leitura?), O sistema será encerrado!"));

    const QString incompleto =
        QStringLiteral("OPEN:Arquivo ") + caminho +
        QStringLiteral(" incompleto ou danificado: o cabeçalho é menor que o anunciado!");
    const QByteArray cabecalho = arquivo_.read(kTamanhoCabecalhoFixo);
    if (cabecalho.size() < kTamanhoCabecalhoFixo)
        falhaAoAbrir(incompleto);
    const auto *h = reinterpret_cast<const uchar *>(cabecalho.constData());
    const quint8 versao = h[0];
    memo_ = versao == 0x83;
    data_ = dataDoCabecalho(h[1], h[2], h[3]);
    totalRegistros_ = qFromLittleEndian<quint32>(h + 4);
    tamanhoCabecalho_ = qFromLittleEndian<quint16>(h + 8);
    tamanhoRegistro_ = qFromLittleEndian<quint16>(h + 10);
    idioma_ = h[29];
    modo_ = 1;

    const int n = quantidadeDeCampos(versao, tamanhoCabecalho_);
    const QByteArray descritores = arquivo_.read(qint64(n) * kTamanhoDescritor);
    if (descritores.size() < n * kTamanhoDescritor)
        falhaAoAbrir(incompleto);
    campos_.clear();
    campos_.reserve(n);
    int deslocamento = 1;
    for (int i = 0; i < n; ++i) {
        const char *d = descritores.constData() + i * kTamanhoDescritor;
        CampoDBF c;
        c.nome = QByteArray(d, int(qstrnlen(d, 10)));
        c.tipo = d[11];
        c.tamanho = quint8(d[16]);
        c.decimais = quint8(d[17]);
        c.deslocamento = quint16(deslocamento);
        deslocamento += c.tamanho;
        campos_.push_back(c);
    }

    // One record must fit the block buffer, and the fields must fit the
    // record: otherwise reading a field would go past the bytes read.
    if (tamanhoRegistro_ == 0 || tamanhoRegistro_ > kTamanhoBloco ||
        deslocamento > tamanhoRegistro_)
        falhaAoAbrir(QStringLiteral("OPEN:Arquivo ") + caminho +
                     QStringLiteral(
                         " com estrutura inválida: tamanho de registro %1 para campos de %2 bytes!")
                         .arg(tamanhoRegistro_)
                         .arg(deslocamento));

    buffer_ = QByteArray(kTamanhoBloco, '\0');
    blocoAtual_ = -1;
    bytesNoBloco_ = 0;
    registroAtual_ = 0;
    registro_ = nullptr;
}

void TabelaDBF::Le_Registro(qint64 n) {
    if (modo_ != 1)
        falha(QStringLiteral("Read:Arquivo ") + caminho_ +
              QStringLiteral(" não Aberto! O sistema será encerrado!"));
    if (n <= 0 || n > qint64(totalRegistros_))
        falha(QStringLiteral("Read:Arquivo ") + caminho_ +
              QStringLiteral(" número de reg.inválido ") + QString::number(n) +
              QStringLiteral("! O sistema será encerrado!"));

    const qint64 porBloco = kTamanhoBloco / tamanhoRegistro_;
    const qint64 bloco = (n - 1) / porBloco;
    if (bloco != blocoAtual_) {
        blocoAtual_ = -1;
        const qint64 inicio = tamanhoCabecalho_ + bloco * porBloco * tamanhoRegistro_;
        if (!arquivo_.seek(inicio))
            bytesNoBloco_ = 0;
        else
            bytesNoBloco_ =
                qMax<qint64>(0, arquivo_.read(buffer_.data(), porBloco * tamanhoRegistro_));
        blocoAtual_ = bloco;
    }
    // A short read at the end of the file is fine as long as the record
    // asked for is wholly inside it.
    const qint64 posicao = ((n - 1) % porBloco) * tamanhoRegistro_;
    if (posicao + tamanhoRegistro_ > bytesNoBloco_)
        falha(QStringLiteral("Read:Arquivo ") + caminho_ +
              QStringLiteral(
                  " incompleto: o registro %1 não está no arquivo (o cabeçalho anuncia %2)!")
                  .arg(n)
                  .arg(totalRegistros_));
    registro_ = buffer_.constData() + posicao;
    registroAtual_ = n;
}

int TabelaDBF::Indice_Campo(const QString &nome) const {
    const QByteArray procurado = nome.toUpper().toLatin1();
    int achado = 0;
    for (size_t i = 0; i < campos_.size(); ++i)
        if (campos_[i].nome == procurado)
            achado = int(i) + 1;
    return achado;
}

QByteArray TabelaDBF::Le_Campo(int i) const {
    if (i <= 0 || i > int(campos_.size()) || registro_ == nullptr)
        return QByteArray();
    const CampoDBF &c = campos_[size_t(i) - 1];
    return QByteArray(registro_ + c.deslocamento, c.tamanho);
}

void TabelaDBF::Fecha() {
    if (modo_ != 1)
        falha(QStringLiteral("CLOSE:Arquivo ") + caminho_ +
              QStringLiteral(" não aberto! O sistema será encerrado!"));
    arquivo_.close();
    campos_.clear();
    buffer_.clear();
    blocoAtual_ = -1;
    registro_ = nullptr;
    registroAtual_ = 0;
    modo_ = 0;
}

} // namespace zem
