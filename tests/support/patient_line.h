#pragma once
// A line of an individualised sheet for the tests of its writers.
#include "entry/sheet_store.h"

namespace zem::test {

// Line `seq` of the sheet `key`: one attendance of patient ANA (born on
// 15/03/1990, 36 years old), procedure 0301010072, quantity 1, every
// flag "0".  Callers change what their case is about.
inline IndividualisedItem patientLine(const IndividualisedSheetKey &key, const QString &seq) {
    IndividualisedItem it;
    it.establishment = key.establishment;
    it.professionalNhi = key.professionalNhi;
    it.cbo = key.cbo;
    it.competence = key.competence;
    it.sheet = key.sheet;
    it.seq = seq;
    it.patientNhi = QStringLiteral("700000000000005");
    it.name = QStringLiteral("ANA");
    it.birthDate = QStringLiteral("19900315");
    it.age = QStringLiteral("36");
    it.procedure = QStringLiteral("0301010072");
    it.quantity = QStringLiteral("1");
    it.procedureFlag = it.cboFlag = it.catenFlag = it.ageFlag = it.quantityFlag = it.generalFlag =
        it.municipalityFlag = it.cidFlag = QStringLiteral("0");
    return it;
}

} // namespace zem::test
