/*
 * Builds the procedure rows and the sound individualised line the entry tests share.
 * consolidatedProcedure sets only the id and PA_DOC "0". ageAskedProcedure adds minimum age 5,
 * maximum 0 and idezem "S". soundLine fills a patient, dates, municipality, attendance character
 * and race/colour, with the procedure's check digit appended by Digito_Procedimento.
 */
#include "entry_fixture.h"

#include "rules/validators.h"

namespace zem::test {

ProcedureRow consolidatedProcedure(const char *id) {
    ProcedureRow r;
    r.id = QString::fromUtf8(id);
    r.doc = QStringLiteral("0");
    return r;
}

ProcedureRow ageAskedProcedure(const char *id) {
    ProcedureRow r = consolidatedProcedure(id);
    r.idadeMn = 5;
    r.idadeMx = 0;
    r.idezem = QStringLiteral("S");
    return r;
}

IndividualisedLine soundLine(const QString &patientNhi, const char *pa9) {
    IndividualisedLine l;
    l.patientNhi = patientNhi;
    l.name = QStringLiteral("MARIA DA SILVA");
    l.birthDate = QStringLiteral("15/03/1990");
    l.sex = QStringLiteral("F");
    l.municipality = QStringLiteral("355030");
    l.attendanceDate = QStringLiteral("10/10/2008");
    l.procedure = Digito_Procedimento(QString::fromUtf8(pa9));
    l.quantity = QStringLiteral("1");
    l.caten = QStringLiteral("01");
    l.raceColour = QStringLiteral("01 Branca");
    return l;
}

} // namespace zem::test
