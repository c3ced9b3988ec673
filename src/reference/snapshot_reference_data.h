#pragma once
#include "rules/reference_data.h"
#include <memory>

namespace zem {

class Session;

// All reference tables read once into memory, for the batch runs
// (consistency, export, reports): judging a line then costs no database
// round trip.  Reflects the tables as they were when loaded.
class SnapshotReferenceData : public ReferenceData {
  public:
    // Reads S_PA, S_PACBO, S_PACID, S_CID, CADMUN, S_CDN and S_CTR on the
    // session's general query.  Throws fb::DbError when a table cannot be read.
    static std::unique_ptr<SnapshotReferenceData> load(Session &session);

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

    // Row counts, for progress messages and the benchmark.
    struct Sizes {
        qsizetype procedures = 0, occupationPairs = 0, cidPairs = 0, cids = 0, municipalities = 0,
                  codes = 0;
    };
    Sizes sizes() const;

    ~SnapshotReferenceData() override;

  private:
    SnapshotReferenceData();
    struct Tables;
    std::unique_ptr<Tables> t_;
};

} // namespace zem
