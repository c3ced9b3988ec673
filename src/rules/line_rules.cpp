#include "rules/line_rules.h"

#include "rules/text_helpers.h"
#include "rules/validators.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

namespace zem {

namespace {

// Competence thresholds that switch rules on.
constexpr QStringView kOccupationListsFrom = u"200808";  // checked when later
constexpr QStringView kCidListsFrom = u"200809";         // checked when later
constexpr QStringView kTolkasFrom = u"200909";           // from this one on
constexpr QStringView kOccupationWaiverFrom = u"201008"; // PA_EXIGCBO read from this one on
constexpr QStringView kEthnicityFrom = u"201010";        // from this one on
constexpr QStringView kEarliestAttendance = u"20071001";

bool isBlank(QStringView s) {
    for (QChar c : s)
        if (!c.isSpace())
            return false;
    return true;
}

bool isDigit(QChar c) {
    return c >= QLatin1Char('0') && c <= QLatin1Char('9');
}

// Ordinal comparison and equality of texts, inline: the rules make dozens
// of them per line.
int compare(QStringView a, QStringView b) {
    const qsizetype n = std::min(a.size(), b.size());
    for (qsizetype i = 0; i < n; ++i)
        if (a[i] != b[i])
            return a[i].unicode() < b[i].unicode() ? -1 : 1;
    return a.size() < b.size() ? -1 : (a.size() > b.size() ? 1 : 0);
}

bool same(QStringView a, QStringView b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin());
}

bool isOneOf(QStringView s, std::initializer_list<QStringView> values) {
    for (QStringView v : values)
        if (same(s, v))
            return true;
    return false;
}

// The one-character text of a flag.  Literals, so that handing flags around
// costs no allocation or reference counting.
QString flagText(QChar flag) {
    switch (flag.unicode()) {
    case u'0':
        return QStringLiteral("0");
    case u'1':
        return QStringLiteral("1");
    case u'2':
        return QStringLiteral("2");
    case u'3':
        return QStringLiteral("3");
    case u'4':
        return QStringLiteral("4");
    case u'5':
        return QStringLiteral("5");
    case u'6':
        return QStringLiteral("6");
    case u'7':
        return QStringLiteral("7");
    case u'8':
        return QStringLiteral("8");
    case u'9':
        return QStringLiteral("9");
    case u'F':
        return QStringLiteral("F");
    case u'S':
        return QStringLiteral("S");
    case u'V':
        return QStringLiteral("V");
    case u'X':
        return QStringLiteral("X");
    case u'Y':
        return QStringLiteral("Y");
    case u'Z':
        return QStringLiteral("Z");
    default:
        return QString(flag);
    }
}

// The value of a run of digits, -1 when one of them is not a digit.
int digitsValue(QStringView s) {
    int v = 0;
    for (QChar c : s) {
        if (!isDigit(c))
            return -1;
        v = v * 10 + (c.unicode() - u'0');
    }
    return v;
}

// An age of 0-999 in three digits, from a table made once.
QString ageText(int age) {
    static const std::vector<QString> texts = [] {
        std::vector<QString> t;
        for (int a = 0; a <= 999; ++a)
            t.push_back(Zeros_Esquerda(a, 3));
        return t;
    }();
    return texts[size_t(age)];
}

// A text read as an integer, 0 when it is not one.
int toIntOrZero(QStringView s) {
    s = s.trimmed();
    if (s.size() <= 9) { // the usual case, plain digits, without the general parser
        const int v = digitsValue(s);
        if (v >= 0 && !s.isEmpty())
            return v;
    }
    bool ok = false;
    const int v = s.toInt(&ok);
    return ok ? v : 0;
}

// The quantity column as a whole number (nearest, halves away from zero).
int quantityOf(double q) {
    if (!std::isfinite(q))
        return 0;
    const double r = std::round(q);
    if (r > double(std::numeric_limits<int>::max()))
        return std::numeric_limits<int>::max();
    if (r < double(std::numeric_limits<int>::min()))
        return std::numeric_limits<int>::min();
    return int(r);
}

// Calendar dates as day numbers (days since 0001-01-01 in the proleptic
// Gregorian calendar, leap years included), so that checking and subtracting
// them needs no date object.
bool isLeap(int y) {
    return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
}

std::optional<int> dayNumber(int y, int m, int d) {
    static constexpr int kMonthDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    static constexpr int kDaysBefore[] = {0, 31, 59, 90, 120, 151, 181, 212, 243, 273, 304, 334};
    if (y < 1 || m < 1 || m > 12 || d < 1 || d > kMonthDays[m - 1] + (m == 2 && isLeap(y)))
        return std::nullopt;
    const int py = y - 1;
    return py * 365 + py / 4 - py / 100 + py / 400 + kDaysBefore[m - 1] + (m > 2 && isLeap(y)) + d -
           1;
}

// A date AAAAMMDD of 8 digits that is a real calendar date.
std::optional<int> dateOf(QStringView date) {
    if (date.size() != 8)
        return std::nullopt;
    const int y = digitsValue(date.left(4)), m = digitsValue(date.mid(4, 2)),
              d = digitsValue(date.mid(6, 2));
    if (y < 0 || m < 0 || d < 0)
        return std::nullopt;
    return dayNumber(y, m, d);
}

// The first day of a competence's month.
std::optional<int> firstDayOf(QStringView cmp) {
    if (cmp.size() < 6)
        return std::nullopt;
    const int y = digitsValue(cmp.left(4)), m = digitsValue(cmp.mid(4, 2));
    if (y < 0 || m < 0)
        return std::nullopt;
    return dayNumber(y, m, 1);
}

// The two dates of an individualised line, read once for the rules that use them.
struct LineDates {
    std::optional<int> birth;      // PRD_DTNASC as a day number
    bool attendanceBlank = true;   // PRD_DTATEN blank
    std::optional<int> attendance; // PRD_DTATEN as a day number
};

LineDates datesOf(QStringView dtnasc, QStringView dtaten) {
    LineDates d;
    d.birth = dateOf(dtnasc);
    d.attendanceBlank = isBlank(dtaten);
    if (!d.attendanceBlank)
        d.attendance = dateOf(dtaten);
    return d;
}

int datesResult(QStringView cmp, QStringView dtnasc, QStringView dtaten, const LineDates &d) {
    if (isBlank(cmp))
        return 1;
    if (!d.birth)
        return 3;
    if (!d.attendanceBlank) {
        if (!d.attendance || compare(dtaten.left(6), cmp) > 0)
            return 4;
        if (compare(dtnasc, dtaten) > 0)
            return 3;
    }
    return 0;
}

int ageOf(const LineDates &d, QStringView cmp) {
    const std::optional<int> reference = d.attendanceBlank ? firstDayOf(cmp) : d.attendance;
    if (!d.birth || !reference)
        return 0;
    return (*reference - *d.birth) / 365; // truncated toward zero
}

QChar documentToFlag(QChar doc) {
    switch (doc.unicode()) {
    case u'0':
        return QLatin1Char('7');
    case u'1':
        return QLatin1Char('8');
    case u'2':
        return QLatin1Char('Z');
    case u'3':
        return QLatin1Char('9');
    case u'4':
        return QLatin1Char('3');
    default:
        return QLatin1Char('0');
    }
}

// Consiste_Documento, the bulletin kind of the procedure against the origin
// ("ZEM"/"ZEI"): "0", "1", "3", "7", "8", "9", "Z".  Part of the procedure check.
QChar documentFlag(ReferenceData &ref, QStringView pa9, QStringView org, QStringView cmp) {
    if (isBlank(pa9))
        return QLatin1Char('1');
    if (same(cmp, u"200810") && same(pa9, u"020101056") && same(org, u"ZEI"))
        return QLatin1Char('0');
    const std::optional<QChar> doc = ref.procedureDocument(pa9);
    if (!doc)
        return QLatin1Char('1');
    if (same(org, u"ZEM"))
        return (*doc == QLatin1Char('0') || *doc == QLatin1Char('4')) ? QLatin1Char('0')
                                                                      : documentToFlag(*doc);
    if (same(org, u"ZEI"))
        return (*doc == QLatin1Char('1') || *doc == QLatin1Char('2')) ? QLatin1Char('0')
                                                                      : documentToFlag(*doc);
    return QLatin1Char('0');
}

QChar exclusiveSystemFlag(QStringView pa9, QStringView cmp) {
    QChar v = QLatin1Char('0');
    if (pa9.size() != 9 || pa9[0] != QLatin1Char('0')) // every reserved code is 0........
        return v;
    if (isOneOf(pa9, {u"020301001", u"020302008"}))
        v = QLatin1Char('V');
    if (isOneOf(pa9, {u"080101001", u"080101002"}))
        v = QLatin1Char('X');
    if (compare(cmp, kTolkasFrom) >= 0 &&
        isOneOf(pa9, {u"020403003", u"020301004", u"020302006", u"020302007"}))
        v = QLatin1Char('Y');
    return v;
}

// Consiste_Sexo, the procedure against the patient's sex: "0", "1" (no such
// procedure), "2" (not for this sex).  Part of the procedure check.
QChar sexFlag(ReferenceData &ref, QStringView pa9, QStringView sexo) {
    if (isBlank(sexo))
        return QLatin1Char('0');
    const std::optional<QChar> allowed = ref.procedureSex(pa9);
    if (!allowed)
        return QLatin1Char('1');
    if (*allowed == QLatin1Char('A'))
        return QLatin1Char('0');
    const QStringView allowedText = allowed->isNull() ? QStringView() : QStringView(&*allowed, 1);
    return allowedText.trimmed() != sexo.trimmed() ? QLatin1Char('2') : QLatin1Char('0');
}

// CBO_Compativel, the procedure x occupation compatibility, checked from
// competence 200809 on.  Part of the occupation check.
bool occupationCompatible(ReferenceData &ref, QStringView cbo, QStringView pa9, QStringView cmp) {
    if (isBlank(cmp) || compare(cmp, kOccupationListsFrom) <= 0)
        return true;
    if (!ref.hasOccupationList(pa9))
        return true;
    return ref.occupationAllowed(pa9, cbo);
}

QChar occupationFlag(ReferenceData &ref, QStringView cbo, QStringView pa, QStringView cmp) {
    if (isBlank(cbo))
        return QLatin1Char('0');
    if (!ref.hasCode(u"50", cbo.left(6)))
        return QLatin1Char('4');
    if (!isBlank(pa) && !occupationCompatible(ref, cbo, pa.left(9), cmp))
        return QLatin1Char('5');
    return QLatin1Char('0');
}

QChar ageFlagZei(ReferenceData &ref, int idade, QStringView pa9) {
    if (isBlank(pa9))
        return QLatin1Char('0');
    const auto limits = ref.procedureAgeLimits(pa9);
    if (!limits)
        return QLatin1Char('1');
    if (limits->min <= idade && idade <= limits->max)
        return QLatin1Char('0');
    if (limits->min == ReferenceData::kNoAgeLimit && limits->max == ReferenceData::kNoAgeLimit)
        return QLatin1Char('0');
    return QLatin1Char('6');
}

QChar ageFlagZem(ReferenceData &ref, QStringView pa9, int idade, QStringView org) {
    if (same(pa9, u"000000000"))
        return QLatin1Char('0');
    const auto limits = ref.procedureConsolidatedAgeLimits(pa9);
    if (!limits)
        return QLatin1Char('0');
    // A maximum of 0 or less means no upper limit.
    if (limits->min <= idade && (idade <= limits->max || limits->max <= 0))
        return QLatin1Char('0');
    if (same(org, u"ZEM") && limits->askedOnConsolidated != QLatin1Char('S'))
        return QLatin1Char('0');
    if (limits->min == ReferenceData::kNoAgeLimit)
        return QLatin1Char('0');
    return QLatin1Char('2');
}

QChar procedureFlag(ReferenceData &ref, QStringView pa, QStringView sexo, QStringView cbo,
                    int idade, QStringView org, QStringView cmp) {
    const QStringView pa9 = pa.left(9);

    // A code with a character that is neither a digit nor a blank has no
    // check digit and so always fails here.
    const std::optional<QChar> digit = procedureCheckDigit(pa9);
    if (!digit || pa.size() < 10 || pa[9] != *digit)
        return QLatin1Char('4');

    if (same(pa.mid(6, 3), u"000")) // a group, subgroup or organisational form
        return QLatin1Char('S');

    QChar v = documentFlag(ref, pa9, org, cmp);
    if (v == QLatin1Char('0'))
        v = exclusiveSystemFlag(pa9, cmp);
    if (v == QLatin1Char('0') && !isBlank(sexo))
        v = sexFlag(ref, pa9, sexo);
    if (v == QLatin1Char('0') && !isBlank(cbo))
        v = occupationFlag(ref, cbo, pa, cmp);
    // An unknown occupation is flagged in PRD_FLCBO, not in the procedure flag.
    if (v == QLatin1Char('4'))
        v = QLatin1Char('0');
    if (idade != kUncheckedAge && v == QLatin1Char('0') && !isBlank(cbo))
        v = ageFlagZei(ref, idade, pa9);
    return v;
}

QChar quantityFlag(ReferenceData &ref, QStringView pa, int quantity) {
    if (quantity == 0)
        return QLatin1Char('1');
    const std::optional<double> max = ref.procedureMaxQuantity(pa.left(9));
    if (max && *max < quantity && *max != 0)
        return QLatin1Char('2');
    return QLatin1Char('0');
}

QChar municipalityFlag(ReferenceData &ref, QStringView ibge) {
    return ref.hasMunicipality(ibge.mid(0, 2), ibge.mid(2, 4)) ? QLatin1Char('0')
                                                               : QLatin1Char('1');
}

QChar ethnicityFlag(ReferenceData &ref, QStringView etnia, QStringView cmp, QStringView raca) {
    if (compare(cmp, kEthnicityFrom) < 0 || !same(raca, u"05"))
        return isBlank(etnia) ? QLatin1Char('0') : QLatin1Char('5');
    // Indigenous race from 201010: the ethnicity must be one of list "58".
    if (isBlank(etnia))
        return QLatin1Char('5');
    return ref.hasCode(u"58", etnia) ? QLatin1Char('0') : QLatin1Char('5');
}

QChar cidFlag(ReferenceData &ref, QStringView cid, QStringView pa9, QStringView sexo,
              QStringView cmp) {
    // Padded with blanks to 4 characters (Completa_Direita), without building a string.
    QChar padded[4] = {QLatin1Char(' '), QLatin1Char(' '), QLatin1Char(' '), QLatin1Char(' ')};
    const qsizetype n = std::min<qsizetype>(cid.size(), 4);
    std::copy_n(cid.begin(), n, padded);
    const QStringView code(padded, 4);
    const QStringView sex = sexo.trimmed();
    if (!isBlank(code)) {
        const auto row = ref.cid(code);
        if (!row)
            return QLatin1Char('1');
        if (row->subcategory == QLatin1Char('N'))
            return QLatin1Char('5');
        if ((row->sexRestriction == QLatin1Char('1') && same(sex, u"F")) ||
            (row->sexRestriction == QLatin1Char('3') && same(sex, u"M")))
            return QLatin1Char('3');
    }
    if (!ref.hasCidList(pa9))
        return QLatin1Char('0'); // the procedure has no ICD-10 list
    if (isBlank(code))
        return QLatin1Char('6'); // the procedure demands an ICD-10 code
    if (!isBlank(cmp) && compare(cmp, kCidListsFrom) > 0 && !ref.cidAllowed(pa9, code))
        return QLatin1Char('2');
    return QLatin1Char('0');
}

QChar attendanceFlag(QStringView caten) {
    if (isBlank(caten) || isOneOf(caten, {u"01", u"02", u"03", u"04", u"05", u"06"}))
        return QLatin1Char('0');
    return QLatin1Char('1');
}

QChar miscellaneousFlag(ReferenceData &ref, const ProductionLine &line, const LineDates &dates) {
    QChar v = QChar(u'0' + datesResult(line.cmp, line.dtnasc, line.dtaten,
                                       dates)); // the dates, as Consiste_Datas judges them

    if (v == QLatin1Char('0')) { // patient NHI
        if (!isBlank(line.nhipac)) {
            v = Valida_NHI(line.nhipac) ? QLatin1Char('0')
                                        : QLatin1Char('F'); // as Consiste_NHI judges it
        } else if (!same(line.caten, u"02")) {              // urgency may go without it
            const auto rule = ref.procedurePatientNhiRule(QStringView(line.pa).left(9));
            if (rule && *rule == QLatin1Char('S'))
                v = QLatin1Char('8');
        }
    }

    if (v == QLatin1Char('0')) { // attendance date against the current competence
        if (!isBlank(line.dtaten)) {
            const QString current = ref.currentCompetence().value_or(QString());
            if (compare(QStringView(line.dtaten).left(6), current) > 0 ||
                compare(line.dtaten, kEarliestAttendance) < 0)
                v = QLatin1Char('9');
        } else if (!attendanceDateWaived(line.pa)) {
            v = QLatin1Char('9');
        }
    }

    if (v == QLatin1Char('0') && !isOneOf(line.raca, {u"01", u"02", u"03", u"04", u"05", u"99"}))
        v = QLatin1Char('6');

    if (v == QLatin1Char('0'))
        v = ethnicityFlag(ref, line.etnia, line.cmp, line.raca);

    if (v == QLatin1Char('0') && !Somente_Digitos(line.nhimed)) // professional NHI
        v = QLatin1Char('2');
    return v;
}

} // namespace

QString Consiste_Procedimento(ReferenceData &ref, QStringView pa, QStringView sexo, QStringView cbo,
                              int idade, QStringView org, QStringView cmp) {
    return flagText(procedureFlag(ref, pa, sexo, cbo, idade, org, cmp));
}

QString Documento_Para_Flag(QChar doc) {
    return flagText(documentToFlag(doc));
}

QString Consiste_Sistema_Exclusivo(QStringView pa9, QStringView cmp) {
    return flagText(exclusiveSystemFlag(pa9, cmp));
}

QString Consiste_CBO(ReferenceData &ref, QStringView cbo, QStringView pa, QStringView cmp) {
    return flagText(occupationFlag(ref, cbo, pa, cmp));
}

bool Exige_CBO(ReferenceData &ref, QStringView pa, QStringView cmp) {
    if (compare(cmp, kOccupationWaiverFrom) < 0)
        return true;
    const std::optional<QChar> rule = ref.procedureOccupationRule(pa.left(9));
    return !(rule && *rule == QLatin1Char('N'));
}

QString Consiste_Idade_ZEI(ReferenceData &ref, int idade, QStringView pa9) {
    return flagText(ageFlagZei(ref, idade, pa9));
}

QString Consiste_Idade_ZEM(ReferenceData &ref, QStringView pa9, int idade, QStringView org) {
    return flagText(ageFlagZem(ref, pa9, idade, org));
}

QString Consiste_Quantidade(ReferenceData &ref, QStringView pa, int quantity) {
    return flagText(quantityFlag(ref, pa, quantity));
}

bool isValidDate(QStringView date) {
    return dateOf(date).has_value();
}

int Consiste_Datas(QStringView cmp, QStringView dtnasc, QStringView dtaten, QStringView /*pa*/) {
    return datesResult(cmp, dtnasc, dtaten, datesOf(dtnasc, dtaten));
}

QString Consiste_Municipio(ReferenceData &ref, QStringView ibge) {
    return flagText(municipalityFlag(ref, ibge));
}

QString Consiste_Etnia(ReferenceData &ref, QStringView etnia, QStringView cmp, QStringView raca) {
    return flagText(ethnicityFlag(ref, etnia, cmp, raca));
}

QString Consiste_CID(ReferenceData &ref, QStringView cid, QStringView pa9, QStringView sexo,
                     QStringView cmp) {
    return flagText(cidFlag(ref, cid, pa9, sexo, cmp));
}

QString characterOfAttendanceFlag(QStringView caten) {
    return flagText(attendanceFlag(caten));
}

QString individualisedMiscellaneousFlag(ReferenceData &ref, const ProductionLine &line) {
    return flagText(miscellaneousFlag(ref, line, datesOf(line.dtnasc, line.dtaten)));
}

bool attendanceDateWaived(QStringView pa) {
    return pa.startsWith(u"0302") || pa.startsWith(u"080301");
}

int individualisedAge(QStringView dtnasc, QStringView dtaten, QStringView cmp) {
    return ageOf(datesOf(dtnasc, dtaten), cmp);
}

LineFlags Consiste_ZEM(ReferenceData &ref, const ProductionLine &line) {
    const int idade = toIntOrZero(line.idade);
    const QStringView pa9 = QStringView(line.pa).left(9);
    LineFlags f;
    f.flpa = Consiste_Procedimento(ref, line.pa, u" ", u" ", 0, u"ZEM", line.cmp);
    f.flcbo = Consiste_CBO(ref, line.cbo, pa9, line.cmp);
    f.flida = Consiste_Idade_ZEM(ref, pa9, idade, u"ZEM");
    f.flqt = flagText(quantityOf(line.qtP) == 0 ? QLatin1Char('1') : QLatin1Char('0'));
    f.fler = f.flmun = f.flcid = f.flca = flagText(QLatin1Char('0'));
    return f;
}

LineFlags Consiste_ZEI(ReferenceData &ref, const ProductionLine &line) {
    const QStringView pa9 = QStringView(line.pa).left(9);
    LineFlags f;
    const LineDates dates = datesOf(line.dtnasc, line.dtaten);
    f.flpa = Consiste_Procedimento(ref, line.pa, line.sexo, line.cbo, ageOf(dates, line.cmp),
                                   u"ZEI", line.cmp);
    f.fler = flagText(miscellaneousFlag(ref, line, dates));
    f.flmun = Consiste_Municipio(ref, line.ibge);
    f.flcid = Consiste_CID(ref, line.cid, pa9, line.sexo, line.cmp);
    f.flca = characterOfAttendanceFlag(line.caten);
    f.flqt = Consiste_Quantidade(ref, line.pa, quantityOf(line.qtP));
    // The stored age is written back in three digits; one that is not an age
    // (not a number, or negative) becomes 000 so the column keeps its width.
    const int stored = toIntOrZero(line.idade);
    f.idade = ageText(stored >= 0 && stored <= 999 ? stored : 0);
    f.flcbo = f.flida = flagText(QLatin1Char('0'));
    return f;
}

} // namespace zem
