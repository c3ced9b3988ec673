#pragma once
#include <QString>

namespace fb {
class Query;
}

namespace zem {

// One production record: a row of S_PRD, every column as stored (text as
// read, CHAR columns blank-padded; null text reads as empty).
struct ProductionLine {
    QString uid;    // PRD_UID    establishment code (ESTB)
    QString cmp;    // PRD_CMP    competence of the sheet, AAAAMM
    QString nhimed; // PRD_NHIMED professional's NHI number (ZEI)
    QString cbo;    // PRD_CBO    occupation of the line (ZEM) or of the professional (ZEI)
    QString flh;    // PRD_FLH    sheet number, 3 digits
    QString seq;    // PRD_SEQ    line number, "01".."20"
    QString pa;     // PRD_PA     procedure code, 10 characters
    QString nhipac; // PRD_NHIPAC patient's NHI number (ZEI)
    QString nmpac;  // PRD_NMPAC  patient's name (ZEI)
    QString dtnasc; // PRD_DTNASC birth date AAAAMMDD (ZEI)
    QString sexo;   // PRD_SEXO   "M" or "F" (ZEI)
    QString ibge;   // PRD_IBGE   municipality of residence, 6 digits (ZEI)
    QString dtaten; // PRD_DTATEN attendance date AAAAMMDD (ZEI)
    QString cid;    // PRD_CID    ICD-10 code (ZEI)
    QString idade;  // PRD_IDADE  age, 3 digits
    double qtP = 0; // PRD_QT_P   quantity (null reads as 0)
    QString caten;  // PRD_CATEN  character of attendance (ZEI)
    QString naut;   // PRD_NAUT   authorisation number (ZEI)
    QString org;    // PRD_ORG    "ZEM" or "ZEI"
    QString mvm;    // PRD_MVM    current competence when saved or imported
    QString flpa, flcbo, flca, flida, flqt, fler, flmun, flcid; // the eight flag columns
    QString raca;                                               // PRD_RACA   race/colour (ZEI)
    QString etnia; // PRD_ETNIA  ethnicity, CHAR(4) (ZEI)

    // The row at which the query stands (a "SELECT * FROM S_PRD" or any select
    // naming the columns); a column the select lacks reads as empty.
    static ProductionLine fromQuery(fb::Query &q);
};

} // namespace zem
