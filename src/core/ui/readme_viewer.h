#pragma once
#include <QDialog>

class QPlainTextEdit;

namespace zem {

class Prompter;

// The readme viewer TFRM_LEIAME: ZEM_LEIAME.txt of the shipped files' folder,
// read line by line into a fixed-pitch text area.
class TFRM_LEIAME : public QDialog {
  public:
    TFRM_LEIAME(const QString &folder, Prompter &prompter, QWidget *parent = nullptr);
    QString text() const;

  private:
    QPlainTextEdit *text_;
};

} // namespace zem
