/*
 * Judges the consolidated sheet's fields as plain strings. fieldNumber turns each typed number
 * into a value, mapping blank or non-numeric text to 0, and Zeros_Esquerda pads it to the width
 * the rules and keys use. The field-exit functions give one field's flag or box text, while
 * checkHeader and checkLines return only the first fault of a header or of the twenty lines. Lines
 * count from 1 and sit at index n - 1. Table lookups go through the ReferenceData passed in, and
 * itemFor copies a line with its flags into the record the save writes.
 */
#include "entry/consolidated_sheet.h"
#include "rules/line_rules.h"
#include "rules/reference_data.h"
#include "rules/text_helpers.h"
#include "rules/validators.h"

namespace zem {

namespace {

bool isBlank(QStringView s) {
    return s.trimmed().isEmpty();
}

// The age a line whose age field is disabled compares with: beyond any age
// the three-digit field takes, so it repeats only another disabled line.
constexpr qint64 kDisabledAgeValue = 9999;

// A line's age as the duplicate check compares it.
qint64 ageValue(const SheetLine &line) {
    return line.ageEnabled ? fieldNumber(line.age) : kDisabledAgeValue;
}

} // namespace

// Surrounding blanks are ignored, so " 12 " gives 12, while "12a" or "" gives 0. A typed 0 and an
// empty field therefore look the same to callers.
qint64 fieldNumber(QStringView text) {
    bool ok = false;
    const qint64 v = text.trimmed().toLongLong(&ok);
    return ok ? v : 0;
}

QString headerCompetence(QStringView year, QStringView month) {
    return Zeros_Esquerda(fieldNumber(year), 4) + Zeros_Esquerda(fieldNumber(month), 2);
}

// The comparison works as text because both values are fixed-width AAAAMM, where text order
// follows month order. The lower bound is Soma_Meses_CMP(current, -4).
bool inCompetenceWindow(const QString &competence, const QString &current) {
    return competence >= Soma_Meses_CMP(current, -4) && competence <= current;
}

QString establishment7(QStringView establishment) {
    return Zeros_Esquerda(fieldNumber(establishment), 7);
}

QString sheet3(QStringView sheet) {
    return Zeros_Esquerda(fieldNumber(sheet), 3);
}

// Non-numeric text counts as 0 and fails, while "007" passes as 7.
bool validSheetNumber(QStringView sheet) {
    const qint64 n = fieldNumber(sheet);
    return n >= 1 && n <= 999;
}

bool validMonth(QStringView month) {
    const qint64 n = fieldNumber(month);
    return n >= 1 && n <= 12;
}

// Blank or non-numeric text pads to "0000000" and is refused before Valida_ESTB is consulted.
std::optional<QString> establishmentExit(const QString &text) {
    const QString estb = establishment7(text);
    if (estb == QStringLiteral("0000000") || !Valida_ESTB(estb))
        return QStringLiteral("Numero inválido!");
    return std::nullopt;
}

std::optional<QString> monthExit(const QString &text) {
    if (!validMonth(text))
        return QStringLiteral("Mês inválido!");
    return std::nullopt;
}

// Unlike establishmentExit, this compares the establishment only with "0000000" and does not call
// Valida_ESTB.
HeaderFault checkHeader(const SheetHeader &header, const QString &current) {
    if (!validSheetNumber(header.sheet))
        return HeaderFault::Sheet;
    if (header.establishment7() == QStringLiteral("0000000"))
        return HeaderFault::Establishment;
    if (!validMonth(header.month))
        return HeaderFault::Month;
    if (!inCompetenceWindow(header.competence(), current))
        return HeaderFault::Competence;
    return HeaderFault::None;
}

QString procedure10(const SheetLine &line) {
    return Zeros_Esquerda(fieldNumber(line.procedure), 10);
}

int Verifica_Duplicidade_linha(const SheetLines &lines, int n) {
    if (n < 1 || n > kSheetLines)
        return 0;
    const SheetLine &line = lines[n - 1];
    const qint64 p = fieldNumber(line.procedure);
    if (p == 0 || line.cbo.isEmpty())
        return 0;
    const qint64 age = ageValue(line);
    for (int d = n - 1; d >= 1; --d) {
        const SheetLine &earlier = lines[d - 1];
        if (fieldNumber(earlier.procedure) == p && earlier.cbo == line.cbo &&
            ageValue(earlier) == age)
            return d;
    }
    return 0;
}

bool procedureTakesAge(ReferenceData &ref, QStringView procedure) {
    // Only the first nine characters key the lookup, so procedures that differ only in the tenth
    // character get the same answer.
    const auto limits = ref.procedureConsolidatedAgeLimits(procedure.left(9));
    if (!limits)
        return true;
    if (limits->min == ReferenceData::kNoAgeLimit && limits->max == ReferenceData::kNoAgeLimit)
        return false;
    return limits->askedOnConsolidated == QLatin1Char('S');
}

QString procedureExitFlag(ReferenceData &ref, QStringView text, const QString &competence) {
    // The length counts the raw text, blanks included.
    if (text.size() <= 9)
        return QStringLiteral("4");
    return Consiste_Procedimento(ref, Zeros_Esquerda(fieldNumber(text), 10), u" ", u" ", 0, u"ZEM",
                                 competence);
}

// The first test uses isEmpty, so a CBO of only blanks skips the Exige_CBO question and falls to
// Missing or NoProcedure. Blank text is never passed to Consiste_CBO. For example, an empty CBO on
// procedure 301 whose Exige_CBO is true gives Missing.
CboExit cboExit(ReferenceData &ref, const SheetLine &line, const QString &competence) {
    const QString pa = procedure10(line);
    if (line.cbo.isEmpty() && !Exige_CBO(ref, pa, competence))
        return {CboExit::NotRequired, {}};
    if (isBlank(line.cbo)) {
        if (fieldNumber(line.procedure) != 0)
            return {CboExit::Missing, {}};
        return {CboExit::NoProcedure, {}};
    }
    return {CboExit::Judged, Consiste_CBO(ref, line.cbo, QStringView(pa).left(9), competence)};
}

// Ages have no lower check: blank or non-numeric text is judged as age 0. For "111", tooOld is set
// and the flag stays empty.
AgeExit ageExit(ReferenceData &ref, const SheetLine &line) {
    const qint64 age = fieldNumber(line.age);
    if (age > kMaximumAge)
        return {true, {}};
    return {false,
            Consiste_Idade_ZEM(ref, QStringView(procedure10(line)).left(9), int(age), u"ZEM")};
}

QString quantityExitFlag(const SheetLine &line) {
    return fieldNumber(line.quantity) == 0 && fieldNumber(line.procedure) != 0
               ? QStringLiteral("1")
               : QStringLiteral("0");
}

LinesFault checkLines(ReferenceData &ref, const SheetLines &lines, const QString &competence) {
    for (int n = 1; n <= kSheetLines; ++n) {
        if (n >= 2) {
            if (const int d = Verifica_Duplicidade_linha(lines, n))
                return {LinesFault::Duplicate, n, d};
        }
        const SheetLine &line = lines[n - 1];
        if (fieldNumber(line.procedure) == 0)
            continue;
        if (line.cbo.isEmpty() && !Exige_CBO(ref, procedure10(line), competence))
            continue;
        if (isBlank(line.cbo))
            return {LinesFault::CboRequired, n, 0};
    }
    return {};
}

// Blank quantities are skipped, and non-numeric ones add 0 through fieldNumber.
qint64 sheetTotal(const SheetLines &lines) {
    qint64 total = 0;
    for (const SheetLine &line : lines)
        if (!isBlank(line.quantity))
            total += fieldNumber(line.quantity);
    return total;
}

ConsolidatedItem itemFor(const ConsolidatedSheetKey &sheet, const SheetLines &lines, int n) {
    const SheetLine &line = lines[n - 1];
    ConsolidatedItem item;
    item.sheet = sheet.sheet;
    item.establishment = sheet.establishment;
    item.competence = sheet.competence;
    item.seq = Zeros_Esquerda(n, 2);
    item.procedure = line.procedure;
    item.cbo = line.cbo;
    item.age = line.age;
    item.quantity = line.quantity;
    item.procedureFlag = line.procedureFlag;
    item.cboFlag = line.cboFlag;
    item.ageFlag = line.ageFlag;
    item.quantityFlag = line.quantityFlag;
    item.generalFlag = QStringLiteral("0");
    return item;
}

ConsolidatedItem itemFor(const SheetHeader &header, const SheetLines &lines, int n) {
    return itemFor(header.key(), lines, n);
}

} // namespace zem
