/*
 * Builds the fixed about dialog: a bold title three points larger than the default font, a label
 * with the given version, three fixed lines of text and an OK button that accepts.
 */
#include "about_box.h"
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace zem {

TF_CeAbout::TF_CeAbout(const QString &version, QWidget *parent) : QDialog(parent) {
    setObjectName(QStringLiteral("F_CeAbout"));
    setWindowTitle(QStringLiteral("Sobre o Sistema"));
    auto *layout = new QVBoxLayout(this);
    auto *title = new QLabel(QStringLiteral("ZEMREG - Registro da Produção Ambulatorial"), this);
    QFont f = title->font();
    f.setBold(true);
    f.setPointSize(f.pointSize() + 3);
    title->setFont(f);
    layout->addWidget(title);
    auto *versionLabel = new QLabel(QStringLiteral("Versão: ") + version, this);
    versionLabel->setObjectName(QStringLiteral("Versao_Label"));
    layout->addWidget(versionLabel);
    // The literals contain accented characters, so each one is decoded as UTF-8.
    for (const char *line : {"Sistema de registro da produção ambulatorial do KEP",
                             "Boletins de produção consolidados (ZEM-C) e individualizados (ZEM-I)",
                             "Suporte: equipe de informática da secretaria de saúde responsável"})
        layout->addWidget(new QLabel(QString::fromUtf8(line), this));
    auto *ok = new QPushButton(QStringLiteral("&OK"), this);
    ok->setObjectName(QStringLiteral("OKButton"));
    // As the default button, OK is pressed by Enter, which closes the box.
    ok->setDefault(true);
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);
    layout->addWidget(ok, 0, Qt::AlignRight);
}

} // namespace zem
