#pragma once
// A line of an individualised sheet for the tests of its writers.
#include "entry/sheet_store.h"

namespace zem::test {

// Line `seq` of the sheet `key`: one attendance of patient ANA (born on
// 15/03/1990, 36 years old), procedure 0301010072, quantity 1, every
// flag "0", nothing else filled.  Callers change what their case is
// about.
inline IndividualisedItem patientLine(const IndividualisedSheetKey &key, const QString &seq) {
    const QString clear = QStringLiteral("0");
    return {.establishment = key.establishment,
            .professionalNhi = key.professionalNhi,
            .cbo = key.cbo,
            .attendanceDate = {},
            .competence = key.competence,
            .sheet = key.sheet,
            .seq = seq,
            .patientNhi = QStringLiteral("700000000000005"),
            .birthDate = QStringLiteral("19900315"),
            .sex = {},
            .municipality = {},
            .procedure = QStringLiteral("0301010072"),
            .quantity = QStringLiteral("1"),
            .cid = {},
            .caten = {},
            .authorisation = {},
            .procedureFlag = clear,
            .cboFlag = clear,
            .catenFlag = clear,
            .ageFlag = clear,
            .quantityFlag = clear,
            .generalFlag = clear,
            .municipalityFlag = clear,
            .cidFlag = clear,
            .name = QStringLiteral("ANA"),
            .age = QStringLiteral("36"),
            .raceColour = {},
            .ethnicity = {}};
}

} // namespace zem::test
