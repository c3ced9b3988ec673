#pragma once
#include <QString>
#include <QStringList>

namespace zem {

class Session;

// The identification of the body responsible for the information, as the
// local-data screen shows and saves it (S_CTR).
struct LocalData {
    QString name;                   // CTR_NOME, up to 30 characters
    QString acronym;                // CTR_SIGL, up to 6
    QString cnpj;                   // CTR_CGC, up to 14 digits
    QString destinationSecretariat; // CTR_NMSS, up to 40
    bool municipal = true;          // CTR_TIPO "M"; false: "E"
    QString uf;                     // CTR_UF, two letters; empty when no state is chosen
};

// The 27 items of the state list, "RO,RONDONIA" first.
const QStringList &stateItems();
// True when uf is the two-letter code of one of the items.
bool isStateCode(const QString &uf);

// Activation: the S_CTR row as the screen shows it.  "Municipal" only for
// CTR_TIPO "M"; a CTR_UF that matches no item selects the first ("RO").
// With no row: empty texts, "Municipal", no state.
LocalData readLocalData(Session &session);

// "Grava": makes sure S_CTR has a row, then sets the six columns of every
// row (names passed through Retira_Acentos) and commits.
void saveLocalData(Session &session, const LocalData &data);

} // namespace zem
