#pragma once
#include "staging.h"
#include <QByteArray>
#include <QSet>
#include <array>

namespace zem {

class RemittanceFile;
class Session;

// What a first reading of a remittance tells before anything is written:
// which kinds of bulletin can go straight into S_PRD.
//
// A kind can when no key of it repeats inside the file and S_PRD holds
// nothing of the establishments and competences it brings: the marking
// would then mark none of its lines and the move would take them all, so
// writing each line once, into S_PRD, gives the same S_PRD and the same
// empty staging table as staging, marking and moving it.  A line outside
// the competence window, a key that may repeat, or more establishments
// than are worth looking up leave the kind to the staging path.
struct KindSurvey {
    static constexpr int kMaxUnits = 20000;
    bool keyMayRepeat = false;
    bool manyUnits = false;     // more pairs than surveyLines() keeps: units is emptied
    QSet<QByteArray> units;     // establishment + competence, blanks trimmed
};

struct RemittanceSurvey {
    bool outsideWindow = false; // some line would be rejected: the whole file is
    std::array<KindSurvey, 2> kinds; // indexed by BulletinKind
    const KindSurvey &of(BulletinKind kind) const { return kinds[size_t(kind)]; }
};

// Reads the line records from the file's position to its end (the caller
// has read the header); competences are accepted from earliest to latest.
// On a read error the file says failed().
RemittanceSurvey surveyLines(RemittanceFile &file, const QByteArray &earliest, const QByteArray &latest,
                             int maxUnits = KindSurvey::kMaxUnits);

// True when the kind's lines can be written straight into S_PRD.
bool goesDirect(Session &session, const RemittanceSurvey &survey, BulletinKind kind);

} // namespace zem
