/*
 * A dialog for the installation's local data: the responsible body's name, acronym, CNPJ and
 * state, whether the body is municipal or state, and the destination secretariat. activate fills
 * the fields from readLocalData. Button2Click builds a LocalData from the fields, passes it to
 * saveLocalData and closes with accept. Enter moves through the fields through keyPressEvent, in
 * the tab order the constructor sets.
 */
#include "local_data_screen.h"
#include "admin/local_data.h"
#include "admin_widgets.h"
#include "core/prompter.h"
#include "core/ui/enter_moves_on.h"
#include "core/ui/field_helpers.h"
#include <QApplication>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

namespace zem {

TFDados_Locais::TFDados_Locais(Session &session, Prompter &prompter, QWidget *parent)
    : QDialog(parent), session_(session), prompter_(prompter) {
    setObjectName(QStringLiteral("FDados_Locais"));
    setWindowTitle(QStringLiteral("Instalação - Dados Locais"));
    systemMenuAndMinimiseOnly(this);
    setModal(true);

    name_ = namedEdit(QStringLiteral("Nome_Edit"), 30, this);
    acronym_ = namedEdit(QStringLiteral("Sigla_Edit"), 6, this);
    cnpj_ = namedEdit(QStringLiteral("CNPJ_Edit"), 14, this);
    cnpj_->setValidator(new DigitsValidator(cnpj_));
    uf_ = new QListWidget(this);
    uf_->setObjectName(QStringLiteral("UF_ListBox"));
    // Each item starts with a two-letter state code and a comma. activate matches on that prefix,
    // and Button2Click takes the first two characters.
    uf_->addItems(stateItems());
    uf_->setMinimumWidth(uf_->sizeHintForColumn(0) + 40);
    // Tall enough to show eight rows, plus a few pixels for the frame.
    uf_->setMinimumHeight(uf_->sizeHintForRow(0) * 8 + 4);
    secretariat_ = namedEdit(QStringLiteral("NMSecretaria_Edit"), 40, this);
    municipal_ = new QRadioButton(QStringLiteral("Municipal"), this);
    municipal_->setObjectName(QStringLiteral("Munic_RadioButton"));
    state_ = new QRadioButton(QStringLiteral("Estadual"), this);
    state_->setObjectName(QStringLiteral("Estadual_RadioButton"));
    // This is only the starting state. activate checks one of the two buttons from the stored
    // data.
    municipal_->setChecked(true);
    save_ = namedButton(QStringLiteral("Button2"), QStringLiteral("Grava"), this);
    exit_ = namedButton(QStringLiteral("Button1"), QStringLiteral("Saida"), this);

    auto *body = new QGroupBox(QStringLiteral("Orgão Responsável pela Informação"), this);
    auto *bodyGrid = new QGridLayout(body);
    bodyGrid->addWidget(new QLabel(QStringLiteral("Nome"), body), 0, 0);
    bodyGrid->addWidget(name_, 0, 1);
    bodyGrid->addWidget(new QLabel(QStringLiteral("Sigla"), body), 1, 0);
    bodyGrid->addWidget(acronym_, 1, 1, Qt::AlignLeft);
    bodyGrid->addWidget(new QLabel(QStringLiteral("CNPJ"), body), 2, 0);
    bodyGrid->addWidget(cnpj_, 2, 1, Qt::AlignLeft);
    bodyGrid->addWidget(new QLabel(QStringLiteral("Estado"), body), 3, 0, Qt::AlignTop);
    bodyGrid->addWidget(uf_, 3, 1, Qt::AlignLeft);

    auto *kind = new QGroupBox(QStringLiteral("Orgão"), this);
    auto *kindRow = new QHBoxLayout(kind);
    kindRow->addWidget(municipal_);
    kindRow->addWidget(state_);
    kindRow->addStretch();

    auto *destination =
        new QGroupBox(QStringLiteral("Secretária de saúde de destino do(s) Z.E.M.(s)"), this);
    auto *destRow = new QHBoxLayout(destination);
    destRow->addWidget(new QLabel(QStringLiteral("Nome"), destination));
    destRow->addWidget(secretariat_);

    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(save_);
    buttons->addWidget(exit_);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(body);
    layout->addWidget(kind);
    layout->addWidget(destination);
    layout->addLayout(buttons);

    // The order Enter follows: the fields top to bottom, then the buttons.
    setTabOrder(name_, acronym_);
    setTabOrder(acronym_, cnpj_);
    setTabOrder(cnpj_, uf_);
    setTabOrder(uf_, municipal_);
    setTabOrder(municipal_, secretariat_);
    setTabOrder(secretariat_, save_);
    setTabOrder(save_, exit_);

    // Nothing is read from the database until every widget exists.
    connect(save_, &QPushButton::clicked, this, &TFDados_Locais::Button2Click);
    connect(exit_, &QPushButton::clicked, this, &QDialog::reject);
    activate();
    centreOnParent(this);
}

void TFDados_Locais::activate() {
    const LocalData d = readLocalData(session_);
    name_->setText(d.name.trimmed());
    acronym_->setText(d.acronym.trimmed());
    cnpj_->setText(d.cnpj.trimmed());
    secretariat_->setText(d.destinationSecretariat.trimmed());
    (d.municipal ? municipal_ : state_)->setChecked(true);
    int row = -1;
    // Example: uf "SP" selects the item that begins "SP,". An empty uf skips the loop, and if
    // several items match, the last one wins.
    for (int i = 0; i < stateItems().size() && !d.uf.isEmpty(); ++i)
        if (stateItems().at(i).startsWith(d.uf + u','))
            row = i;
    // Row -1 leaves no state selected, and Button2Click refuses to save in that case.
    uf_->setCurrentRow(row);
}

void TFDados_Locais::showEvent(QShowEvent *e) {
    QDialog::showEvent(e);
    name_->setFocus();
}

void TFDados_Locais::keyPressEvent(QKeyEvent *e) {
    // Keys that enterMovesOn does not consume go on to the dialog's own handling.
    if (!enterMovesOn(this, e))
        QDialog::keyPressEvent(e); // Esc closes the screen
}

void TFDados_Locais::Button2Click() {
    QListWidgetItem *state = uf_->currentItem();
    if (!state) {
        // Only a database without a control row opens with no state chosen.
        prompter_.info(QStringLiteral("Por Favor, selecione o Estado"));
        uf_->setFocus();
        return;
    }
    LocalData d;
    // The texts are passed as typed, without the trimming that activate applies when it reads
    // them.
    d.name = name_->text();
    d.acronym = acronym_->text();
    d.cnpj = cnpj_->text();
    d.destinationSecretariat = secretariat_->text();
    d.municipal = municipal_->isChecked();
    // The state code is the two characters before the item's comma.
    d.uf = state->text().left(2);
    saveLocalData(session_, d);
    // The screen closes only after saveLocalData has returned.
    accept();
}

void openLocalData(Session &session, Prompter &prompter, QWidget *parent) {
    TFDados_Locais screen(session, prompter, parent);
    screen.exec();
}

} // namespace zem
