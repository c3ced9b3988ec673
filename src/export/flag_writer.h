#pragma once
#include "platform/fb/query.h"
#include "rules/line_rules.h"
#include <QByteArray>
#include <vector>

namespace zem {

// Writes judged flags back into S_PRD, each record found by its database
// key.  Updates are gathered and sent a batch at a time, one EXECUTE BLOCK
// running kBatch updates, so the engine is called once per batch instead
// of once per record.  What is still pending is written by flush(), which
// the owner calls before it relies on the rows (a write that fails throws
// there).
class FlagWriter {
  public:
    static constexpr int kBatch = 64;

    explicit FlagWriter(fb::Database &db);

    // A consolidated record: the eight flags.
    void consolidated(const QByteArray &dbKey, const LineFlags &f);
    // An individualised record: the eight flags and PRD_IDADE.
    void individualised(const QByteArray &dbKey, const LineFlags &f);
    void flush();

  private:
    struct Kind {
        bool withAge;
        fb::Query batch, single;
        std::vector<std::pair<QByteArray, LineFlags>> pending;
        Kind(fb::Database &db, bool age);
    };
    void add(Kind &kind, const QByteArray &dbKey, const LineFlags &f);
    static void write(Kind &kind, fb::Query &q, int first, int count);

    Kind zem_, zei_;
};

} // namespace zem
