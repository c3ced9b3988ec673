#pragma once
#include <QString>
#include <QStringList>
#include <QVector>
#include <memory>
#include <vector>

namespace fb {
class Query;
}

namespace zem {

class Session;

// What the list dialog (Mostra_Consulta) shows of one kind: its caption,
// the titles and widths of its columns, and the fixed statement that gives
// its rows.
struct ListLookup {
    QString caption;
    QStringList titles;
    QVector<int> widths;  // pixels, one per column shown
    QString statement;    // takes no input
    int moneyColumn = -1; // a column of amounts, shown as "2.786,48"
};

// The list kinds "PA", "CBO", "CADMUN", "CPX", "CTF" and "CID10"; nullptr
// for any other.
const ListLookup *listLookup(const QString &kind);

// The rows of a list kind, in the statement's order, on the session's
// general query: the texts of the first columns (as many as the kind has
// widths), a null column as an empty text.  An empty table gives no rows.
std::vector<QStringList> listRows(Session &session, const ListLookup &kind);

// The kinds of the search dialog (TFrm_Localizar), numbered as its callers
// number them.
enum class SearchKind {
    Cid = 0,
    CharacterOfAttendance = 1, // a fixed list, not read from the database
    Cbo = 2,
    Procedure = 3,
    Municipality = 4,
    Ethnicity = 5,
};
inline constexpr int kSearchKinds = 6;

enum class SearchMode {
    Code,        // codes that begin with the search text
    Description, // descriptions (in upper case) that contain the search text
};

// One row of the search dialog: the code and description it shows and the
// value it returns when the row is chosen (trimmed).
struct SearchRow {
    QString code;
    QString description;
    QString value;
};

// The caption of a search kind; empty for a number that names no kind.
QString searchCaption(int kind);

// The search dialog's lookups, on a query of its own over the session's
// connection and transaction.  The search text travels only as a
// parameter, so quotes and wildcard characters are searched literally.
class CodeSearch {
  public:
    explicit CodeSearch(Session &session);
    ~CodeSearch();

    // The rows of the kind: all of them when the text is empty, else those
    // matching the text in the mode.  The fixed list of the character of
    // attendance ignores mode and text; a number that names no kind gives
    // no rows.
    std::vector<SearchRow> rows(int kind, SearchMode mode, const QString &text);

  private:
    std::unique_ptr<fb::Query> query_;
};

} // namespace zem
