/*
 * A dialog for choosing a new competence as a month and a year. activate fills both fields from
 * readCompetenceChoice. Grava passes the year text and the month number (1 to 12) to
 * changeCompetence and shows the result through the prompter. Unless the year is reported at
 * fault, saving is then disabled, so the only step left is to leave with Saida.
 */
#include "competence_screen.h"
#include "admin/competence_change.h"
#include "admin_widgets.h"
#include "core/prompter.h"
#include "core/ui/enter_moves_on.h"
#include "core/ui/field_helpers.h"
#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace zem {

namespace {
// Index i is month i + 1. activate and Grava_BitBtnClick both convert with this rule, so the list
// must stay in calendar order.
const char *const kMonths[] = {"Janeiro",  "Fevereiro", "Março",    "Abril",
                               "Maio",     "Junho",     "Julho",    "Agosto",
                               "Setembro", "Outubro",   "Novembro", "Dezembro"};
}

TFALT_CMP::TFALT_CMP(Session &session, Prompter &prompter, QWidget *parent)
    : QDialog(parent), session_(session), prompter_(prompter) {
    setObjectName(QStringLiteral("FALT_CMP"));
    setWindowTitle(QStringLiteral("Altera Competência"));
    systemMenuAndMinimiseOnly(this);
    setModal(true);

    auto *title = namedLabel(QStringLiteral("Label1"), QStringLiteral("Nova Competência"), this);
    QFont bold = title->font();
    bold.setBold(true);
    bold.setPointSizeF(bold.pointSizeF() * 1.3);
    title->setFont(bold);
    title->setAlignment(Qt::AlignCenter);

    month_ = new QComboBox(this);
    month_->setObjectName(QStringLiteral("Mes_ComboBox"));
    for (const char *m : kMonths)
        month_->addItem(QString::fromUtf8(m));
    month_->setCurrentIndex(0);

    year_ = namedEdit(QStringLiteral("Ano_Edit"), 4, this);
    year_->setValidator(new DigitsValidator(year_));
    // A placeholder that activate replaces with the stored year.
    year_->setText(QStringLiteral("2005"));

    save_ = namedButton(QStringLiteral("Grava_BitBtn"), QStringLiteral("&Grava"), this);
    exit_ = namedButton(QStringLiteral("Saida_BitBtn"), QStringLiteral("&Saida"), this);

    auto *fields = new QGridLayout;
    fields->addWidget(namedLabel(QStringLiteral("Label2"), QStringLiteral("Mês"), this), 0, 0);
    fields->addWidget(month_, 0, 1);
    fields->addWidget(namedLabel(QStringLiteral("Label3"), QStringLiteral("Ano"), this), 1, 0);
    fields->addWidget(year_, 1, 1, Qt::AlignLeft);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(save_);
    buttons->addWidget(exit_);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(title);
    layout->addLayout(fields);
    layout->addSpacing(8);
    layout->addLayout(buttons);
    setMinimumWidth(300);

    // Connected before activate runs, so the month that activate selects also sets the button.
    // Saving is possible only while a month is selected.
    connect(month_, &QComboBox::currentIndexChanged, this,
            [this](int index) { save_->setEnabled(index >= 0); });
    connect(save_, &QPushButton::clicked, this, &TFALT_CMP::Grava_BitBtnClick);
    connect(exit_, &QPushButton::clicked, this, &QDialog::reject);
    enterPressesButtons(this);
    activate();
    centreOnDesktop(this);
}

void TFALT_CMP::showEvent(QShowEvent *e) {
    QDialog::showEvent(e);
    // The focus goes to the month every time the screen is shown.
    month_->setFocus();
}

void TFALT_CMP::activate() {
    const CompetenceChoice choice = readCompetenceChoice(session_);
    year_->setText(choice.year);
    // Month 1 selects "Janeiro". A stored month outside 1 to 12 has no row in the list.
    month_->setCurrentIndex(choice.month - 1);
}

void TFALT_CMP::Grava_BitBtnClick() {
    const CompetenceChangeResult r =
        changeCompetence(session_, year_->text(), month_->currentIndex() + 1);
    prompter_.tell(r);
    // The year was rejected: the focus returns to it for correction, and saving stays enabled.
    if (r.yearAtFault) {
        year_->setFocus();
    } else {
        // Changed, or production stored: leaving with "&Saida" is all
        // there is left to do.
        save_->setEnabled(false);
        exit_->setFocus();
    }
}

void openCompetenceChange(Session &session, Prompter &prompter, QWidget *parent) {
    TFALT_CMP screen(session, prompter, parent);
    screen.exec();
}

} // namespace zem
