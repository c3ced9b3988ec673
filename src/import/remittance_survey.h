#pragma once
#include "key_filter.h"
#include "remittance_control.h"
#include "staging.h"
#include <QByteArray>
#include <QHash>
#include <QSet>
#include <array>
#include <optional>

namespace zem {

class RemittanceFile;
class Session;

// What reading a remittance before anything is written tells: which kinds
// of bulletin can go straight into S_PRD.
//
// A kind can when no key of it repeats inside the file and none is already
// stored in S_PRD: the marking would then mark none of its lines and the
// move would take them all, so writing each line once, into S_PRD, leaves
// the same S_PRD and the same empty staging table as staging, marking and
// moving it.  A line outside the competence window, or a key that may
// repeat or be stored, leaves the kind to the staging path.
struct KindSurvey {
    static constexpr int kMaxUnits = 20000;
    bool keyMayRepeat = false;
    bool manyUnits = false; // more pairs than surveyLines() keeps: units is emptied
    QSet<QByteArray> units; // establishment + competence, blanks trimmed
    // Keys (see line_key.h) the filter had perhaps met on an earlier line:
    // every key that repeats, and perhaps a few that do not.  A key not
    // here occurs once in the file.  The value is for the marking (see
    // duplicate_marks.h), false here.
    QHash<QByteArray, bool> repeated;
};

struct RemittanceSurvey {
    bool outsideWindow = false;      // some line would be rejected, and with it the whole file
    std::array<KindSurvey, 2> kinds; // indexed by BulletinKind
    RemittanceTally tally;           // for the header's self-check
    const KindSurvey &of(BulletinKind kind) const { return kinds[size_t(kind)]; }
};

// Reads the line records from the file's position to its end (the caller
// has read the header); competences are accepted from earliest to latest.
// On a read error the file says failed().
RemittanceSurvey surveyLines(RemittanceFile &file, const QByteArray &earliest,
                             const QByteArray &latest, int maxUnits = KindSurvey::kMaxUnits);

// Keys of the stored lines that share an establishment and competence
// with the file (every stored line of the kind when the file has too many
// of them to look up).
struct StoredKeys {
    std::optional<KeyFilter> filter;
    std::array<bool, 2> any{}; // per kind: some stored line was gathered
};

// Decides, per kind (indexed by BulletinKind), whether its lines go
// straight into S_PRD.  When stored production shares establishments and
// competences with the file, the stored keys are gathered and the file read
// once more from its first record to look for them; that reading must give
// the fingerprint of the survey's.  False when it fails or differs.  Given
// `stored`, the stored keys of every kind are gathered into it, for marking
// the lines that will be staged.
bool chooseDirectKinds(Session &session, RemittanceFile &file, const RemittanceSurvey &survey,
                       quint64 fingerprint, std::array<bool, 2> *direct,
                       StoredKeys *stored = nullptr);

} // namespace zem
