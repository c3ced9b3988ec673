#pragma once
#include <QDialog>

namespace zem {

// The about box TF_CeAbout.
class TF_CeAbout : public QDialog {
  public:
    explicit TF_CeAbout(const QString &version, QWidget *parent = nullptr);
};

} // namespace zem
