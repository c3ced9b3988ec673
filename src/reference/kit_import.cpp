#include "kit_import.h"
#include "core/session.h"
#include "dbf_reader.h"
#include "platform/fb/row_batch.h"
#include "rules/text_helpers.h"
#include <QDir>
#include <memory>
#include <vector>

namespace zem {

namespace {

// The code lists the kit import loads; every other list is skipped.
bool isLoadedCodeList(const QByteArray &tb) {
    static const char *const lists[] = {"06", "50", "44", "02", "05", "45", "46", "48",
                                        "49", "51", "52", "55", "31", "30", "54", "58"};
    for (const char *l : lists)
        if (tb == l)
            return true;
    return false;
}

// A numeric field as an integer; 0 when blank or not a number.
qint64 integerOrZero(const QByteArray &field) {
    bool ok = false;
    const qint64 v = field.trimmed().toLongLong(&ok);
    return ok ? v : 0;
}

QString withoutAccents(const QByteArray &field) {
    return Retira_Acentos(QString::fromLatin1(field));
}

QString latin1(const QByteArray &b) {
    return QString::fromLatin1(b);
}

// The rows of one kit table written many to a statement (through a server,
// one round trip for a few hundred records), bound by position like a
// query: bind() fills the row, exec() queues it, close() writes the rest.
// The statement names its parameters after the table's columns, and each
// travels as its column's type.
class KitRows {
  public:
    KitRows(Session &session, int batchRows, const char *table,
            const std::vector<const char *> &columns, const QString &sql)
        : values_(int(columns.size())) {
        std::vector<fb::RowBatch::Field> fields;
        for (const char *c : columns)
            fields.push_back({QLatin1String(c), QStringLiteral("TYPE OF COLUMN %1.%2")
                                                    .arg(QLatin1String(table), QLatin1String(c))});
        batch_ = std::make_unique<fb::RowBatch>(session.db(), sql, fields);
        if (batchRows >= 0)
            batch_->setMaxRows(batchRows);
    }
    void bind(int pos, const QVariant &value) { values_[pos] = value; }
    void exec() {
        if (!batch_->tryAdd(values_)) {
            batch_->run();
            batch_->tryAdd(values_);
        }
    }
    void close() { batch_->run(); }

  private:
    QVariantList values_;
    std::unique_ptr<fb::RowBatch> batch_;
};

} // namespace

namespace kit_import_text {
QString done() {
    return QStringLiteral("Importação Concluida!");
}
} // namespace kit_import_text

KitImport::KitImport(Session &session) : session_(session) {}

void KitImport::setProgress(ProgressCallback p, int step) {
    onProgress_ = std::move(p);
    step_ = step > 0 ? step : 1;
}

const QStringList &KitImport::kitFiles() {
    static const QStringList names = {QStringLiteral("S_PA.DBF"),    QStringLiteral("S_CDN.DBF"),
                                      QStringLiteral("S_PACID.DBF"), QStringLiteral("S_PACBO.DBF"),
                                      QStringLiteral("S_CID.DBF"),   QStringLiteral("CADMUN.DBF")};
    return names;
}

QString KitImport::currentCompetence(Session &session) {
    fb::Query &q = session.query();
    q.close();
    q.setSql(QStringLiteral("SELECT * FROM S_CTR"));
    QString mvm = QString::fromLatin1(kNotInformed);
    if (q.first())
        mvm = q.text(QStringLiteral("CTR_MVM"));
    q.close();
    return mvm;
}

QString KitImport::findFile(const QString &folder, const QString &name) {
    // An unreadable file counts as present: opening it gives the reader's
    // own message.
    const QDir dir(folder);
    for (const QString &e : dir.entryList(QDir::Files | QDir::Hidden))
        if (e.compare(name, Qt::CaseInsensitive) == 0)
            return dir.filePath(e);
    return QString();
}

QString KitImport::missingFileMessage(const QString &folder) {
    for (const QString &name : kitFiles())
        if (findFile(folder, name).isEmpty())
            return QStringLiteral("Arquivo ") + QDir::cleanPath(folder) + QDir::separator() + name +
                   QStringLiteral(" não encontrado!");
    return QString();
}

KitImport::Result KitImport::run(const QString &folder, const QString &competence) {
    Result r;
    if (competence == QString::fromLatin1(kNotInformed)) {
        r.end(Outcome::Refused, BoxKind::Error, QStringLiteral("Informe a Competência Atual!"));
        return r;
    }
    if (const QString missing = missingFileMessage(folder); !missing.isEmpty()) {
        r.end(Outcome::Refused, BoxKind::Error, missing);
        return r;
    }

    try {
        // Whatever another screen left pending becomes durable now, as the
        // import's own commit would have made it, so that a rollback of
        // the import never takes it along.
        if (session_.inTransaction())
            session_.commit();
        session_.startTransaction();

        progress_ = KitProgress();
        lastKey_.clear();
        progress_.kitRecords = Ler_total_de_linhas_geral(folder);
        Importa_PA(folder);
        Importa_PACBO(folder);
        Importa_CDN(folder);
        Importa_PACID(folder);
        Importa_CADMUN(folder);
        Importa_CID(folder);
        progress_.kitRead = progress_.kitRecords;
        session_.query().close();
        session_.commit();
        report();
        r.end(Outcome::Done, BoxKind::Information, kit_import_text::done());
        r.kitCompetence = latin1(kitCompetence_);
        return r;
    } catch (const Error &e) {
        r.end(Outcome::Failed, BoxKind::Error, e.text());
    } catch (const std::exception &e) {
        r.end(Outcome::Failed, BoxKind::Error, QString::fromLocal8Bit(e.what()));
    }
    try {
        session_.query().close();
        session_.rollback();
    } catch (const std::exception &) {
        // The connection is gone: the server discards the work itself.
    }
    return r;
}

quint64 KitImport::Ler_total_de_linhas_geral(const QString &folder) {
    quint64 total = 0;
    for (const QString &name : kitFiles()) {
        DbfTable t;
        t.Abre(findFile(folder, name));
        total += t.recordCount();
        t.Fecha();
    }
    return total;
}

void KitImport::report() {
    if (!onProgress_)
        return;
    progress_.key = lastKey_;
    onProgress_(progress_);
}

void KitImport::walk(const QString &folder, const QString &file, const QString &table,
                     const std::function<void(DbfTable &)> &findFields,
                     const std::function<bool(DbfTable &, QString *key)> &write) {
    DbfTable t;
    t.Abre(findFile(folder, file));
    progress_.table = table;
    progress_.fileRecords = t.recordCount();
    progress_.fileRead = 0;
    report();
    findFields(t);
    const quint32 total = t.recordCount();
    for (quint32 n = 1; n <= total; ++n) {
        t.Le_Registro(n);
        ++progress_.fileRead;
        ++progress_.kitRead;
        // The key text is built only for the records that are reported.
        const bool reported = n == total || n % quint32(step_) == 0;
        QString key;
        if (write(t, reported ? &key : nullptr) && reported)
            lastKey_ = key;
        if (reported)
            report();
    }
    t.Fecha();
}

// The sweep: every row the kit confirmed was written by this import's
// transaction, so the rows whose current version comes from another
// transaction are those the new kit lacks.  This gives the result of
// marking every row "*" before the loop and deleting the rows still marked,
// without writing each confirmed row twice.
void KitImport::sweep(const char *table) {
    fb::Query &q = session_.query();
    q.close();
    q.setSql(QStringLiteral("DELETE FROM %1 WHERE RDB$RECORD_VERSION <> CURRENT_TRANSACTION")
                 .arg(QLatin1StringView(table)));
    q.exec();
    q.close();
}

namespace {

// How Importa_PA fills a column of S_PA from a record of S_PA.DBF.
enum class PaValue {
    Field,               // the field as read
    FieldWithoutAccents, // the description, its accents taken off
    Amount,              // a value in reais
    Count,               // a whole number, 0 when blank or not a number
    RequiresCbo,         // the CBO requirement (see procedureValue)
    Zero,                // not in the kit: 0
    Blank,               // not in the kit: " "
};

struct PaColumn {
    const char *column;
    PaValue value;
    const char *field = nullptr; // of S_PA.DBF
};

// The row of a procedure, column by column (Inclui_Procedimento).
constexpr PaColumn kPaColumns[] = {
    {"PA_ID", PaValue::Field, "PA_ID"},
    {"PA_DV", PaValue::Field, "PA_DV"},
    {"PA_DC", PaValue::FieldWithoutAccents, "PA_DC"},
    {"PA_RUB", PaValue::Field, "PA_RUB"},
    {"PA_DOC", PaValue::Field, "PA_DOC"},
    {"PA_SEXO", PaValue::Field, "PA_SEXO"},
    {"PA_IDEZEM", PaValue::Field, "PA_IDEZEM"},
    {"PA_NHIPCN", PaValue::Field, "PA_NHIPCN"},
    {"PA_CNRAC", PaValue::Field, "PA_CNRAC"},
    {"PA_TOTAL", PaValue::Amount, "PA_TOTAL"},
    {"PA_SA", PaValue::Amount, "PA_TOTAL"},
    {"PA_SP", PaValue::Zero},
    {"PA_IDADEMX", PaValue::Count, "PA_IDADEMX"},
    {"PA_IDADEMN", PaValue::Count, "PA_IDADEMN"},
    {"PA_QTDMAX", PaValue::Count, "PA_QTDMAX"},
    {"PA_CPX", PaValue::Field, "PA_CPX"},
    {"PA_CTF", PaValue::Field, "PA_CTF"},
    {"PA_EXIGCBO", PaValue::RequiresCbo, "PA_EXIGCBO"},
    {"PA_AUX", PaValue::Blank},
};

std::vector<const char *> paColumnNames() {
    std::vector<const char *> names;
    for (const PaColumn &c : kPaColumns)
        names.push_back(c.column);
    return names;
}

// INSERT INTO the table, its parameters named after the columns.
QString insertStatement(const char *table, const std::vector<const char *> &columns) {
    QStringList names, params;
    for (const char *c : columns) {
        names << QLatin1String(c);
        params << u':' + QLatin1String(c);
    }
    return QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)")
        .arg(QLatin1String(table), names.join(QStringLiteral(", ")),
             params.join(QStringLiteral(", ")));
}

// The value of the column for the record of competence `cmp`, `field`
// holding the column's field as read.
QVariant procedureValue(const PaColumn &c, const QByteArray &field, const QByteArray &cmp) {
    switch (c.value) {
    case PaValue::Field:
        return field;
    case PaValue::FieldWithoutAccents:
        return withoutAccents(field);
    case PaValue::Amount:
        return Texto_Para_Valor(latin1(field));
    case PaValue::Count:
        return integerOrZero(field);
    case PaValue::RequiresCbo:
        // In the kit from 201008 on; before, or when the field is blank,
        // every procedure requires a CBO.
        return field.trimmed().isEmpty() || cmp < QByteArray("201008") ? QByteArray("S") : field;
    case PaValue::Zero:
        return 0.0;
    case PaValue::Blank:
        return QByteArray(" ");
    }
    return {};
}

// The kit competence: the largest PA_CMP of S_PA.DBF.  Record 1 is read
// even when the header announces none: a kit without procedures is
// refused rather than emptying S_PA.
QByteArray largestCompetence(const QString &path) {
    QByteArray largest(6, ' ');
    DbfTable t;
    t.Abre(path);
    const int cmp = t.Indice_Campo(QStringLiteral("PA_CMP"));
    quint32 n = 1;
    do {
        t.Le_Registro(n);
        const QByteArray c = t.Le_Campo(cmp);
        if (c > largest)
            largest = c;
    } while (++n <= t.recordCount());
    t.Fecha();
    return largest;
}

} // namespace

// S_PA emptied, then a row for each procedure of the kit competence.
void KitImport::Importa_PA(const QString &folder) {
    kitCompetence_ = largestCompetence(findFile(folder, QStringLiteral("S_PA.DBF")));

    fb::Query &q = session_.query();
    q.close();
    q.setSql(QStringLiteral("Delete from S_PA"));
    q.exec();
    q.close();

    const std::vector<const char *> columns = paColumnNames();
    KitRows rows(session_, batchRows_, "S_PA", columns, insertStatement("S_PA", columns));
    int fields[std::size(kPaColumns)] = {}; // of each column, -1 for none
    int id = 0, dv = 0, cmp = 0;
    walk(
        folder, QStringLiteral("S_PA.DBF"), QStringLiteral("Procedimentos"),
        [&](DbfTable &t) {
            for (size_t i = 0; i < std::size(kPaColumns); ++i)
                fields[i] = kPaColumns[i].field
                                ? t.Indice_Campo(QLatin1StringView(kPaColumns[i].field))
                                : -1;
            cmp = t.Indice_Campo(QStringLiteral("PA_CMP"));
            id = t.Indice_Campo(QStringLiteral("PA_ID"));
            dv = t.Indice_Campo(QStringLiteral("PA_DV"));
        },
        [&](DbfTable &t, QString *key) {
            const QByteArray competence = t.Le_Campo(cmp);
            if (competence != kitCompetence_)
                return false;
            for (size_t i = 0; i < std::size(kPaColumns); ++i)
                rows.bind(int(i),
                          procedureValue(kPaColumns[i],
                                         fields[i] < 0 ? QByteArray() : t.Le_Campo(fields[i]),
                                         competence));
            rows.exec();
            if (key)
                *key = latin1(t.Le_Campo(id)) + u'-' + latin1(t.Le_Campo(dv));
            return true;
        });
    rows.close();
}

// The writers of the swept tables insert a row the table lacks and update
// the one it has (its AUX back to " "), in one statement keyed by the
// table's key columns; then the sweep deletes what the kit did not confirm.

void KitImport::Importa_PACBO(const QString &folder) {
    // The row writer (Inclui_PACBO): adds the procedure x occupation pair or
    // confirms the stored one.
    KitRows rows(session_, batchRows_, "S_PACBO", {"PACBO_PA", "PACBO_CBO", "PACBO_AUX"},
                 QStringLiteral(
                     "UPDATE OR INSERT INTO S_PACBO (PACBO_PA, PACBO_CBO, PACBO_AUX)"
                     " VALUES (:PACBO_PA, :PACBO_CBO, :PACBO_AUX) MATCHING (PACBO_PA, PACBO_CBO)"));
    int pa = 0, cbo = 0, cmp = 0;
    const QByteArray confirmed(" ");
    walk(
        folder, QStringLiteral("S_PACBO.DBF"), QStringLiteral("Procedimento x CBO"),
        [&](DbfTable &t) {
            pa = t.Indice_Campo(QStringLiteral("PACBO_PA"));
            cbo = t.Indice_Campo(QStringLiteral("PACBO_CBO"));
            cmp = t.Indice_Campo(QStringLiteral("PACBO_CMP"));
        },
        [&](DbfTable &t, QString *key) {
            if (t.Le_Campo(cmp) != kitCompetence_)
                return false;
            const QByteArray vPa = t.Le_Campo(pa), vCbo = t.Le_Campo(cbo);
            rows.bind(0, vPa);
            rows.bind(1, vCbo);
            rows.bind(2, confirmed);
            rows.exec();
            if (key)
                *key = latin1(vPa) + u'-' + latin1(vCbo);
            return true;
        });
    rows.close();
    sweep("S_PACBO");
}

void KitImport::Importa_CDN(const QString &folder) {
    // The row writer (Inclui_CDN): adds the code-list item or confirms the
    // stored one with the kit's description.
    KitRows rows(session_, batchRows_, "S_CDN", {"CDN_TB", "CDN_IT", "CDN_DSCR", "CDN_AUX"},
                 QStringLiteral(
                     "UPDATE OR INSERT INTO S_CDN (CDN_TB, CDN_IT, CDN_DSCR, CDN_AUX)"
                     " VALUES (:CDN_TB, :CDN_IT, :CDN_DSCR, :CDN_AUX) MATCHING (CDN_TB, CDN_IT)"));
    int tb = 0, it = 0, dscr = 0;
    const QByteArray confirmed(" ");
    walk(
        folder, QStringLiteral("S_CDN.DBF"), QStringLiteral("Descrição - CDN"),
        [&](DbfTable &t) {
            tb = t.Indice_Campo(QStringLiteral("CDN_TB"));
            it = t.Indice_Campo(QStringLiteral("CDN_IT"));
            dscr = t.Indice_Campo(QStringLiteral("CDN_DSCR"));
        },
        [&](DbfTable &t, QString *key) {
            const QByteArray vTb = t.Le_Campo(tb);
            if (!isLoadedCodeList(vTb))
                return false;
            const QString vIt = withoutAccents(t.Le_Campo(it));
            const QString vDscr = withoutAccents(t.Le_Campo(dscr));
            rows.bind(0, vTb);
            rows.bind(1, vIt);
            rows.bind(2, vDscr);
            rows.bind(3, confirmed);
            rows.exec();
            if (onKitVersion_ && vTb == "55")
                onKitVersion_(vDscr.trimmed());
            if (key)
                *key = latin1(vTb) + u'-' + vIt;
            return true;
        });
    rows.close();
    sweep("S_CDN");
}

void KitImport::Importa_PACID(const QString &folder) {
    // The row writer (Inclui_PACID): adds the procedure x ICD-10 pair or
    // confirms the stored one.
    KitRows rows(session_, batchRows_, "S_PACID", {"PACID_PA", "PACID_CID", "PACID_AUX"},
                 QStringLiteral(
                     "UPDATE OR INSERT INTO S_PACID (PACID_PA, PACID_CID, PACID_AUX)"
                     " VALUES (:PACID_PA, :PACID_CID, :PACID_AUX) MATCHING (PACID_PA, PACID_CID)"));
    int pa = 0, cid = 0, prin = 0, cmp = 0;
    const QByteArray confirmed(" ");
    walk(
        folder, QStringLiteral("S_PACID.DBF"), QStringLiteral("Procedimento x CID."),
        [&](DbfTable &t) {
            pa = t.Indice_Campo(QStringLiteral("PACID_PA"));
            cid = t.Indice_Campo(QStringLiteral("PACID_CID"));
            prin = t.Indice_Campo(QStringLiteral("PACID_PRIN")); // read, not stored
            cmp = t.Indice_Campo(QStringLiteral("PACID_CMP"));
        },
        [&](DbfTable &t, QString *key) {
            if (t.Le_Campo(cmp) != kitCompetence_)
                return false;
            Q_UNUSED(prin);
            const QByteArray vPa = t.Le_Campo(pa).left(9), vCid = t.Le_Campo(cid).left(4);
            rows.bind(0, vPa);
            rows.bind(1, vCid);
            rows.bind(2, confirmed);
            rows.exec();
            if (key)
                *key = latin1(vPa) + u'-' + latin1(vCid);
            return true;
        });
    rows.close();
    sweep("S_PACID");
}

void KitImport::Importa_CADMUN(const QString &folder) {
    // The row writer (Inclui_CADMUN): adds the municipality or confirms the
    // stored one with the kit's name, condition and date.
    KitRows rows(
        session_, batchRows_, "CADMUN", {"CODUF", "CODMUNIC", "NOME", "CONDIC", "DTHABIL", "AUX"},
        QStringLiteral("UPDATE OR INSERT INTO CADMUN (CODUF, CODMUNIC, NOME, CONDIC, DTHABIL, AUX)"
                       " VALUES (:CODUF, :CODMUNIC, :NOME, :CONDIC, :DTHABIL, :AUX)"
                       " MATCHING (CODUF, CODMUNIC)"));
    int uf = 0, munic = 0, name = 0, condic = 0, dthabil = 0;
    const QByteArray confirmed(" ");
    walk(
        folder, QStringLiteral("CADMUN.DBF"), QStringLiteral("Cadastro de Municipios"),
        [&](DbfTable &t) {
            uf = t.Indice_Campo(QStringLiteral("CODUF"));
            munic = t.Indice_Campo(QStringLiteral("CODMUNIC"));
            name = t.Indice_Campo(QStringLiteral("NOME"));
            condic = t.Indice_Campo(QStringLiteral("CONDIC"));
            dthabil = t.Indice_Campo(QStringLiteral("DTHABIL"));
        },
        [&](DbfTable &t, QString *key) {
            const QByteArray vUf = t.Le_Campo(uf), vMunic = t.Le_Campo(munic);
            rows.bind(0, vUf);
            rows.bind(1, vMunic);
            rows.bind(2, t.Le_Campo(name));
            rows.bind(3, t.Le_Campo(condic));
            rows.bind(4, t.Le_Campo(dthabil));
            rows.bind(5, confirmed);
            rows.exec();
            if (key)
                *key = latin1(vUf) + latin1(vMunic);
            return true;
        });
    rows.close();
    sweep("CADMUN");
}

void KitImport::Importa_CID(const QString &folder) {
    // The row writer (Inclui_CID): adds the ICD-10 code or confirms the stored
    // one with the kit's columns.
    KitRows rows(session_, batchRows_, "S_CID",
                 {"CD_COD", "OPC", "CAT", "SUBCAT", "CD_DESCR", "RESTRSEXO", "CAMPOS_RAD",
                  "ESTADIO", "REPETE_RAD", "AUX"},
                 QStringLiteral("UPDATE OR INSERT INTO S_CID (CD_COD, OPC, CAT, SUBCAT, CD_DESCR, "
                                "RESTRSEXO, CAMPOS_RAD,"
                                " ESTADIO, REPETE_RAD, AUX) VALUES (:CD_COD, :OPC, :CAT, :SUBCAT, "
                                ":CD_DESCR, :RESTRSEXO,"
                                " :CAMPOS_RAD, :ESTADIO, :REPETE_RAD, :AUX) MATCHING (CD_COD)"));
    static const char *const names[] = {"CD_COD",     "OPC",      "CAT",
                                        "SUBCAT",     "CD_DESCR", "RESTRSEXO",
                                        "CAMPOS_RAD", "ESTADIO",  "REPETE_RAD"};
    constexpr int kDescr = 4, kFieldCount = 9;
    int c[kFieldCount] = {};
    const QByteArray confirmed(" ");
    walk(
        folder, QStringLiteral("S_CID.DBF"), QStringLiteral("CADASTRO DE CIDs"),
        [&](DbfTable &t) {
            for (int i = 0; i < kFieldCount; ++i)
                c[i] = t.Indice_Campo(QLatin1StringView(names[i]));
        },
        [&](DbfTable &t, QString *key) {
            const QByteArray cod = t.Le_Campo(c[0]);
            for (int i = 0; i < kFieldCount; ++i) {
                if (i == kDescr)
                    rows.bind(i, withoutAccents(t.Le_Campo(c[i])));
                else
                    rows.bind(i, t.Le_Campo(c[i]));
            }
            rows.bind(kFieldCount, confirmed);
            rows.exec();
            if (key)
                *key = latin1(cod);
            return true;
        });
    rows.close();
    sweep("S_CID");
}

} // namespace zem
