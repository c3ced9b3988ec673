#pragma once
#include <QChar>
#include <QString>
#include <QStringView>
#include <optional>

namespace zem {

// The reference tables of the table kit as the line rules read them (the
// readers are in reference/: live_reference_data.h, snapshot_reference_data.h).
// Every lookup answers exactly what the keyed statement on the table would: text
// keys compare as the database compares them (trailing blanks do not count,
// case does), a row with a null key is never found, and a value wider than
// its column finds nothing.  Procedures are looked up by their 9-character
// code, as the kit keys them.
//
// One-character columns are given as a QChar: QChar() when the column is
// null or empty.
class ReferenceData {
  public:
    virtual ~ReferenceData() = default;

    // PA_IDADEMN and PA_IDADEMX both 999: the procedure has no age limit.
    static constexpr int kNoAgeLimit = 999;

    struct AgeLimits { // S_PA: PA_IDADEMX, PA_IDADEMN (null reads as 0)
        int max = 0;
        int min = 0;
    };
    struct ConsolidatedAgeLimits { // S_PA: PA_IDADEMX, PA_IDADEMN, PA_IDEZEM
        int max = 0;
        int min = 0;
        QChar askedOnConsolidated; // "S": a consolidated line must carry the age
    };
    struct Cid {              // S_CID: RESTRSEXO, SUBCAT
        QChar sexRestriction; // "1": not for female patients, "3": not for male ones
        QChar subcategory;    // "N": a category, not usable on a line
    };

    // S_PA by PA_ID.
    virtual std::optional<QChar> procedureDocument(QStringView pa9) = 0; // PA_DOC
    virtual std::optional<QChar> procedureSex(QStringView pa9) = 0;      // PA_SEXO
    virtual std::optional<AgeLimits> procedureAgeLimits(QStringView pa9) = 0;
    virtual std::optional<ConsolidatedAgeLimits>
    procedureConsolidatedAgeLimits(QStringView pa9) = 0;
    virtual std::optional<double>
    procedureMaxQuantity(QStringView pa9) = 0; // PA_QTDMAX, null reads as 0
    virtual std::optional<QChar> procedurePatientNhiRule(QStringView pa9) = 0; // PA_NHIPCN
    virtual std::optional<QChar> procedureOccupationRule(QStringView pa9) = 0; // PA_EXIGCBO

    // S_PACBO: whether the procedure has an occupation list, and whether the
    // occupation is on it.
    virtual bool hasOccupationList(QStringView pa9) = 0;
    virtual bool occupationAllowed(QStringView pa9, QStringView cbo) = 0;

    // S_PACID: the same for ICD-10 codes.
    virtual bool hasCidList(QStringView pa9) = 0;
    virtual bool cidAllowed(QStringView pa9, QStringView cid) = 0;

    // S_CID by CD_COD.
    virtual std::optional<Cid> cid(QStringView code) = 0;

    // CADMUN by (CODUF, CODMUNIC).
    virtual bool hasMunicipality(QStringView codUf, QStringView codMunic) = 0;

    // S_CDN by (CDN_TB, CDN_IT): whether the code list holds the item.
    virtual bool hasCode(QStringView table, QStringView item) = 0;

    // S_CTR.CTR_MVM; nothing when S_CTR has no row.
    virtual std::optional<QString> currentCompetence() = 0;
};

} // namespace zem
