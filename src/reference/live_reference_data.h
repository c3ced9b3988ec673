#pragma once
#include "rules/reference_data.h"

namespace zem {

class Session;

// Lookups made on the session as they are asked, against the tables as they
// stand at that moment: for the entry screens.  Uses the session's general
// query, and its lookup query for the code lists and PA_EXIGCBO, so a caller
// iterating a result must do it on the consistency query.
class LiveReferenceData : public ReferenceData {
  public:
    explicit LiveReferenceData(Session &session) : session_(session) {}

    std::optional<QChar> procedureDocument(QStringView pa9) override;
    std::optional<QChar> procedureSex(QStringView pa9) override;
    std::optional<AgeLimits> procedureAgeLimits(QStringView pa9) override;
    std::optional<ConsolidatedAgeLimits> procedureConsolidatedAgeLimits(QStringView pa9) override;
    std::optional<double> procedureMaxQuantity(QStringView pa9) override;
    std::optional<QChar> procedurePatientNhiRule(QStringView pa9) override;
    std::optional<QChar> procedureOccupationRule(QStringView pa9) override;
    bool hasOccupationList(QStringView pa9) override;
    bool occupationAllowed(QStringView pa9, QStringView cbo) override;
    bool hasCidList(QStringView pa9) override;
    bool cidAllowed(QStringView pa9, QStringView cid) override;
    std::optional<Cid> cid(QStringView code) override;
    bool hasMunicipality(QStringView codUf, QStringView codMunic) override;
    bool hasCode(QStringView table, QStringView item) override;
    std::optional<QString> currentCompetence() override;

  private:
    Session &session_;
};

} // namespace zem
