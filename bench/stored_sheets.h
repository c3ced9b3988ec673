#pragma once
// Individualised sheets stored for the benchmarks of the listing and of a
// sheet's load and save.
#include "core/session.h"
#include "entry/sheet_store.h"

namespace zem::bench {

// The movement the stored sheets are written under.
inline const QString kStoredSheetsMovement = QStringLiteral("202403");

// Sheet I of 20 lines: 50 establishments, 20 professionals each, five
// competences, sheet numbers from 001 up, every key distinct.  Written in
// one block on the engine's side: the listing reads S_PRD alone, so the
// lines need not pass through the sheet store.
inline void storeIndividualisedSheets(Session &session, int sheets) {
    session.run(
        QStringLiteral("EXECUTE BLOCK (SHEETS INTEGER = :sheets) AS\n"
                       "DECLARE I INTEGER = 0;\n"
                       "DECLARE N INTEGER;\n"
                       "BEGIN\n"
                       "WHILE (I < SHEETS) DO BEGIN\n"
                       "  N = 1;\n"
                       "  WHILE (N <= 20) DO BEGIN\n"
                       "    INSERT INTO S_PRD (PRD_ORG, PRD_UID, PRD_CMP, PRD_FLH, PRD_SEQ,\n"
                       "      PRD_NHIMED, PRD_CBO, PRD_PA, PRD_QT_P, PRD_MVM)\n"
                       "    VALUES ('ZEI', 1000000 + MOD(:I, 50) * 7,\n"
                       "      DECODE(MOD(:I / 1000, 5), 0, '202311', 1, '202312', 2, '202401',\n"
                       "             3, '202402', '202403'),\n"
                       "      LPAD(:I / 5000 + 1, 3, '0'), LPAD(:N, 2, '0'),\n"
                       "      '7' || LPAD(MOD(:I / 50, 20), 14, '0'), '225125', '0301010072', 1,\n"
                       "      '202403');\n"
                       "    N = N + 1;\n"
                       "  END\n"
                       "  I = I + 1;\n"
                       "END\n"
                       "END"),
        {sheets});
    session.commit();
}

// The key of sheet I as storeIndividualisedSheets writes it.
inline IndividualisedSheetKey storedSheetKey(int i) {
    static const char *const competences[] = {"202311", "202312", "202401", "202402", "202403"};
    return {QString::number(1000000 + (i % 50) * 7),
            QString::fromLatin1(competences[(i / 1000) % 5]),
            QStringLiteral("%1").arg(i / 5000 + 1, 3, 10, QLatin1Char('0')),
            QStringLiteral("7%1").arg((i / 50) % 20, 14, 10, QLatin1Char('0')),
            QStringLiteral("225125")};
}

} // namespace zem::bench
