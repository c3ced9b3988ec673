/*
 * Runs the modal dialog that edits the manager profile: a managing-body type picked from radio
 * buttons, an establishment code shown for one type only, the name, a municipality code with its
 * looked-up name, and whether the establishment registry is reached online or through imported
 * files, with the registry's path. The constructor lays out and wires the widgets, then load()
 * fills them from readManagerProfile. typed() collects the fields into a ManagerProfile, which
 * BitBtn1Click checks with checkManagerProfile and then saves with saveManagerProfile. Field
 * checks on leaving a field run from the application-wide focus signal, and focus moves go through
 * focus_.
 */
#include "manager_profile_screen.h"
#include "admin/manager_profile.h"
#include "admin_widgets.h"
#include "core/prompter.h"
#include "core/ui/enter_moves_on.h"
#include "core/ui/upper_case_edit.h"
#include "platform/fb/db_error.h"
#include "reference/table_lookups.h"
#include "reference/ui/lookup_dialog.h"
#include "rules/text_helpers.h"
#include <QApplication>
#include <QButtonGroup>
#include <QDir>
#include <QFileInfo>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QStyle>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

namespace zem {

namespace {

// The widest path the registry edit accepts; Procura_sestb_ButtonClick refuses longer chosen paths
// rather than cutting them.
const int kPathWidth = 40; // CTR_DIR_NHI

// Sizes the edit to hold maxLength characters: wide 'W' glyphs for short codes (8 or fewer) and
// 'N' for longer text, plus 16 pixels of margin. For example, the 7-character establishment code
// is measured as "WWWWWWW".
QLineEdit *upperEdit(const QString &name, int maxLength, QWidget *parent) {
    auto *e = new UpperCaseEdit(maxLength, parent);
    e->setObjectName(name);
    const QFontMetrics fm(e->font());
    e->setMinimumWidth(fm.horizontalAdvance(QString(maxLength, maxLength <= 8 ? u'W' : u'N')) + 16);
    return e;
}

QToolButton *toolButton(const QString &name, const QString &hint, QWidget *parent) {
    auto *b = new QToolButton(parent);
    b->setObjectName(name);
    b->setToolTip(hint);
    return b;
}

} // namespace

// Builds the widgets before anything is read from the database, so load() can return early and
// still leave a complete form with the defaults set here.
TF_Cad_Gestor::TF_Cad_Gestor(Session &session, Prompter &prompter, QWidget *parent)
    : QDialog(parent), session_(session), prompter_(prompter) {
    setObjectName(QStringLiteral("F_Cad_Gestor"));
    setWindowTitle(QStringLiteral("Cadastro do Gestor"));
    setModal(true);

    auto *typeBox = new QGroupBox(QStringLiteral("Escolha o Tipo de Gestor"), this);
    typeBox->setObjectName(QStringLiteral("RadioGroup1"));
    auto *typeGrid = new QGridLayout(typeBox);
    types_ = new QButtonGroup(this);
    const QStringList &items = managerTypeItems();
    // Splits the types into two columns filled top to bottom, the first column getting the extra
    // one. For example, 5 items give perColumn 3: indices 0–2 go in rows 0–2 of column 0, and 3–4
    // go in rows 0–1 of column 1.
    const int perColumn = int((items.size() + 1) / 2);
    for (int i = 0; i < items.size(); ++i) {
        auto *r = new QRadioButton(items.at(i), typeBox);
        r->setObjectName(QStringLiteral("RadioGroup1_%1").arg(i));
        // The button id equals the item's index, so checkedId(), managerTypeIndex and
        // managerTypeLetter all use the same numbering.
        types_->addButton(r, i);
        typeGrid->addWidget(r, i % perColumn, i / perColumn);
    }
    typeName_ = namedLabel(QStringLiteral("Label2"), QStringLiteral("Tipo de Gestor"), this);
    QFont bold = typeName_->font();
    bold.setBold(true);
    typeName_->setFont(bold);

    establishment_ = upperEdit(QStringLiteral("LabeledEdit3"), 7, this);
    establishmentLabel_ = new QLabel(QStringLiteral("Código ESTB : "), this);
    name_ = upperEdit(QStringLiteral("LabeledEdit1"), 40, this);
    municipality_ = upperEdit(QStringLiteral("LabeledEdit2"), 6, this);
    municipalityName_ = namedEdit(QStringLiteral("Edit1"), 40, this);
    // Filled only from the municipality lookup; without focus, Tab passes over it.
    municipalityName_->setReadOnly(true);
    municipalityName_->setFocusPolicy(Qt::NoFocus);
    findMunicipality_ = toolButton(QStringLiteral("Procura_MN_SpeedButton"),
                                   QStringLiteral("Procura Município"), this);
    findMunicipality_->setIcon(style()->standardIcon(QStyle::SP_FileDialogContentsView));

    online_ = new QRadioButton(QStringLiteral("Acessa banco SESTB Local ON-LINE"), this);
    online_->setObjectName(QStringLiteral("SESTB_online_RadioButton"));
    offline_ = new QRadioButton(QStringLiteral("Importa Arquivos TXT´s do SESTB"), this);
    offline_->setObjectName(QStringLiteral("SESTB_offline_RadioButton"));
    // The default when load() finds no profile or fails to read one.
    offline_->setChecked(true);
    // The registry's path is a file name of this system: typed as it is,
    // since names differ by case here.
    path_ = namedEdit(QStringLiteral("ESTB_path_LabeledEdit"), kPathWidth, this);
    findPath_ = toolButton(QStringLiteral("Procura_sestb_Button"),
                           QStringLiteral("Procura arquivo SESTB.GDB"), this);
    findPath_->setText(QStringLiteral("..."));

    ok_ = namedButton(QStringLiteral("BitBtn1"), QStringLiteral("&OK"), this, true);
    cancel_ = namedButton(QStringLiteral("BitBtn2"), QStringLiteral("Cancelar"), this);

    auto *fields = new QGridLayout;
    fields->addWidget(establishmentLabel_, 0, 0);
    fields->addWidget(establishment_, 0, 1, Qt::AlignLeft);
    fields->addWidget(new QLabel(QStringLiteral("Nome: "), this), 1, 0);
    fields->addWidget(name_, 1, 1, 1, 2);
    fields->addWidget(new QLabel(QStringLiteral("Município: "), this), 2, 0);
    auto *municipalityRow = new QHBoxLayout;
    municipalityRow->addWidget(municipality_);
    municipalityRow->addWidget(findMunicipality_);
    municipalityRow->addWidget(municipalityName_, 1);
    fields->addLayout(municipalityRow, 2, 1, 1, 2);

    auto *registry = new QGroupBox(this);
    auto *registryGrid = new QGridLayout(registry);
    registryGrid->addWidget(online_, 0, 0, 1, 3);
    registryGrid->addWidget(offline_, 1, 0, 1, 3);
    registryGrid->addWidget(new QLabel(QStringLiteral("Arquivo ESTB.gdb :"), registry), 2, 0);
    registryGrid->addWidget(path_, 2, 1);
    registryGrid->addWidget(findPath_, 2, 2);
    auto *note = new QLabel(QStringLiteral("pasta onde se encontra o arquivo"), registry);
    QFont small = note->font();
    small.setItalic(true);
    note->setFont(small);
    registryGrid->addWidget(note, 3, 1);

    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(ok_);
    buttons->addWidget(cancel_);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(typeBox);
    layout->addWidget(typeName_);
    layout->addLayout(fields);
    layout->addWidget(registry);
    layout->addLayout(buttons);

    // By default opens the CADMUN lookup on the session; the result is the chosen code, or empty
    // when the lookup is cancelled.
    findMunicipality = [this] { return Mostra_Consulta(QStringLiteral("CADMUN"), session_, this); };
    // Queues closing every window on a zero timer and asks the event loop to return 1.
    endProgram = [] {
        QTimer::singleShot(0, qApp, &QApplication::closeAllWindows);
        QCoreApplication::exit(1);
    };
    connect(types_, &QButtonGroup::idClicked, this, &TF_Cad_Gestor::chooseType);
    connect(findMunicipality_, &QToolButton::clicked, this,
            &TF_Cad_Gestor::Procura_MN_SpeedButtonClick);
    connect(findPath_, &QToolButton::clicked, this, &TF_Cad_Gestor::Procura_sestb_ButtonClick);
    connect(ok_, &QPushButton::clicked, this, &TF_Cad_Gestor::BitBtn1Click);
    connect(cancel_, &QPushButton::clicked, this, &QDialog::reject);
    // Field checks hang on the application's focus signal rather than on each edit; the destructor
    // removes this connection.
    connect(qApp, &QApplication::focusChanged, this, &TF_Cad_Gestor::focusChanged);
    // Enter on "Cancelar" cancels rather than pressing the default "OK".
    enterPressesButtons(this);

    // Sets the caption and the establishment fields' visibility for "no type checked" before
    // load() may check one.
    chooseType(-1);
    load();
    centreOnDesktop(this);
}

// When readManagerProfile returns false, the form keeps the constructor's defaults: no type
// checked and offline registry access.
void TF_Cad_Gestor::load() {
    ManagerProfile p;
    try {
        if (!readManagerProfile(session_, &p))
            return;
    } catch (const Error &e) {
        // An older database without the registry columns: empty fields.
        prompter_.error(e.text());
        return;
    }
    // A negative index leaves every type button unchecked, but chooseType still runs so the
    // caption and establishment fields follow the stored type.
    const int type = managerTypeIndex(p.type);
    if (type >= 0)
        types_->button(type)->setChecked(true);
    chooseType(type);
    establishment_->setText(p.establishment);
    name_->setText(p.name);
    municipality_->setText(p.municipality);
    // The municipality name is not part of the profile; it is looked up again from the code on
    // every load.
    municipalityName_->setText(Nome_Municipio(session_, p.municipality));
    (p.online ? online_ : offline_)->setChecked(true);
    path_->setText(p.registryPath);
}

// Opens with the cursor in the name field, after the base class has shown the dialog.
void TF_Cad_Gestor::showEvent(QShowEvent *e) {
    QDialog::showEvent(e);
    name_->setFocus();
}

// Index -1 shows the generic caption; any other index must be valid for managerTypeNames(). The
// establishment code and its label are visible only when the type's letter is "C".
void TF_Cad_Gestor::chooseType(int index) {
    typeName_->setText(index >= 0 ? managerTypeNames().at(index)
                                  : QStringLiteral("Tipo de Gestor"));
    const bool establishment = managerTypeLetter(index) == QStringLiteral("C");
    establishment_->setVisible(establishment);
    establishmentLabel_->setVisible(establishment);
}

// checkedId() is -1 when no type is checked, so the letter then comes from managerTypeLetter(-1).
// The establishment text is read even while its field is hidden.
ManagerProfile TF_Cad_Gestor::typed() const {
    ManagerProfile p;
    p.type = managerTypeLetter(types_->checkedId());
    p.establishment = establishment_->text();
    p.name = name_->text();
    p.municipality = municipality_->text();
    p.online = online_->isChecked();
    p.registryPath = path_->text();
    return p;
}

TF_Cad_Gestor::~TF_Cad_Gestor() {
    // The dialog's own destructor hides it, which moves the focus: the
    // slot must not be called on a screen whose members are already gone.
    disconnect(qApp, &QApplication::focusChanged, this, nullptr);
}

// While focus_.busy() holds, focus moves are ignored, so a field check does not run again because
// of the focus moves it or another check causes.
void TF_Cad_Gestor::focusChanged(QWidget *old, QWidget *now) {
    // Only moves between the screen's own fields count as leaving one; going
    // to "Cancelar" does not judge the field left.
    if (focus_.busy() || !isMoveWithin(this, old, now) || now == cancel_)
        return;
    if (old == name_)
        leaveName();
    else if (old == municipality_)
        leaveMunicipality();
}

// Leaving the name field replaces the typed text with its accent-free form, so what is saved is
// the converted text.
void TF_Cad_Gestor::leaveName() {
    name_->setText(Retira_Acentos(name_->text()));
}

// Returns true only when the code names a known municipality; a blank or unknown code clears the
// shown name to a single space.
bool TF_Cad_Gestor::leaveMunicipality() {
    // An empty code is left for "OK" to refuse with its own message.
    if (municipality_->text().isEmpty()) {
        municipalityName_->setText(QStringLiteral(" "));
        return false;
    }
    const QString n = Nome_Municipio(session_, municipality_->text());
    // "Não Encontrado" is the text Nome_Municipio gives for an unknown code; it is never shown as
    // a name.
    if (n != QStringLiteral("Não Encontrado")) {
        municipalityName_->setText(n);
        return true;
    }
    municipalityName_->setText(QStringLiteral(" "));
    prompter_.info(QStringLiteral("Por Favor, Digite um Municipio válido"));
    // Queues the cursor's return to the code field, so the user cannot move on from an unknown
    // code.
    focus_.later(municipality_);
    return false;
}

// An unset hook counts as a cancel. A cancel writes the empty code into the field, clearing any
// earlier one, and puts the cursor back in the field.
void TF_Cad_Gestor::Procura_MN_SpeedButtonClick() {
    const QString code = findMunicipality ? findMunicipality() : QString();
    municipality_->setText(code);
    if (code.isEmpty()) {
        municipalityName_->setText(QStringLiteral(" "));
        focus_.now(municipality_);
    } else {
        municipalityName_->setText(Nome_Municipio(session_, code));
    }
}

// The file dialog starts in the folder of the current path. It falls back to the home folder when
// the field is empty or that folder no longer exists.
void TF_Cad_Gestor::Procura_sestb_ButtonClick() {
    QString folder = QFileInfo(path_->text()).absolutePath();
    if (path_->text().isEmpty() || !QFileInfo::exists(folder))
        folder = QDir::homePath();
    const QString file = prompter_.openFile(QStringLiteral("Procura arquivo SESTB.GDB"),
                                            folder + QStringLiteral("/ESTB.GDB"),
                                            QStringLiteral("ESTB.GDB (*.GDB)|*.GDB"));
    if (file.isEmpty())
        return;
    const QString full = QFileInfo(file).absoluteFilePath();
    // For example, a chosen path of 45 characters shows the message and leaves the field
    // unchanged.
    if (full.size() > kPathWidth) {
        // Cut to the column's width it would name another file.
        prompter_.info(QStringLiteral("O caminho do arquivo ESTB.GDB tem mais de %1 caracteres: "
                                      "coloque o arquivo numa pasta de nome mais curto.")
                           .arg(kPathWidth));
        return;
    }
    path_->setText(full);
}

// The form checks are done before anything is written. A check failure names the problem and puts
// the cursor in the field at fault; a database failure ends the program.
void TF_Cad_Gestor::BitBtn1Click() {
    ManagerProfile p = typed();
    const ProfileCheck check = checkManagerProfile(p);
    if (check != ProfileCheck::Ok) {
        prompter_.info(profileCheckMessage(check));
        // The first type button receives focus for any check result not matched below.
        QWidget *field = types_->button(0);
        switch (check) {
        case ProfileCheck::NoEstablishment:
            field = establishment_;
            break;
        case ProfileCheck::NoName:
            field = name_;
            break;
        case ProfileCheck::NoMunicipality:
            field = municipality_;
            break;
        case ProfileCheck::NoRegistryPath:
            field = path_;
            break;
        default:
            break;
        }
        focus_.now(field);
        return;
    }
    try {
        saveManagerProfile(session_, p);
    } catch (const Error &) {
        prompter_.error(profileSaveFailedMessage());
        // The dialog is rejected before the program is ended, so the failed profile is not left on
        // screen.
        reject();
        if (endProgram)
            endProgram();
        return;
    }
    prompter_.info(profileSavedMessage());
    accept();
}

// A stack instance: exec() blocks until OK or Cancelar, and the destructor then drops the focus
// connection.
void openManagerProfile(Session &session, Prompter &prompter, QWidget *parent) {
    TF_Cad_Gestor screen(session, prompter, parent);
    screen.exec();
}

} // namespace zem
