#pragma once
#include "platform/fb/query.h"
#include "remittance_survey.h"
#include "staging.h"
#include "transmission/transmission_layout.h"
#include <QByteArray>
#include <QHash>
#include <array>

namespace zem {

class Session;

// The duplicate marks of one staged line.
struct LineMarks {
    bool inside = false;  // LINHA_DUP_IN: an earlier staged line of the kind has its key
    bool outside = false; // LINHA_DUP_EX: S_PRD holds a record of the kind with its key
    bool any() const { return inside || outside; }
};

// Decides each line's marks before the line is written, so that staging
// writes every line once, marks included, instead of writing them and
// then rewriting the marked ones.  The marks are those the same rule gives
// when applied to the whole staging table at once.
//
// Inside: a key that the survey saw once cannot repeat an earlier line;
// the few others are followed exactly, line by line.  Outside: a key the
// stored-key filter has never seen is not stored; the few it may have seen
// are looked up in S_PRD with that rule's comparison: column by column,
// and the key columns joined (so trailing blanks count).
class DuplicateMarker {
  public:
    // Takes over the survey's repeated keys.
    DuplicateMarker(Session &session, RemittanceSurvey &survey, StoredKeys stored);

    LineMarks judge(BulletinKind kind, const transmission::LineValues &line);
    // The line last judged was stored: later lines with its key repeat it.
    void staged();

  private:
    bool stored(BulletinKind kind, const transmission::LineValues &line);

    // Per kind, the survey's repeated keys, each true once a line with it
    // is staged.
    std::array<QHash<QByteArray, bool>, 2> repeated_;
    StoredKeys stored_;
    std::array<fb::Query, 2> lookup_;
    QByteArray key_;
    bool *lastMet_ = nullptr; // what staged() sets
};

} // namespace zem
