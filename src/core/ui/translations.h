#pragma once

class QCoreApplication;

namespace zem {

// Makes the toolkit speak Brazilian Portuguese in its own texts (standard
// buttons, file, folder and print dialogs) and write its dates the
// Brazilian way.  The translations are those the
// system installed beside the toolkit; false when they are missing, and the
// toolkit then keeps its English.
bool installToolkitTranslations(QCoreApplication &app);

} // namespace zem
