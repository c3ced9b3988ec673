#pragma once
#include "core/prompter.h"

class QWidget;

namespace zem {

// The desktop program's prompter: real message boxes and file dialogs.
class QtPrompter : public Prompter {
  public:
    explicit QtPrompter(QWidget *parent = nullptr) : parent_(parent) {}
    void setParent(QWidget *p) { parent_ = p; }
    void message(BoxKind kind, const QString &text) override;
    bool confirm(const QString &text) override;
    QString openFile(const QString &caption, const QString &folder, const QString &filter) override;
    QString saveFile(const QString &caption, const QString &folder, const QString &filter) override;
    QString chooseFolder(const QString &caption, const QString &folder) override;

  private:
    QWidget *parent_;
};

// Box texts use "\r" for a line break inside the box.
QString boxText(const QString &text);

// A filter in "Description|*.EXT" pairs written the toolkit's way
// ("Description (*.EXT)"); a filter already so written is kept.
QString qtFileFilter(const QString &filter);

} // namespace zem
