#pragma once
#include "core/production_writer.h"
#include "platform/error.h"
#include "platform/fb/query.h"
#include <QString>
#include <QStringList>
#include <QVariantList>
#include <functional>
#include <memory>
#include <vector>

namespace zem {

class Session;

// The key of a stored sheet of a consolidated bulletin.
struct ConsolidatedSheetKey {
    QString establishment; // PRD_UID, 7 digits
    QString competence;    // PRD_CMP, AAAAMM
    QString sheet;         // PRD_FLH, 3 digits

    bool operator==(const ConsolidatedSheetKey &) const = default;
};

// One stored line of a consolidated sheet, as the entry screen shows it.
struct ConsolidatedStoredLine {
    QString seq;       // PRD_SEQ
    QString procedure; // PRD_PA
    QString cbo;       // PRD_CBO
    QString age;       // PRD_IDADE
    int quantity = 0;  // PRD_QT_P
    QString procedureFlag, cboFlag, ageFlag,
        quantityFlag; // PRD_FLPA, PRD_FLCBO, PRD_FLIDA, PRD_FLQT
};

// One line of a consolidated sheet as the save hands it over: the texts of
// the line's fields as typed and its flags.
struct ConsolidatedItem {
    QString sheet;                         // 3 digits
    QString establishment;                 // 7 digits
    QString competence;                    // AAAAMM, the sheet's competence
    QString seq;                           // "01".."20"
    QString procedure, cbo, age, quantity; // field texts, unchanged
    QString procedureFlag, cboFlag, ageFlag, quantityFlag, generalFlag;
};

// The key of a stored sheet of an individualised bulletin: a consolidated
// sheet's key plus the professional.
struct IndividualisedSheetKey {
    QString establishment;   // PRD_UID, 7 digits
    QString competence;      // PRD_CMP, AAAAMM
    QString sheet;           // PRD_FLH, 3 digits
    QString professionalNhi; // PRD_NHIMED
    QString cbo;             // PRD_CBO

    bool operator==(const IndividualisedSheetKey &) const = default;
};

// One stored line of an individualised sheet, its columns as stored (dates
// AAAAMMDD, race/colour as its code), trimmed; NULL reads as empty.
struct IndividualisedStoredLine {
    QString seq;                         // PRD_SEQ
    QString patientNhi, sex, birthDate;  // PRD_NHIPAC, PRD_SEXO, PRD_DTNASC
    QString municipality, procedure;     // PRD_IBGE, PRD_PA
    qint64 quantity = 0;                 // PRD_QT_P
    QString attendanceDate, name, cid;   // PRD_DTATEN, PRD_NMPAC, PRD_CID
    QString caten, authorisation;        // PRD_CATEN, PRD_NAUT
    QString procedureFlag, quantityFlag; // PRD_FLPA, PRD_FLQT
    QString generalFlag, catenFlag;      // PRD_FLER, PRD_FLCA
    QString municipalityFlag, cidFlag;   // PRD_FLMUN, PRD_FLCID
    QString raceColour, ethnicity;       // PRD_RACA, PRD_ETNIA
};

// What the load of an individualised sheet read: at most the sheet's 20
// lines, and whether the key holds more records than that.
struct IndividualisedLoad {
    std::vector<IndividualisedStoredLine> lines;
    bool moreThanLimit = false;
};

// One line of an individualised sheet as the save hands it over: the
// arguments of Grava_Item_ZEM, dates already AAAAMMDD.  The store writes
// the patient's name without accents, the first two characters of the
// race/colour, the age with 3 digits and the quantity as a number.  The CBO
// is the sheet's as loaded, short or not: the line is found and written
// under it, so that a new line joins the sheet it was typed in.
struct IndividualisedItem {
    QString establishment, professionalNhi, cbo;
    QString attendanceDate; // AAAAMMDD or blank
    QString competence, sheet, seq;
    QString patientNhi;
    QString birthDate; // AAAAMMDD
    QString sex, municipality, procedure, quantity, cid, caten, authorisation;
    QString procedureFlag, cboFlag, catenFlag, ageFlag, quantityFlag, generalFlag, municipalityFlag,
        cidFlag;
    QString name, age, raceColour, ethnicity;
};

// Thrown by a load when another attachment holds the sheet's rows.
class SheetLocked : public Error {
  public:
    explicit SheetLocked(const QString &serverText) : Error(Kind::Database, serverText) {}
};

// A page of a listing of stored sheets: the key cells of each sheet, the
// key to resume after (the last sheet's, NULLs kept apart from empty
// texts), and whether more sheets follow.
struct SheetPage {
    std::vector<QStringList> sheets;
    QVariantList last;
    bool more = false;
};

// Storage of the sheets typed in the entry screens, on the session's
// transaction: loads with row locks, a sheet's writes, the listing of
// stored sheets and the deletion of a whole sheet.  Every value reaches SQL
// as a parameter.  Nothing here commits except where a function says so.
// The line statements are prepared on first use and kept for the life of
// the store, so one store should serve a whole save.
class SheetStore {
  public:
    explicit SheetStore(Session &session) : session_(session), writer_(session) {}

    // The stored lines of the sheet whose PRD_MVM is the movement, read
    // "WITH LOCK" in one statement, so they stay locked until the session's
    // transaction ends; the sheet's row of the register S_PRD_FOLHA is
    // locked first, so a sheet with no line yet is held too.  Throws
    // SheetLocked when another attachment holds them, fb::DbError for any
    // other failure; a refused load leaves nothing held.
    std::vector<ConsolidatedStoredLine> loadConsolidated(const ConsolidatedSheetKey &key,
                                                         const QString &movement);

    // The stored lines of the individualised sheet whose PRD_MVM is the
    // movement, locked as loadConsolidated locks them: at most `limit`
    // records in the order the database returns them; moreThanLimit tells
    // whether one more exists.  Throws SheetLocked or fb::DbError.
    IndividualisedLoad loadIndividualised(const IndividualisedSheetKey &key,
                                          const QString &movement, int limit = 20);

    // A whole sheet's save, every item carrying the sheet's key (else
    // std::invalid_argument, before anything is written).  The sheet is held
    // again first, as its load held it, so the writes stand under the
    // sheet's lock up to the caller's commit: a lock lost since the load
    // (the transaction ended) is taken back, or SheetLocked is thrown when
    // another attachment holds the sheet now.  Then each line in order, as
    // Grava_Item_ZEM writes it: a blank procedure deletes the line's rows
    // (of the movement, for an individualised sheet); any other line is
    // inserted when no row has its key (of the movement, for an
    // individualised sheet), else every row with its key is updated
    // whatever their movement, PRD_MVM taking the movement.  Last the
    // change is recorded in the production totals, counted over the lines
    // the lock covers.  The whole save is one
    // statement run in the engine (ProductionWriter::writeSheet).  Does not
    // commit.
    void saveSheet(const std::vector<ConsolidatedItem> &items, const QString &movement);
    void saveSheet(const std::vector<IndividualisedItem> &items, const QString &movement);

    // The distinct keys stored for the origin ("ZEM": PRD_UID, PRD_CMP,
    // PRD_FLH; "ZEI": PRD_UID, PRD_CMP, PRD_NHIMED, PRD_CBO, PRD_FLH), one
    // list of cells per sheet, in the order the listing shows them.
    std::vector<QStringList> listSheets(const QString &origin);

    // Up to `count` of those keys, in the same order: the first ones when
    // `after` is empty, else those following the key `after` holds (a
    // page's `last`).  A long listing is read a page at a time, each a
    // short query of its own.
    SheetPage listSheetPage(const QString &origin, const QVariantList &after, int count);

    // Deletes every line of the sheet whose key cells are given (as
    // listSheets returns them for that origin) and commits.  When the
    // deletion or its commit fails, the deletion is undone (the whole
    // transaction when this call started it, otherwise back to the state
    // before the call, so earlier pending work survives) and the error is
    // rethrown.
    void deleteSheet(const QString &origin, const QStringList &cells);

  private:
    template <class TakeRow>
    void loadLocked(std::unique_ptr<fb::Query> &slot, const SheetScope &scope,
                    const std::vector<const char *> &columns, const QString &movement,
                    const QVariant &limit, TakeRow takeRow);
    // A whole sheet's save once its items are checked.
    template <class Item>
    void writeWholeSheet(const char *name, const std::vector<Item> &items, const QString &movement);
    fb::Query &lineStatement(std::unique_ptr<fb::Query> &slot, const QString &sql);

    Session &session_;
    ProductionWriter writer_; // keeps its write statements prepared
    // The loads, each prepared once.
    std::unique_ptr<fb::Query> zemLoad_, zeiLoad_;
};

} // namespace zem
