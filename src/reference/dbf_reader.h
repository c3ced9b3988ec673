#pragma once
#include <QByteArray>
#include <QFile>
#include <QString>
#include <stdexcept>
#include <vector>

namespace zem {

// A failure of the DBF reader: the file is missing, unreadable, damaged or
// used in the wrong order.  text() is the message shown to the user; the
// caller stops its work and keeps nothing of it.
class DbfError : public std::runtime_error {
  public:
    explicit DbfError(const QString &text) : std::runtime_error(text.toStdString()), text_(text) {}
    const QString &text() const { return text_; }

  private:
    QString text_;
};

// One field descriptor of a dBASE III table.
struct CampoDBF {
    QByteArray nome; // as stored in the file, up to the first NUL
    char tipo = 'C';
    quint8 tamanho = 0; // length in bytes
    quint8 decimais = 0;
    quint16 deslocamento = 0; // offset inside the record (the deletion mark is byte 0)
};

// Read-only reader of dBASE III tables (.DBF): opens one file, positions on
// a record by number and hands out the raw bytes of its fields.  Records
// are read in blocks of as many whole records as fit in 8001 bytes, so a
// sequential scan costs one file read per block.  Deleted records are
// returned like any other.  Every failure raises DbfError.
class TabelaDBF {
  public:
    static constexpr int kTamanhoBloco = 8001;

    TabelaDBF() = default;
    TabelaDBF(const TabelaDBF &) = delete;
    TabelaDBF &operator=(const TabelaDBF &) = delete;

    void Abre(const QString &caminho);
    void Le_Registro(qint64 n);
    // 1-based position of the field (the last one of that name); 0 when absent.
    int Indice_Campo(const QString &nome) const;
    // The current record's bytes of field i, exactly the field's length; an
    // empty text for position 0 or when no record is current.
    QByteArray Le_Campo(int i) const;
    void Fecha();

    bool aberta() const { return modo_ == 1; }
    quint32 totalRegistros() const { return totalRegistros_; }
    const QString &caminho() const { return caminho_; }
    bool memo() const { return memo_; }
    const QString &dataAtualizacao() const { return data_; } // AAAAMMDD
    quint16 tamanhoCabecalho() const { return tamanhoCabecalho_; }
    quint16 tamanhoRegistro() const { return tamanhoRegistro_; }
    quint8 idioma() const { return idioma_; }
    const std::vector<CampoDBF> &campos() const { return campos_; }

  private:
    [[noreturn]] void falha(const QString &texto);
    [[noreturn]] void falhaAoAbrir(const QString &texto); // leaves the table closed

    QString caminho_;
    QFile arquivo_;
    int modo_ = 0;
    bool memo_ = false;
    QString data_;
    quint32 totalRegistros_ = 0;
    quint16 tamanhoCabecalho_ = 0;
    quint16 tamanhoRegistro_ = 0;
    quint8 idioma_ = 0;
    std::vector<CampoDBF> campos_;

    QByteArray buffer_;
    qint64 blocoAtual_ = -1;
    qint64 bytesNoBloco_ = 0;
    qint64 registroAtual_ = 0;
    const char *registro_ = nullptr; // current record inside buffer_
};

} // namespace zem
