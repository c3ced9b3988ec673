#include "kit_import.h"
#include "core/session.h"
#include "dbf_reader.h"
#include "rules/text_helpers.h"
#include <QDir>

namespace zem {

namespace {

// The code lists the kit import loads; every other list is skipped.
bool listaAceita(const QByteArray &tb) {
    static const char *const listas[] = {"06", "50", "44", "02", "05", "45", "46", "48",
                                         "49", "51", "52", "55", "31", "30", "54", "58"};
    for (const char *l : listas)
        if (tb == l)
            return true;
    return false;
}

// A numeric field as an integer; 0 when blank or not a number.
qint64 inteiro(const QByteArray &campo) {
    bool ok = false;
    const qint64 v = campo.trimmed().toLongLong(&ok);
    return ok ? v : 0;
}

QString semAcentos(const QByteArray &campo) {
    return Retira_Acentos(QString::fromLatin1(campo));
}

QString latin1(const QByteArray &b) {
    return QString::fromLatin1(b);
}

} // namespace

namespace kit_import_text {
QString done() {
    return QStringLiteral("Importação Concluida!");
}
} // namespace kit_import_text

ImportaKit::ImportaKit(Session &session) : session_(session) {}

void ImportaKit::setProgresso(Progresso p, int passo) {
    progresso_ = std::move(p);
    passo_ = passo > 0 ? passo : 1;
}

const QStringList &ImportaKit::arquivosDoKit() {
    static const QStringList nomes = {QStringLiteral("S_PA.DBF"),    QStringLiteral("S_CDN.DBF"),
                                      QStringLiteral("S_PACID.DBF"), QStringLiteral("S_PACBO.DBF"),
                                      QStringLiteral("S_CID.DBF"),   QStringLiteral("CADMUN.DBF")};
    return nomes;
}

QString ImportaKit::competenciaAtual(Session &session) {
    fb::Query &q = session.query();
    q.close();
    q.setSql(QStringLiteral("SELECT * FROM S_CTR"));
    QString mvm = QString::fromLatin1(kNaoInformado);
    if (q.first())
        mvm = q.text(QStringLiteral("CTR_MVM"));
    q.close();
    return mvm;
}

QString ImportaKit::localizaArquivo(const QString &pasta, const QString &nome) {
    // An unreadable file counts as present: opening it gives the reader's
    // own message.
    const QDir dir(pasta);
    for (const QString &e : dir.entryList(QDir::Files | QDir::Hidden))
        if (e.compare(nome, Qt::CaseInsensitive) == 0)
            return dir.filePath(e);
    return QString();
}

QString ImportaKit::arquivoFaltando(const QString &pasta) {
    for (const QString &nome : arquivosDoKit())
        if (localizaArquivo(pasta, nome).isEmpty())
            return QStringLiteral("Arquivo ") + QDir::cleanPath(pasta) + QDir::separator() + nome +
                   QStringLiteral(" não encontrado!");
    return QString();
}

ImportaKit::Resultado ImportaKit::executa(const QString &pasta, const QString &competencia) {
    Resultado r;
    if (competencia == QString::fromLatin1(kNaoInformado)) {
        r.estado = Estado::SemCompetencia;
        r.mensagem = QStringLiteral("Informe a Competência Atual!");
        return r;
    }
    r.mensagem = arquivoFaltando(pasta);
    if (!r.mensagem.isEmpty()) {
        r.estado = Estado::ArquivoFaltando;
        return r;
    }

    try {
        // Whatever another screen left pending becomes durable now, as the
        // import's own commit would have made it, so that a rollback of
        // the import never takes it along.
        if (session_.inTransaction())
            session_.commit();
        session_.startTransaction();

        estado_ = KitProgress();
        ultimaChave_.clear();
        estado_.totalKit = Ler_total_de_linhas_geral(pasta);
        Importa_PA(pasta);
        Importa_PACBO(pasta);
        Importa_CDN(pasta);
        Importa_PACID(pasta);
        Importa_CADMUN(pasta);
        Importa_CID(pasta);
        estado_.lidosKit = estado_.totalKit;
        session_.query().close();
        session_.commit();
        informa();
        r.estado = Estado::Concluida;
        r.mensagem.clear();
        r.competenciaKit = latin1(competenciaKit_);
        return r;
    } catch (const DbfError &e) {
        r.mensagem = e.text();
    } catch (const fb::DbError &e) {
        r.mensagem = e.text();
    } catch (const std::exception &e) {
        r.mensagem = QString::fromLocal8Bit(e.what());
    }
    try {
        session_.query().close();
        session_.rollback();
    } catch (const std::exception &) {
        // The connection is gone: the server discards the work itself.
    }
    r.estado = Estado::Falhou;
    return r;
}

quint64 ImportaKit::Ler_total_de_linhas_geral(const QString &pasta) {
    quint64 total = 0;
    for (const QString &nome : arquivosDoKit()) {
        TabelaDBF t;
        t.Abre(localizaArquivo(pasta, nome));
        total += t.totalRegistros();
        t.Fecha();
    }
    return total;
}

void ImportaKit::informa() {
    if (!progresso_)
        return;
    estado_.chave = ultimaChave_;
    progresso_(estado_);
}

void ImportaKit::percorre(const QString &pasta, const QString &arquivo, const QString &tabela,
                          const std::function<void(TabelaDBF &)> &preparaCampos,
                          const std::function<bool(TabelaDBF &, QString *chave)> &grava) {
    TabelaDBF t;
    t.Abre(localizaArquivo(pasta, arquivo));
    estado_.tabela = tabela;
    estado_.registrosArquivo = t.totalRegistros();
    estado_.lidosArquivo = 0;
    informa();
    preparaCampos(t);
    const quint32 total = t.totalRegistros();
    for (quint32 n = 1; n <= total; ++n) {
        t.Le_Registro(n);
        ++estado_.lidosArquivo;
        ++estado_.lidosKit;
        // The key text is built only for the records that are reported.
        const bool relata = n == total || n % quint32(passo_) == 0;
        QString chave;
        if (grava(t, relata ? &chave : nullptr) && relata)
            ultimaChave_ = chave;
        if (relata)
            informa();
    }
    t.Fecha();
}

// The sweep: every row the kit confirmed was written by this import's
// transaction, so the rows whose current version comes from another
// transaction are those the new kit lacks.  This gives the result of
// marking every row "*" before the loop and deleting the rows still marked,
// without writing each confirmed row twice.
void ImportaKit::varre(const char *tabela) {
    fb::Query &q = session_.query();
    q.close();
    q.setSql(QStringLiteral("DELETE FROM %1 WHERE RDB$RECORD_VERSION <> CURRENT_TRANSACTION")
                 .arg(QLatin1StringView(tabela)));
    q.exec();
    q.close();
}

void ImportaKit::Importa_PA(const QString &pasta) {
    // First pass: the kit competence is the largest PA_CMP of the file.
    competenciaKit_ = QByteArray(6, ' ');
    {
        TabelaDBF t;
        t.Abre(localizaArquivo(pasta, QStringLiteral("S_PA.DBF")));
        const int cmp = t.Indice_Campo(QStringLiteral("PA_CMP"));
        // Record 1 is read even when the header announces none: a kit
        // without procedures is refused rather than emptying S_PA.
        quint32 n = 1;
        do {
            t.Le_Registro(n);
            const QByteArray c = t.Le_Campo(cmp);
            if (c > competenciaKit_)
                competenciaKit_ = c;
        } while (++n <= t.totalRegistros());
        t.Fecha();
    }

    fb::Query &q = session_.query();
    q.close();
    q.setSql(QStringLiteral("Delete from S_PA"));
    q.exec();
    q.close();

    // Inclui_Procedimento
    q.setSql(QStringLiteral(
        "INSERT INTO S_PA (PA_ID, PA_DV, PA_DC, PA_RUB, PA_DOC, PA_SEXO, PA_IDEZEM, PA_NHIPCN,"
        " PA_CNRAC, PA_TOTAL, PA_SA, PA_SP, PA_IDADEMX, PA_IDADEMN, PA_QTDMAX, PA_CPX, PA_CTF,"
        " PA_EXIGCBO, PA_AUX) VALUES (:PA_ID, :PA_DV, :PA_DC, :PA_RUB, :PA_DOC, :PA_SEXO,"
        " :PA_IDEZEM, :PA_NHIPCN, :PA_CNRAC, :PA_TOTAL, :PA_SA, :PA_SP, :PA_IDADEMX, :PA_IDADEMN,"
        " :PA_QTDMAX, :PA_CPX, :PA_CTF, :PA_EXIGCBO, :PA_AUX)"));
    static const char *const nomes[] = {
        "PA_ID",     "PA_DV",     "PA_DC",    "PA_RUB",     "PA_DOC",     "PA_SEXO",
        "PA_IDEZEM", "PA_NHIPCN", "PA_CNRAC", "PA_TOTAL",   "PA_IDADEMX", "PA_IDADEMN",
        "PA_QTDMAX", "PA_CPX",    "PA_CTF",   "PA_EXIGCBO", "PA_CMP"};
    enum {
        ID,
        DV,
        DC,
        RUB,
        DOC,
        SEXO,
        IDEZEM,
        NHIPCN,
        CNRAC,
        TOTAL,
        IDADEMX,
        IDADEMN,
        QTDMAX,
        CPX,
        CTF,
        EXIGCBO,
        CMP,
        NCAMPOS
    };
    int c[NCAMPOS] = {};
    const QByteArray espacoUnico(" ");
    percorre(
        pasta, QStringLiteral("S_PA.DBF"), QStringLiteral("Procedimentos"),
        [&](TabelaDBF &t) {
            for (int i = 0; i < NCAMPOS; ++i)
                c[i] = t.Indice_Campo(QLatin1StringView(nomes[i]));
        },
        [&](TabelaDBF &t, QString *chave) {
            const QByteArray cmp = t.Le_Campo(c[CMP]);
            if (cmp != competenciaKit_)
                return false;
            const QByteArray id = t.Le_Campo(c[ID]), dv = t.Le_Campo(c[DV]);
            const double total = Texto_Para_Valor(latin1(t.Le_Campo(c[TOTAL])));
            // The CBO requirement is in the kit from 201008 on; before, or
            // when the field is blank, every procedure requires a CBO.
            QByteArray exige = t.Le_Campo(c[EXIGCBO]);
            if (exige.trimmed().isEmpty() || cmp < QByteArray("201008"))
                exige = "S";
            q.bind(0, id);
            q.bind(1, dv);
            q.bind(2, semAcentos(t.Le_Campo(c[DC])));
            q.bind(3, t.Le_Campo(c[RUB]));
            q.bind(4, t.Le_Campo(c[DOC]));
            q.bind(5, t.Le_Campo(c[SEXO]));
            q.bind(6, t.Le_Campo(c[IDEZEM]));
            q.bind(7, t.Le_Campo(c[NHIPCN]));
            q.bind(8, t.Le_Campo(c[CNRAC]));
            q.bind(9, total);
            q.bind(10, total);
            q.bind(11, 0.0);
            q.bind(12, inteiro(t.Le_Campo(c[IDADEMX])));
            q.bind(13, inteiro(t.Le_Campo(c[IDADEMN])));
            q.bind(14, inteiro(t.Le_Campo(c[QTDMAX])));
            q.bind(15, t.Le_Campo(c[CPX]));
            q.bind(16, t.Le_Campo(c[CTF]));
            q.bind(17, exige);
            q.bind(18, espacoUnico);
            q.exec();
            if (chave)
                *chave = latin1(id) + u'-' + latin1(dv);
            return true;
        });
    q.close();
}

// The writers of the swept tables insert a row the table lacks and update
// the one it has (its AUX back to " "), in one statement keyed by the
// table's key columns; then the sweep deletes what the kit did not confirm.

void ImportaKit::Importa_PACBO(const QString &pasta) {
    fb::Query &q = session_.query();
    // Inclui_PACBO
    q.setSql(
        QStringLiteral("UPDATE OR INSERT INTO S_PACBO (PACBO_PA, PACBO_CBO, PACBO_AUX)"
                       " VALUES (:PACBO_PA, :PACBO_CBO, :AUX) MATCHING (PACBO_PA, PACBO_CBO)"));
    int pa = 0, cbo = 0, cmp = 0;
    const QByteArray confirmado(" ");
    percorre(
        pasta, QStringLiteral("S_PACBO.DBF"), QStringLiteral("Procedimento x CBO"),
        [&](TabelaDBF &t) {
            pa = t.Indice_Campo(QStringLiteral("PACBO_PA"));
            cbo = t.Indice_Campo(QStringLiteral("PACBO_CBO"));
            cmp = t.Indice_Campo(QStringLiteral("PACBO_CMP"));
        },
        [&](TabelaDBF &t, QString *chave) {
            if (t.Le_Campo(cmp) != competenciaKit_)
                return false;
            const QByteArray vPa = t.Le_Campo(pa), vCbo = t.Le_Campo(cbo);
            q.bind(0, vPa);
            q.bind(1, vCbo);
            q.bind(2, confirmado);
            q.exec();
            if (chave)
                *chave = latin1(vPa) + u'-' + latin1(vCbo);
            return true;
        });
    q.close();
    varre("S_PACBO");
}

void ImportaKit::Importa_CDN(const QString &pasta) {
    fb::Query &q = session_.query();
    // Inclui_CDN
    q.setSql(
        QStringLiteral("UPDATE OR INSERT INTO S_CDN (CDN_TB, CDN_IT, CDN_DSCR, CDN_AUX)"
                       " VALUES (:CDN_TB, :CDN_IT, :CDN_DSCR, :AUX) MATCHING (CDN_TB, CDN_IT)"));
    int tb = 0, it = 0, dscr = 0;
    const QByteArray confirmado(" ");
    percorre(
        pasta, QStringLiteral("S_CDN.DBF"), QStringLiteral("Descrição - CDN"),
        [&](TabelaDBF &t) {
            tb = t.Indice_Campo(QStringLiteral("CDN_TB"));
            it = t.Indice_Campo(QStringLiteral("CDN_IT"));
            dscr = t.Indice_Campo(QStringLiteral("CDN_DSCR"));
        },
        [&](TabelaDBF &t, QString *chave) {
            const QByteArray vTb = t.Le_Campo(tb);
            if (!listaAceita(vTb))
                return false;
            const QString vIt = semAcentos(t.Le_Campo(it));
            const QString vDscr = semAcentos(t.Le_Campo(dscr));
            q.bind(0, vTb);
            q.bind(1, vIt);
            q.bind(2, vDscr);
            q.bind(3, confirmado);
            q.exec();
            if (versaoKit_ && vTb == "55")
                versaoKit_(vDscr.trimmed());
            if (chave)
                *chave = latin1(vTb) + u'-' + vIt;
            return true;
        });
    q.close();
    varre("S_CDN");
}

void ImportaKit::Importa_PACID(const QString &pasta) {
    fb::Query &q = session_.query();
    // Inclui_PACID
    q.setSql(
        QStringLiteral("UPDATE OR INSERT INTO S_PACID (PACID_PA, PACID_CID, PACID_AUX)"
                       " VALUES (:PACID_PA, :PACID_CID, :AUX) MATCHING (PACID_PA, PACID_CID)"));
    int pa = 0, cid = 0, prin = 0, cmp = 0;
    const QByteArray confirmado(" ");
    percorre(
        pasta, QStringLiteral("S_PACID.DBF"), QStringLiteral("Procedimento x CID."),
        [&](TabelaDBF &t) {
            pa = t.Indice_Campo(QStringLiteral("PACID_PA"));
            cid = t.Indice_Campo(QStringLiteral("PACID_CID"));
            prin = t.Indice_Campo(QStringLiteral("PACID_PRIN")); // read, not stored
            cmp = t.Indice_Campo(QStringLiteral("PACID_CMP"));
        },
        [&](TabelaDBF &t, QString *chave) {
            if (t.Le_Campo(cmp) != competenciaKit_)
                return false;
            Q_UNUSED(prin);
            const QByteArray vPa = t.Le_Campo(pa).left(9), vCid = t.Le_Campo(cid).left(4);
            q.bind(0, vPa);
            q.bind(1, vCid);
            q.bind(2, confirmado);
            q.exec();
            if (chave)
                *chave = latin1(vPa) + u'-' + latin1(vCid);
            return true;
        });
    q.close();
    varre("S_PACID");
}

void ImportaKit::Importa_CADMUN(const QString &pasta) {
    fb::Query &q = session_.query();
    // Inclui_CADMUN
    q.setSql(
        QStringLiteral("UPDATE OR INSERT INTO CADMUN (CODUF, CODMUNIC, NOME, CONDIC, DTHABIL, AUX)"
                       " VALUES (:CODUF, :CODMUNIC, :NOME, :CONDIC, :DTHABIL, :AUX)"
                       " MATCHING (CODUF, CODMUNIC)"));
    int uf = 0, munic = 0, nome = 0, condic = 0, dthabil = 0;
    const QByteArray confirmado(" ");
    percorre(
        pasta, QStringLiteral("CADMUN.DBF"), QStringLiteral("Cadastro de Municipios"),
        [&](TabelaDBF &t) {
            uf = t.Indice_Campo(QStringLiteral("CODUF"));
            munic = t.Indice_Campo(QStringLiteral("CODMUNIC"));
            nome = t.Indice_Campo(QStringLiteral("NOME"));
            condic = t.Indice_Campo(QStringLiteral("CONDIC"));
            dthabil = t.Indice_Campo(QStringLiteral("DTHABIL"));
        },
        [&](TabelaDBF &t, QString *chave) {
            const QByteArray vUf = t.Le_Campo(uf), vMunic = t.Le_Campo(munic);
            q.bind(0, vUf);
            q.bind(1, vMunic);
            q.bind(2, t.Le_Campo(nome));
            q.bind(3, t.Le_Campo(condic));
            q.bind(4, t.Le_Campo(dthabil));
            q.bind(5, confirmado);
            q.exec();
            if (chave)
                *chave = latin1(vUf) + latin1(vMunic);
            return true;
        });
    q.close();
    varre("CADMUN");
}

void ImportaKit::Importa_CID(const QString &pasta) {
    fb::Query &q = session_.query();
    // Inclui_CID
    q.setSql(QStringLiteral(
        "UPDATE OR INSERT INTO S_CID (CD_COD, OPC, CAT, SUBCAT, CD_DESCR, RESTRSEXO, CAMPOS_RAD,"
        " ESTADIO, REPETE_RAD, AUX) VALUES (:CD_COD, :OPC, :CAT, :SUBCAT, :CD_DESCR, :RESTRSEXO,"
        " :CAMPOS_RAD, :ESTADIO, :REPETE_RAD, :AUX) MATCHING (CD_COD)"));
    static const char *const nomes[] = {"CD_COD",     "OPC",      "CAT",
                                        "SUBCAT",     "CD_DESCR", "RESTRSEXO",
                                        "CAMPOS_RAD", "ESTADIO",  "REPETE_RAD"};
    constexpr int kDescr = 4, kCampos = 9;
    int c[kCampos] = {};
    const QByteArray confirmado(" ");
    percorre(
        pasta, QStringLiteral("S_CID.DBF"), QStringLiteral("CADASTRO DE CIDs"),
        [&](TabelaDBF &t) {
            for (int i = 0; i < kCampos; ++i)
                c[i] = t.Indice_Campo(QLatin1StringView(nomes[i]));
        },
        [&](TabelaDBF &t, QString *chave) {
            const QByteArray cod = t.Le_Campo(c[0]);
            for (int i = 0; i < kCampos; ++i) {
                if (i == kDescr)
                    q.bind(i, semAcentos(t.Le_Campo(c[i])));
                else
                    q.bind(i, t.Le_Campo(c[i]));
            }
            q.bind(kCampos, confirmado);
            q.exec();
            if (chave)
                *chave = latin1(cod);
            return true;
        });
    q.close();
    varre("S_CID");
}

} // namespace zem
