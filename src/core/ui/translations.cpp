#include "translations.h"
#include <QCoreApplication>
#include <QLibraryInfo>
#include <QTranslator>

namespace zem {

bool installToolkitTranslations(QCoreApplication &app) {
    auto *translator = new QTranslator(&app);
    if (!translator->load(QStringLiteral("qtbase_pt_BR"),
                          QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
        delete translator;
        return false;
    }
    return QCoreApplication::installTranslator(translator);
}

} // namespace zem
