#pragma once
// The start of the benchmarks that read a stored month: a temporary
// database with a generated table kit and a month of generated production,
// and the "--name value" options their command lines take.
#include "command_line.h"
#include "kit_generator.h"
#include "production_generator.h"
#include "support/test_db.h"
#include <QStringList>

namespace zem::bench {

// Imports a generated kit of the given size into db under the kit's
// competence and inserts lines of generated production (half of each
// bulletin kind).  The seconds the insert took; negative when the kit
// could not be imported.
inline double fillGeneratedMonth(test::TempDatabase &db, const KitSize &kit, qint64 lines) {
    Session &session = db.session();
    const QString competence = QString::fromLatin1(kKitCompetence);
    db.setCompetence(competence);
    if (!importGeneratedKit(session, kit, competence).ok)
        return -1;
    ProductionGenerator generator(session, competence);
    return insertGenerated(session, generator, lines);
}

} // namespace zem::bench
