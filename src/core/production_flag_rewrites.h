#pragma once
// How the consistency run's judgements reach S_PRD: many lines to one
// execution.  Used by the production writer (production_writer.h) alone.
#include "platform/fb/query.h"
#include "production_totals.h"
#include <QByteArray>
#include <QSet>
#include <QString>
#include <array>
#include <functional>
#include <map>
#include <vector>

namespace zem {

// The judgements the consistency run writes back, many lines to one
// execution of an EXECUTE BLOCK that updates each by its database key.
// A statement of its own per line costs the engine about twice what the
// update itself does (and through a server a round trip besides), while an
// update inside the block costs little more than in a set-based UPDATE.
// The lines travel packed in one text parameter.  A month's judgements
// hold few distinct flag vectors, so the lines of an execution are ordered
// by vector and each vector travels once, ahead of its lines; a line then
// carries only its key, the record version it was judged on and, when its
// vector writes the age, its age.  An update meets its line only while the
// line holds that version, so the flags it replaces are those judged: the
// change of the counts follows from them.
class FlagRewrites {
  public:
    using Flags = std::array<QString, ProductionCounts::kFlags>;
    // A line the updates met: its group and the change of its counts.
    using Met = std::function<void(const QString &origin, const QString &establishment,
                                   const ProductionCounts &change)>;

    // maxRows as ProductionWriter::setBatchRows.
    FlagRewrites(fb::Database &db, int maxRows);

    // Queues a line; false, queuing nothing, when the queued lines fill an
    // execution: write() them first.
    bool tryAdd(const QString &origin, const QString &establishment, const QByteArray &key,
                qint64 version, const FlagStates &before, const Flags &flags, const QString *age);

    bool isEmpty() const { return lines_.empty(); }

    // Writes the queued lines; gives how many of them the updates met.
    qint64 write(const Met &met);

  private:
    struct Vector {
        Flags flags;
        bool writesAge;
        QByteArray packed; // 'V', '1' when it writes the age, each flag's length and byte
        FlagStates after;
    };
    struct Line {
        QString origin, establishment;
        int vector;
        QByteArray key;
        qint64 version;
        FlagStates before;
        QByteArray age;
    };

    // The vector's id; its packed form is built only when it is new.
    int vectorOf(const Flags &flags, bool writesAge);
    int lineBytes(const Line &line) const;
    void count(const Line &line, const Met &met) const;

    // The lines ordered by vector (in their order within it), each vector
    // ahead of its lines; a line is 'R', its key, its version in fixed
    // digits and, when the vector writes the age, its length and bytes.
    qint64 writePacked(const std::vector<Line> &lines, const Met &met);

    qint64 writeOneByOne(const std::vector<Line> &lines, const Met &met);

    fb::Query block_;
    fb::Query single_[2]; // without and with the age
    bool oneByOne_;
    int maxRows_;
    std::vector<Vector> vectors_;
    // Whether it writes the age, then each flag's length and byte.
    using VectorKey = std::array<char, 1 + 2 * ProductionCounts::kFlags>;
    std::map<VectorKey, int> vectorIds_;
    std::vector<bool> vectorQueued_; // the vectors the queued lines use
    std::vector<Line> lines_;
    QSet<QByteArray> keys_; // of the queued lines
    int bytes_ = 0;         // packed bytes of the queued lines and of their vectors
};

} // namespace zem
