/*
 * Serves two lookup dialogs over the reference tables. The list dialog picks a ListLookup by kind
 * name and reads its fixed statement on the session's general query. The search dialog picks a
 * SearchSource by kind number, adds an optional filter and an ORDER BY, and runs the result on
 * CodeSearch's own query; the character of attendance comes from a constant array instead. Each
 * reader closes its query before setting the statement and again on every exit, including a thrown
 * error, so the query is always left closed for the next user.
 */
#include "code_lookup.h"
#include "core/session.h"
#include "rules/number_text.h"
#include <QList>
#include <QPair>
#include <iterator>

namespace zem {

namespace {

// The statement of a searchable kind: CODIGO, DESCRICAO (upper case) and
// VALOR, the value returned; the expressions the search text is compared
// with; and the order of the whole list and of mode "Código".
struct SearchSource {
    const char *caption;
    const char *select;
    const char *code;
    const char *description;
    const char *orderAll;
};

// The character of attendance is the fixed list below and has no statement.
const SearchSource kSources[kSearchKinds] = {
    {"Localizar CID.", "SELECT CD_COD CODIGO, UPPER(CD_DESCR) DESCRICAO, CD_COD VALOR FROM S_CID",
     "CD_COD", "UPPER(CD_DESCR)", "CD_COD"},
    {"Localizar Carater de Atendimento.", nullptr, nullptr, nullptr, nullptr},
    {"Localizar CBO.",
     "SELECT CDN_IT CODIGO, UPPER(CDN_DSCR) DESCRICAO, CDN_IT VALOR FROM S_CDN WHERE CDN_TB = '50'",
     "CDN_IT", "UPPER(CDN_DSCR)", "CDN_IT"},
    {"Localizar Procedimento.",
     "SELECT PA_ID CODIGO, UPPER(PA_DC) DESCRICAO, PA_ID || PA_DV VALOR FROM S_PA", "PA_ID",
     "UPPER(PA_DC)", "PA_ID"},
    {"Localizar Municipio.",
     "SELECT CODUF || CODMUNIC CODIGO, UPPER(NOME) DESCRICAO, CODUF || CODMUNIC VALOR FROM CADMUN",
     "CODUF || CODMUNIC", "UPPER(NOME)", "CODUF, CODMUNIC"},
    {"Localizar Etnia.",
     "SELECT CDN_IT CODIGO, UPPER(CDN_DSCR) DESCRICAO, CDN_IT VALOR FROM S_CDN WHERE CDN_TB = '58'",
     "CDN_IT", "UPPER(CDN_DSCR)", "CDN_IT, CDN_DSCR"},
};

// Each pair is code and description; rows() returns the code as both the shown code and the value.
const char *const kCharacterOfAttendance[][2] = {
    {"01", "ELETIVO"},
    {"02", "URGÊNCIA"},
    {"03", "ACIDENTE NO LOCAL DE TRABALHO OU A SERVIÇO DA EMPRESA"},
    {"04", "ACIDENTE NO TRAJETO PARA O TRABALHO"},
    {"05", "OUTROS TIPOS DE ACIDENTE DE TRÂNSITO"},
    {"06", "OUTROS TIPOS DE LESÕES E ENVEN.POR AGENTES QUÍMICOS OU FÍSICOS"},
};

// Guards every index into kSources: only 0 to 5 pass.
bool validKind(int kind) {
    return kind >= 0 && kind < kSearchKinds;
}

} // namespace

// Searches the six entries in order with a case-sensitive match, so "pa" gives nullptr. The
// pointer refers into a function-local static and stays valid for the program's life. Only "PA"
// sets moneyColumn, to 1 (PA_TOTAL); the others keep -1.
const ListLookup *listLookup(const QString &kind) {
    static const QList<QPair<QString, ListLookup>> kinds = {
        {QStringLiteral("PA"),
         {QStringLiteral("Selecione o Procedimento"),
          {QStringLiteral("Procedimento"), QStringLiteral("Valor"), QStringLiteral("Descrição"),
           QStringLiteral("Modalidade")},
          {65, 70, 400, 70},
          QStringLiteral(
              "Select PA_ID||'-'||PA_DV CODIGO, PA_TOTAL, PA_DC, CDN_DSCR from s_PA  left join "
              "s_cdn on s_cdn.cdn_tb = '51'  AND s_cdn.cdn_it = s_pa.PA_DOC Order by "
              "PA_ID,PA_DV"),
          1}},
        {QStringLiteral("CBO"),
         {QStringLiteral("Selecione o CBO"),
          {QStringLiteral("Codigo"), QStringLiteral("Descrição")},
          {60, 300},
          QStringLiteral("Select CDN_IT,CDN_DSCR from s_cdn Where cdn_tb = '50'Order by cdn_it")}},
        {QStringLiteral("CADMUN"),
         {QStringLiteral("Selecione o Municipio"),
          {QStringLiteral("Cód.IBGE"), QStringLiteral("Nome"), QStringLiteral("Condição")},
          {70, 300, 100},
          QStringLiteral(
              "Select coduf||codmunic cod_ibge, nome, condic||'-'||DTHABIL condic from cadmun "
              "Order by coduf,codmunic ")}},
        {QStringLiteral("CPX"),
         {QStringLiteral("Selecione a Complexidade"),
          {QStringLiteral("Código"), QStringLiteral("Descrição")},
          {70, 300},
          QStringLiteral(
              "Select cdn_it, cdn_dscr from s_cdn Where cdn_tb = '45' Order by cdn_it")}},
        {QStringLiteral("CTF"),
         {QStringLiteral("Selecione o Tipo de Financiamento"),
          {QStringLiteral("Código"), QStringLiteral("Descrição")},
          {70, 300},
          QStringLiteral(
              "Select cdn_it, cdn_dscr from s_cdn Where cdn_tb = '46' Order by cdn_it")}},
        {QStringLiteral("CID10"),
         {QStringLiteral("Selecione o CID 10"),
          {QStringLiteral("Codigo"), QStringLiteral("Sub.Cat."), QStringLiteral("Descrição"),
           QStringLiteral("Sexo")},
          {60, 40, 300, 70},
          QStringLiteral("Select CD_COD,SUBCAT,CD_DESCR,restrsexo from s_cid Order by cd_cod")}},
    };
    for (const auto &k : kinds)
        if (k.first == kind)
            return &k.second;
    return nullptr;
}

std::vector<QStringList> listRows(Session &session, const ListLookup &kind) {
    // The widths decide how many columns are read, so a statement must return at least that many.
    // For "PA", four widths read CODIGO, PA_TOTAL, PA_DC and CDN_DSCR.
    const int columns = int(kind.widths.size());
    std::vector<QStringList> rows;
    fb::Query &q = session.query();
    // The general query is shared, so an earlier user may have left it open.
    q.close();
    try {
        q.setSql(kind.statement);
        for (q.open(); q.next();) {
            QStringList row;
            for (int c = 0; c < columns; ++c)
                row << (q.isNull(c)             ? QString()
                        : c == kind.moneyColumn ? brazilianMoney(q.toDouble(c))
                                                : q.text(c));
            rows.push_back(row);
        }
    } catch (...) {
        // Closes the query so it is not left open on the shared session, then passes the error on
        // unchanged.
        q.close();
        throw;
    }
    q.close();
    return rows;
}

QString searchCaption(int kind) {
    return validKind(kind) ? QString::fromUtf8(kSources[kind].caption) : QString();
}

// The query runs over session.db() and is owned here, so a search never disturbs the session's
// general query.
CodeSearch::CodeSearch(Session &session) : query_(std::make_unique<fb::Query>(session.db())) {}

CodeSearch::~CodeSearch() = default;

std::vector<SearchRow> CodeSearch::rows(int kind, SearchMode mode, const QString &text) {
    std::vector<SearchRow> out;
    // Checked before validKind, and it never looks at mode or text.
    if (kind == int(SearchKind::CharacterOfAttendance)) {
        for (const auto &row : kCharacterOfAttendance)
            out.push_back(
                {QString::fromUtf8(row[0]), QString::fromUtf8(row[1]), QString::fromUtf8(row[0])});
        return out;
    }
    if (!validKind(kind))
        return out;
    const SearchSource &k = kSources[kind];
    const bool filtered = !text.isEmpty();
    // Only CBO and ethnicity already filter on CDN_TB, so their extra condition must join with
    // AND. For CBO, mode Code and text "2231", the statement ends "WHERE CDN_TB = '50' AND CDN_IT
    // STARTING WITH :texto ORDER BY CDN_IT".
    const bool hasWhere = QByteArray(k.select).contains(" WHERE ");

    QString sql = QString::fromLatin1(k.select);
    QString order = QString::fromLatin1(k.orderAll);
    // With empty text no condition is added and every row comes back in orderAll.
    if (filtered && mode == SearchMode::Code) {
        sql += QString::fromLatin1(hasWhere ? " AND " : " WHERE ") + QString::fromLatin1(k.code) +
               QStringLiteral(" STARTING WITH :texto");
    } else if (filtered) {
        sql += QString::fromLatin1(hasWhere ? " AND " : " WHERE ") +
               QString::fromLatin1(k.description) + QStringLiteral(" CONTAINING :texto");
        // A description search is ordered by the description instead of orderAll.
        order = QString::fromLatin1(k.description);
    }
    sql += QStringLiteral(" ORDER BY ") + order;

    fb::Query &q = *query_;
    q.close();
    try {
        q.setSql(sql);
        // The parameter exists only in a filtered statement, so binding is skipped otherwise.
        if (filtered)
            q.bind(0, text);
        for (q.open(); q.next();)
            out.push_back({q.text(0), q.text(1), q.text(2).trimmed()});
    } catch (...) {
        q.close();
        throw;
    }
    q.close();
    return out;
}

} // namespace zem
