#include "qt_prompter.h"
#include <QApplication>
#include <QFileDialog>
#include <QFileInfo>
#include <QMessageBox>
#include <QPushButton>
#include <QRegularExpression>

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

QString qtFileFilter(const QString &filter) {
    if (!filter.contains(u'|'))
        return filter;
    // "Description|*.EXT;*.OTHER|..." pairs: Qt wants "Description (*.EXT *.OTHER)".
    const QStringList parts = filter.split(u'|');
    QStringList out;
    for (int i = 0; i + 1 < parts.size(); i += 2) {
        const QString patterns = parts.at(i + 1).split(u';', Qt::SkipEmptyParts).join(u' ');
        const QString description = parts.at(i).trimmed();
        out << (description.endsWith(QStringLiteral("(") + patterns + QStringLiteral(")"))
                    ? description
                    : description + QStringLiteral(" (") + patterns + QStringLiteral(")"));
    }
    return out.join(QStringLiteral(";;"));
}

namespace {

// A file dialog opened in folder, which may end with the file name to
// propose; a single "*.EXT" pattern is the extension added to a name typed
// without one.
QString runFileDialog(QWidget *parent, const QString &caption, const QString &folder,
                      const QString &filter, QFileDialog::AcceptMode mode) {
    QFileDialog dialog(parent, caption);
    dialog.setAcceptMode(mode);
    dialog.setFileMode(mode == QFileDialog::AcceptOpen ? QFileDialog::ExistingFile
                                                       : QFileDialog::AnyFile);
    const QString qtFilter = qtFileFilter(filter);
    dialog.setNameFilter(qtFilter);
    const int star = int(qtFilter.indexOf(QStringLiteral("*.")));
    if (star >= 0) {
        const QString ext =
            qtFilter.mid(star + 2).section(QRegularExpression(QStringLiteral("[ );]")), 0, 0);
        if (!ext.isEmpty() && !ext.contains(u'*'))
            dialog.setDefaultSuffix(ext);
    }
    const QFileInfo where(folder);
    if (where.isDir() || folder.isEmpty()) {
        dialog.setDirectory(folder);
    } else {
        dialog.setDirectory(where.absolutePath());
        dialog.selectFile(where.fileName());
    }
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return {};
    return dialog.selectedFiles().first();
}

} // namespace

QString QtPrompter::openFile(const QString &caption, const QString &folder, const QString &filter) {
    return runFileDialog(owner(parent_), caption, folder, filter, QFileDialog::AcceptOpen);
}

QString QtPrompter::saveFile(const QString &caption, const QString &folder, const QString &filter) {
    return runFileDialog(owner(parent_), caption, folder, filter, QFileDialog::AcceptSave);
}

QString QtPrompter::chooseFolder(const QString &caption, const QString &folder) {
    return QFileDialog::getExistingDirectory(owner(parent_), caption, folder);
}

} // namespace zem
