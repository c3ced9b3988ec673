#include "qt_prompter.h"
#include <QApplication>
#include <QFileDialog>
#include <QMessageBox>
#include <QPushButton>

namespace zem {

QString boxText(const QString &text) {
    QString t = text;
    t.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    t.replace(u'\r', u'\n');
    return t;
}

static QWidget *owner(QWidget *p) {
    return p ? p : QApplication::activeWindow();
}

void QtPrompter::message(BoxKind kind, const QString &text) {
    QMessageBox box(owner(parent_));
    box.setWindowTitle(QApplication::applicationDisplayName());
    box.setText(boxText(text));
    switch (kind) {
    case BoxKind::Error:
        box.setIcon(QMessageBox::Critical);
        box.setWindowTitle(QStringLiteral("Erro"));
        break;
    case BoxKind::Information:
        box.setIcon(QMessageBox::Information);
        box.setWindowTitle(QStringLiteral("Informação"));
        break;
    case BoxKind::Warning:
        box.setIcon(QMessageBox::Warning);
        box.setWindowTitle(QStringLiteral("Aviso"));
        break;
    case BoxKind::Plain:
        box.setIcon(QMessageBox::NoIcon);
        break;
    }
    box.setStandardButtons(QMessageBox::Ok);
    box.exec();
}

bool QtPrompter::confirm(const QString &text) {
    QMessageBox box(owner(parent_));
    box.setWindowTitle(QStringLiteral("Confirmação"));
    box.setIcon(QMessageBox::Question);
    box.setText(boxText(text));
    box.setStandardButtons(QMessageBox::Yes | QMessageBox::No);
    box.button(QMessageBox::Yes)->setText(QStringLiteral("&Sim"));
    box.button(QMessageBox::No)->setText(QStringLiteral("&Não"));
    box.setDefaultButton(QMessageBox::No);
    return box.exec() == QMessageBox::Yes;
}

QString QtPrompter::openFile(const QString &caption, const QString &folder, const QString &filter) {
    return QFileDialog::getOpenFileName(owner(parent_), caption, folder, filter);
}

QString QtPrompter::saveFile(const QString &caption, const QString &folder, const QString &filter) {
    return QFileDialog::getSaveFileName(owner(parent_), caption, folder, filter);
}

QString QtPrompter::chooseFolder(const QString &caption, const QString &folder) {
    return QFileDialog::getExistingDirectory(owner(parent_), caption, folder);
}

} // namespace zem
