#pragma once
#include <QLineEdit>

namespace zem {

// A line edit that turns letters to upper case as they are typed and keeps
// the cursor where it was.
class UpperCaseEdit : public QLineEdit {
  public:
    explicit UpperCaseEdit(int maxLength, QWidget *parent = nullptr);
};

} // namespace zem
