/*
 * Builds the values the main window shows from the control table S_CTR and code list "55".
 * refreshFromDatabase reads them on the session's shared query and derives the display competence
 * and the caption through the two helpers.
 */
#include "app_state.h"
#include "session.h"

namespace zem {

QString competenceDisplay(const QString &competence) {
    static const QString months = QStringLiteral("..JANFEVMARABRMAIJUNJULAGOSETOUTNOVDEZ");
    bool ok = false;
    const int m = competence.mid(4, 2).toInt(&ok);
    if (!ok || m < 1 || m > 12)
        return QStringLiteral("XXX/XXXX");
    // There are three letters per month after two filler characters: "202403" gives m = 3 and
    // mid(8, 3) = "MAR", so the result is "MAR/2024".
    return months.mid(3 * m - 1, 3) + u'/' + competence.left(4);
}

QString windowCaption(const QString &managerName) {
    // Before the local data are filled in there is no name to follow the
    // dash, and a dangling " - " reads as a fault.
    const QString base = QStringLiteral("ZEMREG - KEP");
    return managerName.isEmpty() ? base : base + QStringLiteral(" - ") + managerName;
}

void refreshFromDatabase(Session &session, AppState &state) {
    fb::Query &q = session.query();
    q.close();
    q.setSql(QStringLiteral("SELECT * FROM S_CTR"));
    // With no row in S_CTR every column reads empty, giving an empty competence, "XXX/XXXX" and
    // the bare caption.
    const bool row = q.first();
    auto col = [&](const char *name) {
        return row ? q.text(QString::fromLatin1(name)) : QString();
    };
    state.competence = col("CTR_MVM").trimmed();
    state.competenceDisplay = competenceDisplay(state.competence);
    state.managerType = col("CTR_TIPO").trimmed();
    state.schemaState = col("CTR_TAB").trimmed();
    state.managerName = col("CTR_NOME").trimmed();
    state.caption = windowCaption(state.managerName);
    state.competenceMonth = state.competence.mid(4, 2);
    state.competenceYear = state.competence.left(4);
    q.close();
    q.setSql(QStringLiteral("SELECT CDN_DSCR FROM S_CDN WHERE CDN_TB =:vCDN_TB"));
    q.bind(0, QStringLiteral("55"));
    state.kitVersion = q.first() ? q.text(0).trimmed() : QString();
    q.close();
}

} // namespace zem
