/*
 * Turns the individualised line dialog's typed values into decisions. It parses and rearranges
 * DD/MM/AAAA dates, maps the race/colour items to codes and labels, runs the OK checks and reads
 * code descriptions through the session. checkLineForOk stops at the first failing check and
 * returns a verdict with the message and the field to focus. On success it returns a copy of the
 * line. lineAge and checkLineForOk both pick the reference date by the same rule: a procedure
 * allowed without attendance date plus a blank day part means the competence month is used instead
 * of the attendance date.
 */
#include "entry/individualised_line_checks.h"
#include "core/session.h"
#include "rules/line_rules.h"
#include "rules/reference_data.h"
#include "rules/text_helpers.h"
#include "rules/validators.h"
#include <QVariant>

namespace zem {

namespace {

bool blank(QStringView s) {
    return s.trimmed().isEmpty();
}

// Does no bounds check, so the caller must ensure s holds at least from + n characters;
// readTypedDate and competenceStart check the size first.
bool digitsAt(QStringView s, qsizetype from, qsizetype n) {
    for (qsizetype i = from; i < from + n; ++i)
        if (s[i] < QLatin1Char('0') || s[i] > QLatin1Char('9'))
            return false;
    return true;
}

// A null value, such as a lookup with no row, gives an empty string rather than the text of a
// null.
QString textOf(const QVariant &v) {
    return v.isNull() ? QString() : v.toString().trimmed();
}

// A reference date earlier than this is refused by checkLineForOk.
const QDate kEarliestAttendance(2007, 10, 1);

// Leaves accepted at its default false, so every verdict built here is a refusal.
OkVerdict refuse(const char *message, LineField focus, BoxKind box = BoxKind::Information) {
    OkVerdict v;
    v.message = QString::fromUtf8(message);
    v.focus = focus;
    v.box = box;
    return v;
}

// The first day of the competence's month; nothing when it is not AAAAMM.
std::optional<QDate> competenceStart(QStringView competence) {
    if (competence.size() != 6 || !digitsAt(competence, 0, 6))
        return std::nullopt;
    // For example "201010" gives 1 October 2010; "201013" gives an invalid date and so nothing.
    const QDate d(competence.left(4).toInt(), competence.mid(4, 2).toInt(), 1);
    return d.isValid() ? std::optional<QDate>(d) : std::nullopt;
}

} // namespace

std::optional<QDate> readTypedDate(QStringView t) {
    if (t.size() != 10 || t[2] != QLatin1Char('/') || t[5] != QLatin1Char('/') ||
        !digitsAt(t, 0, 2) || !digitsAt(t, 3, 2) || !digitsAt(t, 6, 4))
        return std::nullopt;
    // Fields are rebuilt year, month, day; "29/02/2023" has the right shape but no such day, so it
    // yields nothing.
    const QDate d(t.mid(6, 4).toInt(), t.mid(3, 2).toInt(), t.left(2).toInt());
    return d.isValid() ? std::optional<QDate>(d) : std::nullopt;
}

QString typedDateToStored(QStringView t) {
    // Padding to 10 keeps mid and left in range for short input. "05/03/2021" becomes "20210305",
    // and a blank field becomes eight blanks.
    const QString s = t.toString().leftJustified(10, QLatin1Char(' '));
    return s.mid(6, 4) + s.mid(3, 2) + s.left(2);
}

QString storedDateToTyped(QStringView s) {
    // "20210305" becomes "05/03/2021"; anything not 8 characters once trimmed shows as the empty
    // date field.
    if (s.trimmed().size() != 8)
        return kEmptyDateText;
    return s.mid(6, 2).toString() + QLatin1Char('/') + s.mid(4, 2).toString() + QLatin1Char('/') +
           s.left(4).toString();
}

bool dayPartBlank(QStringView t) {
    return blank(t.left(2));
}

bool allowedWithoutAttendanceDate(QStringView procedure) {
    return attendanceDateWaived(procedure);
}

qint64 typedNumber(QStringView text) {
    bool ok = false;
    const qint64 v = text.trimmed().toLongLong(&ok);
    return ok ? v : 0;
}

QString procedureWith10Digits(QStringView procedure) {
    // Text that is not a number becomes 0 before padding.
    return Zeros_Esquerda(typedNumber(procedure), 10);
}

const QStringList &raceColourItems() {
    static const QStringList items{
        QStringLiteral("01 Branca "),   QStringLiteral("02 Preta "),
        QStringLiteral("03 Parda"),     QStringLiteral("04 Amarela "),
        QStringLiteral("05 Indígena "), QStringLiteral("99 Sem informação"),
    };
    return items;
}

bool isRaceColourItem(QStringView text) {
    const QStringView t = text.trimmed();
    // Both sides are trimmed because some items end in a blank.
    for (const QString &item : raceColourItems())
        if (QStringView(item).trimmed() == t)
            return true;
    return false;
}

QString raceColourLabel(const QString &code) {
    for (const QString &item : raceColourItems())
        if (item.startsWith(code) && code.size() == 2)
            return item.trimmed();
    return code;
}

QString raceColourCode(const QString &text) {
    return text.left(2);
}

bool ethnicityApplies(QStringView raceColourText, QStringView competence) {
    // Competences compare as AAAAMM strings, so "201009" is below "201010" and gives false.
    return raceColourText.startsWith(u"05") && competence >= u"201010";
}

int lineAge(const IndividualisedLine &line, const QString &competence) {
    // An empty attendance string makes the age count to the competence's month instead of a typed
    // date.
    const QString attendance =
        allowedWithoutAttendanceDate(line.procedure) && dayPartBlank(line.attendanceDate)
            ? QString()
            : typedDateToStored(line.attendanceDate);
    return individualisedAge(typedDateToStored(line.birthDate), attendance, competence);
}

OkVerdict checkLineForOk(ReferenceData &ref, const IndividualisedLine &line,
                         const LineDialogContext &context, const QString &currentCompetence,
                         QDate today) {
    // A blank patient NHI skips this check, so two blank numbers are not refused as equal.
    if (!blank(line.patientNhi) && line.patientNhi == context.professionalNhi)
        return refuse("NHI do Usuario é igual ao NHI do Profissional!", LineField::OkButton);
    const std::optional<QDate> birth = readTypedDate(line.birthDate);
    if (!birth)
        return refuse("Data de Nascimento Inválida!", LineField::BirthDate);
    if (blank(line.name))
        return refuse("Nome do Paciente Obrigatório!", LineField::Name);
    if (line.sex != QLatin1String("M") && line.sex != QLatin1String("F"))
        return refuse("Sexo do Paciente deve ser M ou F!", LineField::Sex);
    if (blank(line.raceColour) || !isRaceColourItem(line.raceColour))
        return refuse("Escolha uma opção de raça/cor valida na tela!", LineField::RaceColour);
    if (line.municipality.trimmed().size() < 6)
        return refuse("Codigo do Municipio Inválido!", LineField::Municipality);
    if (line.procedure.trimmed().size() < 10)
        return refuse("Código do Procedimento Obrigatório ou incompleto!", LineField::Procedure);

    const bool withoutDate =
        allowedWithoutAttendanceDate(line.procedure) && dayPartBlank(line.attendanceDate);
    std::optional<QDate> reference;
    if (withoutDate) {
        // An unreadable competence falls back to the caller's today.
        reference = competenceStart(context.competence).value_or(today);
    } else {
        reference = readTypedDate(line.attendanceDate);
        if (!reference)
            return refuse("Data de Atendimento Inválida!", LineField::BirthDate);
    }
    if (*reference < kEarliestAttendance)
        return refuse("Data deve ser maior que 31/09/2007!", LineField::AttendanceDate);
    // Padding to 10 lets a blank field give six blanks for AAAAMM, which sort below any digit, so
    // a line without a date passes this check.
    const QString attendance = line.attendanceDate.leftJustified(10, QLatin1Char(' '));
    if (currentCompetence < attendance.mid(6, 4) + attendance.mid(3, 2))
        return refuse("A Data NÃO deve ser maior que a competência atual!",
                      LineField::AttendanceDate);
    if (*reference < *birth)
        return refuse("A data de nascimento é maior que a data de atendimento!",
                      LineField::BirthDate);
    // The CID is padded right to 4 characters; any result other than "0" refuses the line.
    if (Consiste_CID(ref, Completa_Direita(line.cid, 4, QLatin1Char(' ')), u"000000000", line.sex,
                     context.competence) != QLatin1String("0"))
        return refuse("CID Obrigatório ou Inválido!", LineField::Cid);
    // Character of attendance "02" is exempt; otherwise the rule for the first nine digits of the
    // 10-digit procedure decides whether a blank NHI is refused.
    if (line.caten != QLatin1String("02") && blank(line.patientNhi) &&
        ref.procedurePatientNhiRule(procedureWith10Digits(line.procedure).left(9)) ==
            QLatin1Char('S'))
        return refuse("Procedimento exige informação do NHI do Usuário!", LineField::PatientNhi);

    OkVerdict v;
    v.accepted = true;
    v.written = line;
    if (withoutDate)
        v.written.attendanceDate.clear();
    return v;
}

QString procedureDescription(Session &session, QStringView procedure) {
    // The lookup uses the first nine digits of the 10-digit procedure.
    return textOf(session.scalar(QStringLiteral("SELECT PA_DC FROM S_PA WHERE PA_ID = :pa"),
                                 {procedureWith10Digits(procedure).left(9)}));
}

QString cidDescription(Session &session, QStringView cid) {
    return textOf(session.scalar(QStringLiteral("SELECT CD_DESCR FROM S_CID WHERE CD_COD = :cid"),
                                 {Completa_Direita(cid.toString(), 4, QLatin1Char(' '))}));
}

QString ethnicityDescription(Session &session, QStringView code) {
    return textOf(session.scalar(
        QStringLiteral("SELECT CDN_DSCR FROM S_CDN WHERE CDN_TB = :tb AND CDN_IT = :it"),
        {QStringLiteral("58"), code.toString()}));
}

QString municipalityDescription(Session &session, QStringView code) {
    // The code splits as state then municipality: "355030" looks up uf "35", mun "5030".
    return textOf(session.scalar(
        QStringLiteral("SELECT NOME FROM CADMUN WHERE CODUF = :uf AND CODMUNIC = :mun"),
        {code.left(2).toString(), code.mid(2, 4).toString()}));
}

QString attendanceCharacterDescription(QStringView code) {
    static const char *const texts[] = {
        "Eletivo",
        "Urgência",
        "Acidente no local de trabalho ou a serviço da empresa",
        "Acidente no trajeto para o trabalho",
        "Outros tipos de Acidente de Trânsito",
        "Outros tipos de Lesões e Enven.por agentes químicos ou físicos",
    };
    // Only "01" to "06" index the table; for example "03" selects the third text.
    if (code.size() != 2 || code[0] != QLatin1Char('0') || code[1] < QLatin1Char('1') ||
        code[1] > QLatin1Char('6'))
        return {};
    return QString::fromUtf8(texts[code[1].unicode() - '1']);
}

} // namespace zem
