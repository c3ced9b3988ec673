#pragma once
#include "rules/production_line.h"
#include "rules/reference_data.h"

#include "core/production_totals.h"

#include <QString>
#include <QStringView>
#include <array>

namespace zem {

// The production-line rules.  Each judges one aspect of a line against the
// reference tables and answers a one-character flag: "0" when sound, another
// character naming the fault (error key = column prefix + flag, see
// Mensagem_Erro).  Codes and dates are passed as stored on the line:
// procedure of 10 characters (or its first 9 where named pa9), competence
// AAAAMM, dates AAAAMMDD.  Competences and dates compare as text.  "Blank"
// means empty or only blanks.  No rule throws for a missing reference row;
// database failures of a live ReferenceData propagate as fb::DbError.

// The age that spares an individualised line the age range check of its
// procedure.
inline constexpr int kUncheckedAge = 999;

// The procedure check.
// PRD_FLPA: "0", "1"-"9", "S", "V", "X", "Y", "Z".  A consolidated line
// passes a blank sex, a blank occupation and age 0; an individualised line
// the patient's sex, the professional's occupation and the line's age
// (individualisedAge; kUncheckedAge skips the age range).  A code holding a
// character that is neither a digit nor a blank is a wrong check digit ("4").
QString Consiste_Procedimento(ReferenceData &ref, QStringView pa, QStringView sexo, QStringView cbo,
                              int idade, QStringView org, QStringView cmp);

// The procedure-check flag of a bulletin kind the origin does not take.
// PA_DOC "0" -> "7", "1" -> "8", "2" -> "Z", "3" -> "9", "4" -> "3", else "0".
QString Documento_Para_Flag(QChar doc);

// The check of procedures reserved to sibling systems: "0", "V", "X", "Y".
QString Consiste_Sistema_Exclusivo(QStringView pa9, QStringView cmp);

// The occupation (CBO) check.
// PRD_FLCBO: "0", "4" (not in code list "50"), "5" (not allowed with the
// procedure).  A blank occupation or a blank procedure skips those checks.
QString Consiste_CBO(ReferenceData &ref, QStringView cbo, QStringView pa, QStringView cmp);

// True when a consolidated line of the procedure must carry an occupation.
bool Exige_CBO(ReferenceData &ref, QStringView pa, QStringView cmp);

// The age-range check of an individualised line: "0", "1", "6".
QString Consiste_Idade_ZEI(ReferenceData &ref, int idade, QStringView pa9);

// The age check of a consolidated line, PRD_FLIDA: "0", "2".
QString Consiste_Idade_ZEM(ReferenceData &ref, QStringView pa9, int idade, QStringView org);

// The quantity check.
// PRD_FLQT of an individualised line: "0", "1" (zero), "2" (above PA_QTDMAX).
// Consolidated lines use only the zero test (Consiste_ZEM).
QString Consiste_Quantidade(ReferenceData &ref, QStringView pa, int quantity);

// The date check of an individualised line: 0, 1 (blank competence), 3 (birth date),
// 4 (attendance date).  A blank attendance date passes here.
int Consiste_Datas(QStringView cmp, QStringView dtnasc, QStringView dtaten, QStringView pa);

// The municipality check, PRD_FLMUN: "1" when CADMUN has no such municipality, else "0".
QString Consiste_Municipio(ReferenceData &ref, QStringView ibge);

// The ethnicity check.
// "0" or "5": an ethnicity only for race/colour "05" from competence 201010,
// and then one of code list "58".
QString Consiste_Etnia(ReferenceData &ref, QStringView etnia, QStringView cmp, QStringView raca);

// The ICD-10 (CID) check.
// PRD_FLCID: "0", "1", "2", "3", "5", "6".  The code is padded to 4.
QString Consiste_CID(ReferenceData &ref, QStringView cid, QStringView pa9, QStringView sexo,
                     QStringView cmp);

// PRD_FLCA: "0" for "01".."06" or blank, else "1".
QString characterOfAttendanceFlag(QStringView caten);

// PRD_FLER of an individualised line: dates, patient NHI, attendance date
// against the current competence, race/colour, ethnicity, professional NHI;
// the first failing check gives the value.
QString individualisedMiscellaneousFlag(ReferenceData &ref, const ProductionLine &line);

// Age of an individualised line: whole years (days / 365, truncated) from the
// birth date to the attendance date, or to the first day of the competence
// month when there is no attendance date; 0 when a date cannot be formed.
int individualisedAge(QStringView dtnasc, QStringView dtaten, QStringView cmp);

// True when the text is a real calendar date AAAAMMDD (8 digits).
bool isValidDate(QStringView date);

// Procedures that may be recorded without an attendance date.
bool attendanceDateWaived(QStringView pa);

// The values a judgement writes back to a production record.
struct LineFlags {
    QString flpa, flcbo, flca, flida, flqt, fler, flmun, flcid;
    QString idade; // ZEI: PRD_IDADE to write back, 3 digits; ZEM: empty, not written
};

// The flags of a judgement and of a stored line, in the order of the flag
// columns of S_PRD (kProductionFlags of core/production_table.h).
inline constexpr std::array<QString LineFlags::*, ProductionCounts::kFlags> kJudgedFlags = {
    &LineFlags::flpa, &LineFlags::flcbo, &LineFlags::flca,  &LineFlags::flida,
    &LineFlags::flqt, &LineFlags::fler,  &LineFlags::flmun, &LineFlags::flcid};
inline constexpr std::array<QString ProductionLine::*, ProductionCounts::kFlags> kStoredFlags = {
    &ProductionLine::flpa, &ProductionLine::flcbo, &ProductionLine::flca,  &ProductionLine::flida,
    &ProductionLine::flqt, &ProductionLine::fler,  &ProductionLine::flmun, &ProductionLine::flcid};

// Judgement of a consolidated line (origin "ZEM").
LineFlags Consiste_ZEM(ReferenceData &ref, const ProductionLine &line);

// Judgement of an individualised line (origin "ZEI").
LineFlags Consiste_ZEI(ReferenceData &ref, const ProductionLine &line);

} // namespace zem
