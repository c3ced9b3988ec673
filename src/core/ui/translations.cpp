#include "translations.h"
#include <QCoreApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>

namespace zem {

bool installToolkitTranslations(QCoreApplication &app) {
    auto *translator = new QTranslator(&app);
    if (!translator->load(QStringLiteral("qtbase_pt_BR"),
                          QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
        delete translator;
        return false;
    }
    // Dates and sizes in the file dialogs the Brazilian way too; the
    // program's own formats (reports, files) name their form and ignore it.
    QLocale::setDefault(QLocale(QLocale::Portuguese, QLocale::Brazil));
    return QCoreApplication::installTranslator(translator);
}

} // namespace zem
