#include "sheet_hold.h"
#include "core/session.h"

namespace zem {

namespace {
const QString kSavepoint = QStringLiteral("ZEM_SHEET");
}

SheetHold::SheetHold(Session &session)
    : session_(session), born_(session.db().transactionSerial()) {}

SheetHold::~SheetHold() {
    release();
}

bool SheetHold::active() const {
    // A commit or rollback since the mark ended what it covered.
    return mode_ != Mode::None && session_.inTransaction() &&
           session_.db().transactionSerial() == serial_;
}

void SheetHold::begin() {
    release();
    if (session_.inTransaction()) {
        session_.run(QStringLiteral("SAVEPOINT ") + kSavepoint);
        mode_ = Mode::Savepoint;
    } else {
        session_.startTransaction();
        mode_ = Mode::Transaction;
    }
    serial_ = session_.db().transactionSerial();
}

void SheetHold::release() {
    const Mode mode = active() ? mode_ : Mode::None;
    mode_ = Mode::None;
    undo(mode);
}

void SheetHold::undo(Mode mode) {
    try {
        if (mode == Mode::Savepoint)
            session_.run(QStringLiteral("ROLLBACK TO SAVEPOINT ") + kSavepoint);
        // A transaction begun while the screen was open holds nothing but
        // the screen's own reads and unsaved work.
        if (session_.inTransaction() && session_.db().transactionSerial() > born_)
            session_.rollback();
    } catch (const fb::DbError &) {
        // The savepoint cannot be reached (or the link is gone): the whole
        // transaction goes, which lets go of the sheet all the same.
        try {
            session_.rollback();
        } catch (const fb::DbError &) {
        }
    }
}

} // namespace zem
