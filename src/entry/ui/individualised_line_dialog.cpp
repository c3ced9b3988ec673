/*
 * Builds and runs the modal dialog that edits one line of an individualised sheet: a patient block
 * and a procedure block, each field checked against reference data as the focus leaves it. The
 * dialog is filled by fill() before it is shown and read back through values(). Validation happens
 * in the onFocusChanged handler, which calls the leave method for the field being left; each leave
 * method may send the focus elsewhere or back. ok() runs the whole-line check, stores the patient
 * and sets the close mark that edit() reads. The loading_ flag shared by fill, repeatPrevious,
 * leaveNhi and autoAdvance keeps text set by code from jumping the focus forward.
 */
#include "entry/ui/individualised_line_dialog.h"
#include "core/app_state.h"
#include "core/clock.h"
#include "core/prompter.h"
#include "core/session.h"
#include "core/ui/field_helpers.h"
#include "core/ui/upper_case_edit.h"
#include "entry/individualised_line_checks.h"
#include "entry/patient_register.h"
#include "entry/ui/entry_fields.h"
#include "platform/fb/db_error.h"
#include "reference/live_reference_data.h"
#include "reference/ui/search_dialog.h"
#include "rules/error_catalogue.h"
#include "rules/line_rules.h"
#include "rules/text_helpers.h"
#include "rules/validators.h"
#include <QApplication>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace zem {

namespace {

// Flag value meaning no error; every flag starts at it and each check compares against it.
const QString kZero = QStringLiteral("0");
// Status texts for Label7_: the initial one, the one shown while moving through the form, and the
// one offering "+" to repeat the previous patient.
const QString kStatusInitial = QStringLiteral(" F1-Pesquisa  / ESC - Cancela / Retorna");
const QString kStatusSearch = QStringLiteral(" F1-Pesquisar  / ESC - Cancela / Retorna");
const QString kStatusRepeat =
    QStringLiteral("+ Repete NHI anterior,  F1-Pesquisar  / ESC - Cancela / Retorna");
const QString kSearchHint = QStringLiteral("F1-Pesquisar");

// A text made only of spaces counts as blank; masked edits and padded stored values often hold
// such text.
bool isBlank(const QString &s) {
    return s.trimmed().isEmpty();
}

// Returns a copy of the font with a pixel size, leaving the widget's own font untouched until it
// is set back.
QFont pixelFont(const QFont &base, int pixels) {
    QFont f = base;
    f.setPixelSize(pixels);
    return f;
}

} // namespace

// The six flags start at "0" so that a dialog never filled still reads back as error-free.
TF_cad_Seq_ZEI::TF_cad_Seq_ZEI(Session &session, Prompter &prompter, const AppState &state,
                               QWidget *parent)
    : QDialog(parent), session_(session), prompter_(prompter), state_(state),
      ref_(std::make_unique<LiveReferenceData>(session)),
      focus_(std::make_unique<QueuedFocus>(this)), procedureFlag_(kZero), catenFlag_(kZero),
      quantityFlag_(kZero), generalFlag_(kZero), municipalityFlag_(kZero), cidFlag_(kZero) {
    setObjectName(QStringLiteral("F_cad_Seq_ZEI"));
    setWindowTitle(QStringLiteral("Cadastra Linha da Produção Individualizada"));
    setModal(true);
    // Default search opens the TFrm_Localizar dialog for the given kind; setSearch can replace
    // this before the dialog is used.
    search_ = [this](int kind) { return TFrm_Localizar::search(session_, kind, this); };
    buildForm();
    // Field exits are detected through the application-wide focus signal rather than per-widget
    // focus events, so one handler sees both the field left and the field entered.
    connect(qApp, &QApplication::focusChanged, this, &TF_cad_Seq_ZEI::onFocusChanged);
}

TF_cad_Seq_ZEI::~TF_cad_Seq_ZEI() {
    // The dialog's own destructor hides it, which moves the focus: the
    // slot must not be called on a screen whose members are already gone.
    disconnect(qApp, &QApplication::focusChanged, this, nullptr);
}

// ---- Form -----------------------------------------------------------------

QLineEdit *TF_cad_Seq_ZEI::makeEdit(const char *name, int maxLength, const QString &widest) {
    // The three edits named here get UpperCaseEdit; every other field is a plain QLineEdit.
    const QString n = QString::fromLatin1(name);
    const bool upper = n == QLatin1String("CID_Edit") || n == QLatin1String("NumAuto_Edit") ||
                       n == QLatin1String("Sexo_Edit");
    QLineEdit *e = upper ? new UpperCaseEdit(maxLength, this) : new QLineEdit(this);
    e->setObjectName(n);
    e->setMaxLength(maxLength);
    e->setFont(pixelFont(e->font(), 16));
    // Width is measured on a sample of the widest expected text, such as fifteen '8's for the NHI,
    // in the edit's own 16-pixel font.
    e->setFixedWidth(fittingWidth(e, widest));
    // The filter routes every key of the field through keyPress, which handles Enter, arrows, F1
    // and the per-field key rules.
    e->installEventFilter(this);
    // Each text change may move the focus on once the field is full; autoAdvance decides.
    connect(e, &QLineEdit::textChanged, this, [this, e] { autoAdvance(e); });
    return e;
}

QLineEdit *TF_cad_Seq_ZEI::makeDateEdit(const char *name) {
    QLineEdit *e = makeEdit(name, 10, QStringLiteral("88/88/8888"));
    // The '_' blank character of the mask is what dateText later turns into spaces.
    e->setInputMask(QStringLiteral("99/99/9999;_"));
    return e;
}

void TF_cad_Seq_ZEI::buildForm() {
    const QString digit = QStringLiteral("8");
    // Captions use blueLabel with a 16-pixel font.
    auto label = [this](const QString &text) {
        QLabel *l = blueLabel(text, this);
        l->setFont(pixelFont(l->font(), 16));
        return l;
    };
    // Description labels sit beside a code field and are at least thirty 'W's wide; they wrap, so
    // long reference texts grow in height.
    auto description = [this](const char *name) {
        auto *l = new QLabel(this);
        l->setObjectName(QString::fromLatin1(name));
        l->setFont(pixelFont(l->font(), 14));
        l->setMinimumWidth(QFontMetrics(l->font()).horizontalAdvance(QLatin1Char('W')) * 30);
        l->setWordWrap(true);
        return l;
    };

    NHI_Edit_ = makeEdit("NHI_Edit", 15, digit.repeated(15));
    makeDigitsOnly(NHI_Edit_);
    Nome_Edit_ = makeEdit("Nome_Edit", 30, QStringLiteral("W").repeated(30));
    DT_NASC_MaskEdit_ = makeDateEdit("DT_NASC_MaskEdit");
    Sexo_Edit_ = makeEdit("Sexo_Edit", 1, QStringLiteral("WW"));
    RacaCor_ComboBox_ = new QComboBox(this);
    RacaCor_ComboBox_->setObjectName(QStringLiteral("RacaCor_ComboBox"));
    RacaCor_ComboBox_->setEditable(true);
    RacaCor_ComboBox_->setInsertPolicy(QComboBox::NoInsert);
    RacaCor_ComboBox_->setFont(pixelFont(RacaCor_ComboBox_->font(), 16));
    RacaCor_ComboBox_->addItems(raceColourItems());
    // Starts on the last item of the list.
    RacaCor_ComboBox_->setCurrentIndex(raceColourItems().size() - 1); // "99 Sem informação"
    RacaCor_ComboBox_->setMinimumContentsLength(20);
    RacaCor_ComboBox_->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    RacaCor_ComboBox_->installEventFilter(this);
    // When the box is editable its keys reach the inner line edit, so both get the filter;
    // controlOf maps the inner edit back to the box.
    RacaCor_ComboBox_->lineEdit()->installEventFilter(this);
    Etnia_Edit_ = makeEdit("Etnia_Edit", 4, QStringLiteral("WWWW"));
    Etnia_Edit_->setToolTip(kSearchHint);
    // Ethnicity stays disabled until leaveRaceColour, fill or repeatPrevious enables it.
    Etnia_Edit_->setEnabled(false);
    Municipio_Edit_ = makeEdit("Municipio_Edit", 6, digit.repeated(6));
    makeDigitsOnly(Municipio_Edit_);
    Municipio_Edit_->setToolTip(kSearchHint);

    DT_ATEND_MaskEdit_ = makeDateEdit("DT_ATEND_MaskEdit");
    PA_Edit_ = makeEdit("PA_Edit", 10, digit.repeated(10));
    makeDigitsOnly(PA_Edit_);
    PA_Edit_->setToolTip(kSearchHint);
    QTD_Edit_ = makeEdit("QTD_Edit", 6, digit.repeated(6));
    makeDigitsOnly(QTD_Edit_);
    CID_Edit_ = makeEdit("CID_Edit", 4, QStringLiteral("WWWW"));
    CID_Edit_->setToolTip(kSearchHint);
    CATEN_Edit_ = makeEdit("CATEN_Edit", 2, digit.repeated(2));
    makeDigitsOnly(CATEN_Edit_);
    CATEN_Edit_->setToolTip(kSearchHint);
    NumAuto_Edit_ = makeEdit("NumAuto_Edit", 13, QStringLiteral("W").repeated(13));

    BitBtn1_ = new QPushButton(QStringLiteral("&OK"), this);
    BitBtn1_->setObjectName(QStringLiteral("BitBtn1"));
    BitBtn1_->setAutoDefault(false);
    BitBtn1_->installEventFilter(this);
    connect(BitBtn1_, &QPushButton::clicked, this, &TF_cad_Seq_ZEI::ok);

    Etniadesc_Label_ = description("Etniadesc_Label");
    MUNDSCR_Label_ = description("MUNDSCR_Label");
    PRDDESCR_Label_ = description("PRDDESCR_Label");
    CIDDSCR_Label_ = description("CIDDSCR_Label");
    CARATEN_DSCR_Label_ = description("CARATEN_DSCR_Label");

    Sequencia_Label_ = label(QStringLiteral("SEQUENCIA :"));
    Sequencia_Label_->setObjectName(QStringLiteral("Sequencia_Label"));
    CMP_Label_ = new QLabel(this);
    CMP_Label_->setObjectName(QStringLiteral("CMP_Label"));
    // Kept hidden: the label holds the competence text that the checks read through
    // CMP_Label_->text().
    CMP_Label_->setVisible(false);
    Label7_ = new QLabel(kStatusInitial, this);
    Label7_->setObjectName(QStringLiteral("Label7"));

    auto group = [this](const QString &title) {
        auto *g = new QGroupBox(title, this);
        g->setFont(pixelFont(g->font(), 19));
        return g;
    };
    // Each row: caption, field, and what stands beside it, right after the
    // field whatever the width of the widest field of the group.
    int captionWidth = 0;
    // captionWidth is captured by reference and grows over every row of both groups, so it must be
    // read only after all rows are added.
    auto row = [&captionWidth](QGridLayout *grid, int r, QLabel *caption, QWidget *field,
                               QWidget *beside = nullptr) {
        captionWidth = std::max(captionWidth, caption->sizeHint().width());
        grid->addWidget(caption, r, 0);
        auto *line = new QHBoxLayout;
        line->addWidget(field);
        if (beside)
            line->addWidget(beside, 1);
        else
            line->addStretch(1);
        grid->addLayout(line, r, 1);
    };

    QGroupBox *patient = group(QStringLiteral("Usuário"));
    auto *pg = new QGridLayout(patient);
    row(pg, 0, label(QStringLiteral("NHI")), NHI_Edit_);
    row(pg, 1, label(QStringLiteral("Nome")), Nome_Edit_);
    row(pg, 2, label(QStringLiteral("Dt.Nasc.")), DT_NASC_MaskEdit_);
    row(pg, 3, label(QStringLiteral("Sexo")), Sexo_Edit_, label(QStringLiteral("(M/F)")));
    row(pg, 4, label(QStringLiteral("Raça/Cor")), RacaCor_ComboBox_);
    row(pg, 5, label(QStringLiteral("Etnia")), Etnia_Edit_, Etniadesc_Label_);
    row(pg, 6, label(QStringLiteral("Municipio de Residencia")), Municipio_Edit_, MUNDSCR_Label_);
    pg->setColumnStretch(1, 1);

    QGroupBox *procedure = group(QStringLiteral("Procedimento"));
    auto *rg = new QGridLayout(procedure);
    row(rg, 0, label(QStringLiteral("Dt.Atendimento")), DT_ATEND_MaskEdit_);
    row(rg, 1, label(QStringLiteral("Código")), PA_Edit_, PRDDESCR_Label_);
    row(rg, 2, label(QStringLiteral("Quantidade")), QTD_Edit_);
    row(rg, 3, label(QStringLiteral("CID")), CID_Edit_, CIDDSCR_Label_);
    row(rg, 4, label(QStringLiteral("Caráter Atend.")), CATEN_Edit_, CARATEN_DSCR_Label_);
    row(rg, 5, label(QStringLiteral("Nº de Autorização")), NumAuto_Edit_);
    rg->setColumnStretch(1, 1);
    // The fields of both groups start at the same place.
    pg->setColumnMinimumWidth(0, captionWidth);
    // Both grids get the widest caption of either group as their first column's minimum, so the
    // field columns line up.
    rg->setColumnMinimumWidth(0, captionWidth);

    auto *top = new QHBoxLayout;
    top->addWidget(Sequencia_Label_);
    top->addWidget(CMP_Label_);
    top->addStretch();
    auto *bottom = new QHBoxLayout;
    bottom->addWidget(Label7_, 1);
    bottom->addWidget(BitBtn1_);

    auto *layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addWidget(patient);
    layout->addWidget(procedure);
    layout->addLayout(bottom);

    // This order is also the path that focusNextChild and focusPreviousChild follow from Enter,
    // the arrows and autoAdvance.
    QWidget *order[] = {NHI_Edit_,         Nome_Edit_,  DT_NASC_MaskEdit_, Sexo_Edit_,
                        RacaCor_ComboBox_, Etnia_Edit_, Municipio_Edit_,   DT_ATEND_MaskEdit_,
                        PA_Edit_,          QTD_Edit_,   CID_Edit_,         CATEN_Edit_,
                        NumAuto_Edit_,     BitBtn1_};
    // Links each widget to the next: fourteen widgets give thirteen calls.
    for (size_t i = 1; i < std::size(order); ++i)
        setTabOrder(order[i - 1], order[i]);
}

// ---- Filling and reading back ----------------------------------------------

void TF_cad_Seq_ZEI::setLoaded(QLineEdit *e, const QString &text) {
    // A masked date edit given blank text is cleared instead, so it shows the empty mask rather
    // than spaces pressed into it.
    if (!e->inputMask().isEmpty() && isBlank(text))
        e->clear();
    else
        e->setText(text);
}

void TF_cad_Seq_ZEI::fill(const IndividualisedLine &line, const LineDialogContext &context) {
    // Raised before any text is set so that textChanged does not make autoAdvance move the focus
    // while loading.
    loading_ = true;
    context_ = context;
    Sequencia_Label_->setText(QStringLiteral("SEQUENCIA :") + QString::number(context.row));
    CMP_Label_->setText(context.competence);
    setLoaded(NHI_Edit_, line.patientNhi);
    setLoaded(Nome_Edit_, line.name);
    setLoaded(DT_NASC_MaskEdit_, line.birthDate);
    setLoaded(Sexo_Edit_, line.sex);
    setLoaded(Municipio_Edit_, line.municipality);
    setLoaded(DT_ATEND_MaskEdit_, line.attendanceDate);
    setLoaded(PA_Edit_, line.procedure);
    setLoaded(QTD_Edit_, line.quantity);
    setLoaded(CID_Edit_, line.cid);
    setLoaded(CATEN_Edit_, line.caten);
    setLoaded(NumAuto_Edit_, line.authorisation);
    // Race colour is set before ethnicity; ethnicity is only enabled when the line already holds
    // one.
    setRaceColour(line.raceColour);
    setLoaded(Etnia_Edit_, line.ethnicity);
    Etnia_Edit_->setEnabled(!isBlank(line.ethnicity));
    // The kept flags are copied so that values() returns them unchanged for fields the user never
    // leaves.
    procedureFlag_ = line.procedureFlag;
    catenFlag_ = line.catenFlag;
    quantityFlag_ = line.quantityFlag;
    generalFlag_ = line.generalFlag;
    municipalityFlag_ = line.municipalityFlag;
    cidFlag_ = line.cidFlag;
    // The fields whose kept flag marks an error show it from the start.
    paintFlag(PA_Edit_, procedureFlag_);
    paintFlag(CATEN_Edit_, catenFlag_);
    paintFlag(QTD_Edit_, quantityFlag_);
    paintFlag(Municipio_Edit_, municipalityFlag_);
    paintFlag(CID_Edit_, cidFlag_);
}

void TF_cad_Seq_ZEI::setRaceColour(const QString &text) {
    // The box's current item follows the text, so that the arrows move on
    // from it; a text outside the items leaves no item current.
    const QStringList &items = raceColourItems();
    // Blank text skips the loop and leaves index -1; when several items match after trimming, the
    // last match wins.
    int item = -1;
    for (int i = 0; i < items.size() && !text.trimmed().isEmpty(); ++i)
        if (items[i].trimmed() == text.trimmed())
            item = i;
    RacaCor_ComboBox_->setCurrentIndex(item);
    // When no item matched, or the match differs only in surrounding spaces, the exact text is
    // written into the editable box so currentText() returns it unchanged.
    if (item < 0 || items[item] != text)
        RacaCor_ComboBox_->setEditText(text);
}

QString TF_cad_Seq_ZEI::dateText(const QLineEdit *e) const {
    // displayText keeps the mask's '_' blanks; they become spaces, so a half-typed "12/03/20__"
    // reads back as "12/03/20  ".
    QString t = e->displayText();
    t.replace(QLatin1Char('_'), QLatin1Char(' '));
    return t;
}

IndividualisedLine TF_cad_Seq_ZEI::values() const {
    IndividualisedLine l;
    // Plain edits are read with text(); the two masked dates go through dateText so empty
    // positions are spaces.
    l.patientNhi = NHI_Edit_->text();
    l.name = Nome_Edit_->text();
    l.birthDate = dateText(DT_NASC_MaskEdit_);
    l.sex = Sexo_Edit_->text();
    l.municipality = Municipio_Edit_->text();
    l.attendanceDate = dateText(DT_ATEND_MaskEdit_);
    l.procedure = PA_Edit_->text();
    l.quantity = QTD_Edit_->text();
    l.cid = CID_Edit_->text();
    l.caten = CATEN_Edit_->text();
    l.authorisation = NumAuto_Edit_->text();
    // currentText of the editable box, which may be text that matches no item.
    l.raceColour = RacaCor_ComboBox_->currentText();
    l.ethnicity = Etnia_Edit_->text();
    l.procedureFlag = procedureFlag_;
    l.catenFlag = catenFlag_;
    l.quantityFlag = quantityFlag_;
    l.generalFlag = generalFlag_;
    l.municipalityFlag = municipalityFlag_;
    l.cidFlag = cidFlag_;
    return l;
}

// The dialog lives on the stack for the length of the modal loop.
std::optional<IndividualisedLine> TF_cad_Seq_ZEI::edit(Session &session, Prompter &prompter,
                                                       const AppState &state,
                                                       const IndividualisedLine &line,
                                                       const LineDialogContext &context,
                                                       QWidget *parent) {
    TF_cad_Seq_ZEI dialog(session, prompter, state, parent);
    dialog.fill(line, context);
    dialog.exec();
    // The close mark, not the result of exec(), decides; anything but OK yields no line.
    if (dialog.closeMark() != kClosedByOk)
        return std::nullopt;
    // Returns what the OK check wrote back, which may differ from what the fields show.
    return dialog.line();
}

void TF_cad_Seq_ZEI::showEvent(QShowEvent *event) {
    QDialog::showEvent(event);
    // Runs the first-show work once; later shows from the same object skip it.
    if (shownOnce_)
        return;
    shownOnce_ = true;
    // Entering the first field through code raises no field exit, so the status label is set
    // directly.
    focus_->now(NHI_Edit_);
    enterField(NHI_Edit_);
}

void TF_cad_Seq_ZEI::reject() {
    // The mark is set before the base reject so that edit() sees it; Esc and the window's close
    // both pass through here.
    closeMark_ = kClosedByEsc;
    QDialog::reject();
}

// ---- OK and the register ---------------------------------------------------

QWidget *TF_cad_Seq_ZEI::widgetFor(LineField field) const {
    // Maps a field named by the OK check to its widget; OkButton and any value not listed fall
    // through to the button.
    switch (field) {
    case LineField::PatientNhi:
        return NHI_Edit_;
    case LineField::Name:
        return Nome_Edit_;
    case LineField::BirthDate:
        return DT_NASC_MaskEdit_;
    case LineField::Sex:
        return Sexo_Edit_;
    case LineField::RaceColour:
        return RacaCor_ComboBox_;
    case LineField::Ethnicity:
        return Etnia_Edit_;
    case LineField::Municipality:
        return Municipio_Edit_;
    case LineField::AttendanceDate:
        return DT_ATEND_MaskEdit_;
    case LineField::Procedure:
        return PA_Edit_;
    case LineField::Quantity:
        return QTD_Edit_;
    case LineField::Cid:
        return CID_Edit_;
    case LineField::Caten:
        return CATEN_Edit_;
    case LineField::Authorisation:
        return NumAuto_Edit_;
    case LineField::OkButton:
        break;
    }
    return BitBtn1_;
}

void TF_cad_Seq_ZEI::ok() {
    // The whole line is checked with the reference data, the context, the current competence and
    // today's date.
    const OkVerdict verdict =
        checkLineForOk(*ref_, values(), context_, state_.competence, SystemClock().today());
    if (!verdict.accepted) {
        // On a rejected line the dialog stays open with the focus on the field the verdict names.
        prompter_.message(verdict.box, verdict.message);
        focus_->now(widgetFor(verdict.focus));
        return;
    }
    written_ = verdict.written;
    // A line without a patient NHI writes nothing to the register.
    if (!isBlank(NHI_Edit_->text()))
        Salva_NHI();
    // Mark before accept, so the caller reading closeMark after exec sees OK.
    closeMark_ = kClosedByOk;
    accept();
}

void TF_cad_Seq_ZEI::Salva_NHI() {
    // A fresh PatientRegister is made on the session for each save; the birth date goes as typed
    // text, blanks as spaces.
    PatientRegister(session_).Salva_NHI(NHI_Edit_->text(), Nome_Edit_->text(),
                                        dateText(DT_NASC_MaskEdit_), Sexo_Edit_->text(),
                                        Municipio_Edit_->text());
}

// ---- Keys -----------------------------------------------------------------

bool TF_cad_Seq_ZEI::eventFilter(QObject *watched, QEvent *event) {
    // Only key presses are handled; everything else goes to the base filter. The cast holds
    // because the filter is installed only on widgets.
    if (event->type() == QEvent::KeyPress)
        return keyPress(static_cast<QWidget *>(watched), static_cast<QKeyEvent *>(event));
    return QDialog::eventFilter(watched, event);
}

QWidget *TF_cad_Seq_ZEI::controlOf(QWidget *w) const {
    // Keys and focus changes inside the race box arrive from its inner line edit; treating both as
    // the box makes them one control.
    if (w && w == RacaCor_ComboBox_->lineEdit())
        return RacaCor_ComboBox_;
    return w;
}

bool TF_cad_Seq_ZEI::keyPress(QWidget *target, QKeyEvent *e) {
    QWidget *control = controlOf(target);
    // Null for the combo box and the button, so the per-field key rules at the end apply only to
    // line edits.
    auto *edit = qobject_cast<QLineEdit *>(control);
    const bool inCombo = control == RacaCor_ComboBox_;
    // Typing a character is what ends the loading; moving keys do not.
    if (edit && edit != Etnia_Edit_ && !e->text().isEmpty())
        loading_ = false;
    switch (e->key()) {
    case Qt::Key_Escape:
        reject();
        return true;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        // The button does not auto-default, so Enter on it is turned into ok() here; Enter
        // anywhere else acts as Tab.
        if (control == BitBtn1_) {
            ok();
            return true;
        }
        focusNextChild();
        return true;
    case Qt::Key_Down:
        // Up and Down in the race box pass through so they change the item instead of the field.
        if (inCombo)
            return false;
        focusNextChild();
        return true;
    case Qt::Key_Up:
        if (inCombo)
            return false;
        focusPreviousChild();
        return true;
    case Qt::Key_F1:
        // F1 opens the search for the five coded fields; on any other control the key is passed
        // on.
        if (control == PA_Edit_)
            search(PA_Edit_, TFrm_Localizar::Procedure);
        else if (control == CID_Edit_)
            search(CID_Edit_, TFrm_Localizar::CID);
        else if (control == CATEN_Edit_)
            search(CATEN_Edit_, TFrm_Localizar::CharacterOfAttendance);
        else if (control == Municipio_Edit_)
            search(Municipio_Edit_, TFrm_Localizar::Municipality);
        else if (control == Etnia_Edit_)
            search(Etnia_Edit_, TFrm_Localizar::Ethnicity);
        else
            return false;
        return true;
    default:
        break;
    }
    if (!edit)
        return false;
    const QString text = e->text();
    // "+" repeats the previous patient only from one of these five fields and only while both NHI
    // and name are blank; the "+" itself is swallowed.
    const bool repeatField = edit == NHI_Edit_ || edit == Municipio_Edit_ || edit == PA_Edit_ ||
                             edit == QTD_Edit_ || edit == CATEN_Edit_;
    if (repeatField && text == QLatin1String("+") && isBlank(NHI_Edit_->text()) &&
        isBlank(Nome_Edit_->text())) {
        repeatPrevious();
        return true;
    }
    // Sex accepts only M or F: a lower-case "m" is swallowed and "M" inserted instead, "M" passes
    // as is, and every other printable key except "." is swallowed.
    if (edit == Sexo_Edit_ && !text.isEmpty() && text.at(0).isPrint()) {
        const QString up = text.toUpper();
        if (up == QLatin1String("M") || up == QLatin1String("F")) {
            if (up != text) {
                Sexo_Edit_->insert(up);
                return true;
            }
            return false;
        }
        return text != QLatin1String(".");
    }
    // The authorisation number lets through only ASCII letters and digits among printable keys;
    // Ctrl shortcuts still reach the edit.
    if (edit == NumAuto_Edit_ && !text.isEmpty() && text.at(0).isPrint() &&
        !(e->modifiers() & Qt::ControlModifier))
        return !(text.at(0).isLetterOrNumber() && text.at(0).unicode() < 128);
    // Fields that isDigitsOnly accepts have their keys judged by handleDigitKey.
    if (isDigitsOnly(edit))
        return handleDigitKey(edit, e);
    return false;
}

void TF_cad_Seq_ZEI::search(QLineEdit *e, int kind) {
    // A search that is cancelled or returns blank text leaves the field as it was.
    const QString code = search_(kind).trimmed();
    if (!code.isEmpty())
        e->setText(code);
}

void TF_cad_Seq_ZEI::repeatPrevious() {
    // Copies only the patient block from the previous line; the procedure fields are kept.
    const PreviousPatient &p = context_.previous;
    // Held raised while the fields are set so the text changes do not move the focus, then dropped
    // so typing advances again.
    loading_ = true;
    setLoaded(NHI_Edit_, p.nhi);
    setLoaded(Nome_Edit_, p.name);
    setLoaded(DT_NASC_MaskEdit_, p.birthDate);
    setLoaded(Sexo_Edit_, p.sex);
    setLoaded(Municipio_Edit_, p.municipality);
    setRaceColour(p.raceColour);
    setLoaded(Etnia_Edit_, p.ethnicity);
    Etnia_Edit_->setEnabled(!isBlank(p.ethnicity));
    loading_ = false;
    // Replaces the repeat hint, since the line is no longer empty.
    Label7_->setText(kStatusSearch);
}

void TF_cad_Seq_ZEI::autoAdvance(QLineEdit *e) {
    // The focus check stops text set by code in another field, as leaveNhi does, from moving the
    // focus.
    if (loading_ || !e->hasFocus())
        return;
    // A plain edit is full at its maximum length, 15 characters for the NHI; a masked date is full
    // when all ten positions hold a character after blanks become spaces.
    const bool full = e->inputMask().isEmpty() ? e->text().size() >= e->maxLength()
                                               : dateText(e).trimmed().size() == 10;
    if (full)
        focusNextChild();
}

// ---- Field exits ----------------------------------------------------------

void TF_cad_Seq_ZEI::onFocusChanged(QWidget *oldWidget, QWidget *nowWidget) {
    // Only moves between this dialog's own controls are exits: a message box
    // opening or closing, or the window losing activation, are not.
    if (handlingFocus_ || focus_->busy() || !isVisible())
        return;
    // The old widget must be inside the dialog, and the new one the dialog itself or inside it.
    if (!oldWidget || !nowWidget || !isAncestorOf(oldWidget) ||
        !(nowWidget == this || isAncestorOf(nowWidget)))
        return;
    QWidget *old = controlOf(oldWidget);
    QWidget *now = controlOf(nowWidget);
    // Moving between the race box and its inner edit is not an exit.
    if (old == now)
        return;
    // Leave methods open message boxes and move the focus; the flag stops those moves from being
    // handled as further exits.
    handlingFocus_ = true;
    bool moved = false;
    if (old == NHI_Edit_)
        moved = leaveNhi();
    else if (old == Nome_Edit_)
        moved = leaveName();
    else if (old == DT_NASC_MaskEdit_)
        moved = leaveBirthDate();
    else if (old == Sexo_Edit_)
        moved = leaveSex();
    else if (old == RacaCor_ComboBox_)
        moved = leaveRaceColour();
    else if (old == Etnia_Edit_)
        moved = leaveEthnicity();
    else if (old == Municipio_Edit_)
        moved = leaveMunicipality();
    else if (old == DT_ATEND_MaskEdit_)
        moved = leaveAttendanceDate();
    else if (old == PA_Edit_)
        moved = leaveProcedure();
    else if (old == QTD_Edit_)
        moved = leaveQuantity();
    else if (old == CID_Edit_)
        moved = leaveCid();
    else if (old == CATEN_Edit_)
        moved = leaveCaten();
    // When a leave method sent the focus elsewhere the status for the now widget is not set, since
    // that widget is not where the focus ends.
    if (!moved)
        enterField(now);
    handlingFocus_ = false;
}

void TF_cad_Seq_ZEI::enterField(QWidget *now) {
    if (now == NHI_Edit_) {
        // The repeat hint is offered only on an empty line when the previous patient has an NHI or
        // a name.
        const bool emptyLine = isBlank(NHI_Edit_->text()) && isBlank(Nome_Edit_->text());
        const bool previous = !isBlank(context_.previous.nhi) || !isBlank(context_.previous.name);
        Label7_->setText(emptyLine && previous ? kStatusRepeat : kStatusSearch);
    } else if (now == Nome_Edit_) {
        Label7_->setText(kStatusSearch);
    }
}

bool TF_cad_Seq_ZEI::returnTo(QWidget *field) {
    // The focus is handed to focus_ rather than set here; the result is always true so a leave
    // method can return the call directly.
    focus_->later(field);
    return true;
}

bool TF_cad_Seq_ZEI::keepsError(QWidget *field, const QString &key, bool withWords) {
    // When continueWithError answers true the user keeps the error and the focus goes on;
    // otherwise it goes back to the field.
    if (continueWithError(prompter_, key, field, withWords))
        return false;
    return returnTo(field);
}

bool TF_cad_Seq_ZEI::leaveNhi() {
    // The status text gets a trailing space here.
    Label7_->setText(kStatusSearch + QLatin1Char(' '));
    const QString nhi = NHI_Edit_->text();
    // A blank NHI is allowed and clears the field's painted flag.
    if (isBlank(nhi)) {
        paintFlag(NHI_Edit_, kZero);
        return false;
    }
    // An NHI whose typed number is zero, such as all zeros, is refused.
    if (typedNumber(nhi) == 0) {
        prompter_.error(QStringLiteral("NHI Invalido!"));
        return returnTo(NHI_Edit_);
    }
    // A short NHI sends the focus back without any message.
    if (nhi.trimmed().size() < 15)
        return returnTo(NHI_Edit_);
    if (nhi == context_.professionalNhi) {
        prompter_.info(QStringLiteral("NHI do Usuario é igual ao NHI do Profissional!"));
        return returnTo(NHI_Edit_);
    }
    // The NHI check writes generalFlag_, the same flag the ethnicity check uses; the last field
    // checked sets it.
    generalFlag_ = Consiste_NHI(nhi);
    paintFlag(NHI_Edit_, generalFlag_);
    if (generalFlag_ != kZero)
        return keepsError(NHI_Edit_, QStringLiteral("ERR") + generalFlag_);
    try {
        if (const auto patient = PatientRegister(session_).find(nhi)) {
            // A registered patient fills name, birth date, sex and municipality; loading_ keeps
            // those changes from moving the focus.
            loading_ = true;
            Nome_Edit_->setText(patient->name);
            // The stored birth date goes through storedDateToTyped and setLoaded, since the field
            // is masked.
            setLoaded(DT_NASC_MaskEdit_, storedDateToTyped(patient->birthDate));
            Sexo_Edit_->setText(patient->sex);
            Municipio_Edit_->setText(patient->municipality);
            loading_ = false;
        }
    } catch (const Error &) {
        // The fields stay as typed.
        loading_ = false;
    }
    return false;
}

bool TF_cad_Seq_ZEI::leaveName() {
    // The name is required; only blank text sends the focus back.
    if (!isBlank(Nome_Edit_->text()))
        return false;
    prompter_.info(QStringLiteral("Nome do Paciente Obrigatório!"));
    return returnTo(Nome_Edit_);
}

bool TF_cad_Seq_ZEI::leaveBirthDate() {
    // An unreadable birth date sends the focus back with no message.
    if (readTypedDate(dateText(DT_NASC_MaskEdit_)))
        return false;
    return returnTo(DT_NASC_MaskEdit_);
}

bool TF_cad_Seq_ZEI::leaveSex() {
    const QString sex = Sexo_Edit_->text();
    // Blank is refused as well: only exactly "M" or "F" passes.
    if (sex == QLatin1String("M") || sex == QLatin1String("F"))
        return false;
    prompter_.info(QStringLiteral("Sexo do Paciente deve ser M ou F!"));
    return returnTo(Sexo_Edit_);
}

bool TF_cad_Seq_ZEI::leaveRaceColour() {
    const QString text = RacaCor_ComboBox_->currentText();
    bool moved = false;
    // When ethnicityApplies to the chosen race colour under the competence, the ethnicity field
    // opens and the focus is queued to it; otherwise it is emptied and closed.
    if (ethnicityApplies(text, CMP_Label_->text())) {
        Etnia_Edit_->setEnabled(true);
        focus_->later(Etnia_Edit_);
        moved = true;
    } else {
        Etnia_Edit_->clear();
        Etnia_Edit_->setEnabled(false);
    }
    // A typed text that is not one of the items is refused, even after ethnicity was opened above.
    if (!isBlank(text) && !isRaceColourItem(text)) {
        prompter_.info(QStringLiteral("Escolha uma opção valida na tela!"));
        return returnTo(RacaCor_ComboBox_);
    }
    return moved;
}

bool TF_cad_Seq_ZEI::leaveEthnicity() {
    const QString code = Etnia_Edit_->text();
    // Fewer than four characters after trimming is refused before any lookup.
    if (code.trimmed().size() < 4) {
        prompter_.info(QStringLiteral("Codigo da Etnia Inválido!"));
        return returnTo(Etnia_Edit_);
    }
    generalFlag_ =
        Consiste_Etnia(*ref_, code, CMP_Label_->text(), RacaCor_ComboBox_->currentText().left(2));
    paintFlag(Etnia_Edit_, generalFlag_);
    if (generalFlag_ != kZero) {
        const QString key = QStringLiteral("ERR") + generalFlag_;
        // On error the description label shows the catalogue text for "ERR" plus the flag.
        Etniadesc_Label_->setText(Mensagem_Erro(key));
        return keepsError(Etnia_Edit_, key);
    }
    Etniadesc_Label_->setText(ethnicityDescription(session_, code));
    return false;
}

bool TF_cad_Seq_ZEI::leaveMunicipality() {
    const QString code = Municipio_Edit_->text();
    // Six digits are required before the municipality is checked.
    if (code.trimmed().size() < 6) {
        prompter_.info(QStringLiteral("Codigo do Municipio Inválido!"));
        return returnTo(Municipio_Edit_);
    }
    municipalityFlag_ = Consiste_Municipio(*ref_, code);
    paintFlag(Municipio_Edit_, municipalityFlag_);
    if (municipalityFlag_ != kZero) {
        // Error key is "MUN" plus the flag, so flag "1" gives "MUN1"; its catalogue text replaces
        // the description.
        const QString key = QStringLiteral("MUN") + municipalityFlag_;
        MUNDSCR_Label_->setText(Mensagem_Erro(key));
        return keepsError(Municipio_Edit_, key);
    }
    MUNDSCR_Label_->setText(municipalityDescription(session_, code));
    return false;
}

bool TF_cad_Seq_ZEI::leaveAttendanceDate() {
    const QString text = dateText(DT_ATEND_MaskEdit_);
    const QString procedure = PA_Edit_->text();
    // The date is checked when its day part is typed, or when a procedure is typed that may not go
    // without a date.
    const bool checked =
        !dayPartBlank(text) || (!isBlank(procedure) && !allowedWithoutAttendanceDate(procedure));
    if (!checked)
        return false;
    const std::optional<QDate> date = readTypedDate(text);
    if (!date || *date < QDate(2007, 10, 1)) {
        prompter_.info(QStringLiteral("Data deve ser maior que 31/09/2007!"));
        return returnTo(DT_ATEND_MaskEdit_);
    }
    // DD/MM/YYYY becomes YYYYMM, compared as text with the competence.
    if (state_.competence < text.mid(6, 4) + text.mid(3, 2)) {
        prompter_.info(QStringLiteral("A Data NÃO deve ser maior que a competência atual!"));
        return returnTo(DT_ATEND_MaskEdit_);
    }
    return false;
}

bool TF_cad_Seq_ZEI::leaveProcedure() {
    const QString procedure = PA_Edit_->text();
    const QString attendance = dateText(DT_ATEND_MaskEdit_);
    // A missing attendance date is refused here unless the procedure is one allowed without it.
    if (!allowedWithoutAttendanceDate(procedure) && dayPartBlank(attendance)) {
        prompter_.info(QStringLiteral("Data de Atendimento Inválida! apenas procedimentos de "
                                      "Fisioterapia/Acomp.Fisio.TFD podem ficar em branco."));
        focus_->later(DT_NASC_MaskEdit_);
        return true;
    }
    // The age is computed from the whole line before the procedure check, which needs it.
    age_ = lineAge(values(), CMP_Label_->text());
    // A procedure whose typed number is zero counts as missing.
    if (typedNumber(procedure) == 0) {
        prompter_.info(QStringLiteral("Código do Procedimento Obrigatório!"));
        return returnTo(PA_Edit_);
    }
    // The code is completed to ten digits for the check.
    const QString pa10 = procedureWith10Digits(procedure);
    procedureFlag_ =
        Consiste_Procedimento(*ref_, pa10, Sexo_Edit_->text(), context_.professionalCbo, age_,
                              u"ZEI", CMP_Label_->text());
    paintFlag(PA_Edit_, procedureFlag_);
    if (procedureFlag_ != kZero) {
        // On error the description is cleared rather than showing the catalogue text.
        PRDDESCR_Label_->clear();
        return keepsError(PA_Edit_, QStringLiteral("PAM") + procedureFlag_);
    }
    PRDDESCR_Label_->setText(procedureDescription(session_, procedure));
    return false;
}

bool TF_cad_Seq_ZEI::leaveQuantity() {
    // A blank quantity reads as zero; the number is narrowed to int.
    quantityFlag_ = Consiste_Quantidade(*ref_, PA_Edit_->text(),
                                        static_cast<int>(typedNumber(QTD_Edit_->text())));
    paintFlag(QTD_Edit_, quantityFlag_);
    if (quantityFlag_ != kZero)
        return keepsError(QTD_Edit_, QStringLiteral("QTD") + quantityFlag_);
    return false;
}

bool TF_cad_Seq_ZEI::leaveCid() {
    // The CID is padded on the right to four characters, so "A00" becomes "A00 ".
    const QString cid = Completa_Direita(CID_Edit_->text(), 4, QLatin1Char(' '));
    // Only the first nine of the ten procedure digits go to the CID check.
    cidFlag_ = Consiste_CID(*ref_, cid, procedureWith10Digits(PA_Edit_->text()).left(9),
                            Sexo_Edit_->text(), CMP_Label_->text());
    paintFlag(CID_Edit_, cidFlag_);
    if (cidFlag_ != kZero) {
        const QString key = QStringLiteral("CID") + cidFlag_;
        CIDDSCR_Label_->setText(Mensagem_Erro(key));
        return keepsError(CID_Edit_, key);
    }
    CIDDSCR_Label_->setText(cidDescription(session_, cid));
    return false;
}

bool TF_cad_Seq_ZEI::leaveCaten() {
    // Flag and description are reset first so an earlier error does not linger; a blank code is
    // allowed.
    catenFlag_ = kZero;
    CARATEN_DSCR_Label_->clear();
    const QString code = CATEN_Edit_->text();
    if (isBlank(code)) {
        paintFlag(CATEN_Edit_, kZero);
        return false;
    }
    const QString description = attendanceCharacterDescription(code);
    // A code with no description gets flag "1" and the error question is asked with withWords set.
    if (description.isEmpty()) {
        catenFlag_ = QStringLiteral("1");
        paintFlag(CATEN_Edit_, catenFlag_);
        return keepsError(CATEN_Edit_, QStringLiteral("CAT") + catenFlag_, true);
    }
    paintFlag(CATEN_Edit_, kZero);
    CARATEN_DSCR_Label_->setText(description);
    // Unless the code is "02", a blank NHI is refused when the procedure's NHI rule is 'S', and
    // the focus is queued to the NHI field.
    if (code != QLatin1String("02") && isBlank(NHI_Edit_->text()) &&
        ref_->procedurePatientNhiRule(procedureWith10Digits(PA_Edit_->text()).left(9)) ==
            QLatin1Char('S')) {
        prompter_.info(QStringLiteral("Procedimento exige informação do NHI do Usuário!"));
        focus_->later(NHI_Edit_);
        return true;
    }
    return false;
}

} // namespace zem
