#pragma once
#include <QString>

namespace zem {

class Session;

inline const char *kProgramVersion = "01.27";

// The values the main window keeps and other parts read.
struct AppState {
    QString competence;      // AAAAMM, S_CTR.CTR_MVM at the last refresh
    QString competenceMonth; // characters 5-6
    QString competenceYear;  // characters 1-4
    QString competenceDisplay = QStringLiteral(".../....");
    QString kitVersion;  // trimmed description of code list "55"
    QString managerType; // CTR_TIPO
    QString schemaState; // CTR_TAB
    QString managerName; // CTR_NOME
    QString user = QStringLiteral(".");
    QString programVersion = QString::fromLatin1(kProgramVersion);
    QString caption = QStringLiteral("Sistema TUK");
};

// The display form of a competence: "MAR/2024"; "XXX/XXXX" when the month
// part is not a number from 1 to 12.
QString competenceDisplay(const QString &competence);

// The main window's caption: "ZEMREG - KEP - " and the name of the body
// (CTR_NOME), or "ZEMREG - KEP" alone while it has none.
QString windowCaption(const QString &managerName);

// Muda_Label_CMP: reads S_CTR and code list "55" into the state.
void refreshFromDatabase(Session &session, AppState &state);

} // namespace zem
