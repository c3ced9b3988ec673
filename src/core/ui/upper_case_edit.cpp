/*
 * A line edit limited to maxLength characters that rewrites typed letters in upper case.
 */
#include "upper_case_edit.h"

namespace zem {

UpperCaseEdit::UpperCaseEdit(int maxLength, QWidget *parent) : QLineEdit(parent) {
    setMaxLength(maxLength);
    // textEdited fires only on user edits, never on setText, so the rewrite does not retrigger
    // itself; setText moves the cursor, hence the saved position.
    connect(this, &QLineEdit::textEdited, this, [this](const QString &t) {
        const QString up = t.toUpper();
        if (up == t)
            return;
        const int pos = cursorPosition();
        setText(up);
        setCursorPosition(pos);
    });
}

} // namespace zem
