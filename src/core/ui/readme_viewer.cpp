/*
 * Builds the readme dialog: a caption, a read-only fixed-pitch text area without wrapping, and an
 * exit button that closes the dialog by accepting it. The constructor then fills the area from
 * ZEM_LEIAME.txt in the given folder. A missing or unreadable file is reported through the
 * prompter, and the dialog still opens, empty or partly filled. text() returns whatever was
 * loaded.
 */
#include "readme_viewer.h"
#include "core/prompter.h"
#include <QFile>
#include <QFontDatabase>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace zem {

TFRM_LEIAME::TFRM_LEIAME(const QString &folder, Prompter &prompter, QWidget *parent)
    : QDialog(parent) {
    setObjectName(QStringLiteral("FRM_LEIAME"));
    setWindowTitle(QStringLiteral("ZEM_LEIAME"));
    resize(720, 520);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(new QLabel(QStringLiteral("Arquivo ZEM_LEIAME.txt"), this));
    text_ = new QPlainTextEdit(this);
    text_->setObjectName(QStringLiteral("Memo1"));
    text_->setReadOnly(true);
    text_->setLineWrapMode(QPlainTextEdit::NoWrap);
    QFont mono(QStringLiteral("Courier New"));
    mono.setStyleHint(QFont::TypeWriter);
    text_->setFont(mono);
    layout->addWidget(text_);
    auto *exit = new QPushButton(QStringLiteral("&Sair"), this);
    exit->setObjectName(QStringLiteral("Sair_BitBtn"));
    connect(exit, &QPushButton::clicked, this, &QDialog::accept);
    layout->addWidget(exit, 0, Qt::AlignRight);

    // The folder is joined without a separator, so it must end with one: "C:/zem/" gives
    // "C:/zem/ZEM_LEIAME.txt", but "C:/zem" would give "C:/zemZEM_LEIAME.txt".
    const QString path = folder + QStringLiteral("ZEM_LEIAME.txt");
    QFile file(path);
    if (!file.exists()) {
        prompter.plain(QStringLiteral("Arquivo ") + path + QStringLiteral(" não encontrado"));
        return;
    }
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text)) {
        prompter.plain(QStringLiteral("Erro na abertura/leitura do LEIA-ME"));
        return;
    }
    // Line ends are chopped because appendPlainText starts a new paragraph itself. An empty read
    // while the file reports an error ends the loop after one message, keeping the lines already
    // shown.
    while (!file.atEnd()) {
        QByteArray line = file.readLine();
        if (line.isEmpty() && file.error() != QFileDevice::NoError) {
            prompter.plain(QStringLiteral("Erro na abertura/leitura do LEIA-ME"));
            break;
        }
        while (line.endsWith('\n') || line.endsWith('\r'))
            line.chop(1);
        text_->appendPlainText(QString::fromUtf8(line));
    }
}

QString TFRM_LEIAME::text() const {
    return text_->toPlainText();
}

} // namespace zem
