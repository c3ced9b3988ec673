/*
 * The users screen: a combo box of user names above a grid with one row per option from
 * optionRows, whose first column shows " > " for a granted right. Choosing a user re-marks the
 * grid from grantedOptions. A double-click or Enter on a row flips its mark on screen only;
 * nothing reaches the database until Gravar saves all marks for the chosen user through
 * saveRights. Adding a user, resetting a password and deleting a user act on the session at once.
 * options_ holds the rows in grid order, and the marks, grantedOptions and saveRights all depend
 * on that order.
 */
#include "users_screen.h"
#include "core/prompter.h"
#include "core/ui/enter_moves_on.h"
#include "user_dialogs.h"
#include <QComboBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QScrollBar>
#include <QSignalBlocker>
#include <QTableWidget>
#include <QVBoxLayout>

namespace zem {

namespace {

// Tests compare the whole text, so the spaces matter: any other text, one space or three, counts
// as not granted.
const QString kGranted = QStringLiteral(" > ");

// ColumnCount is the number of columns, not a column. MODULO, ROTINA and FUNCAO stay hidden beside
// the description.
enum Column { Mark, Description, Modulo, Rotina, Funcao, ColumnCount };

QPushButton *button(const QString &name, const QString &text, QWidget *parent) {
    auto *b = new QPushButton(text, parent);
    b->setObjectName(name);
    b->setAutoDefault(false);
    return b;
}

} // namespace

UsersScreen::UsersScreen(Session &session, Prompter &prompter, QWidget *parent)
    : QDialog(parent), session_(session), prompter_(prompter) {
    setObjectName(QStringLiteral("UsersScreen"));
    setWindowTitle(QStringLiteral("Usuários"));
    setModal(true);

    users_ = new QComboBox(this);
    users_->setObjectName(QStringLiteral("Usuario_ComboBox"));
    users_->setEditable(false); // only the list can be used
    users_->setMinimumContentsLength(15);

    grid_ = new QTableWidget(0, ColumnCount, this);
    grid_->setObjectName(QStringLiteral("Opcoes_StringGrid"));
    grid_->setHorizontalHeaderLabels({QString(), QStringLiteral("Opção"), QStringLiteral("MODULO"),
                                      QStringLiteral("ROTINA"), QStringLiteral("FUNCAO")});
    grid_->verticalHeader()->hide();
    // Rows are the font height plus 6 pixels.
    grid_->verticalHeader()->setDefaultSectionSize(grid_->fontMetrics().height() + 6);
    grid_->setSelectionBehavior(QAbstractItemView::SelectRows);
    grid_->setSelectionMode(QAbstractItemView::SingleSelection);
    grid_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    grid_->setTabKeyNavigation(false); // Tab goes on to the buttons
    grid_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    grid_->setColumnWidth(Mark, 24);
    grid_->setColumnWidth(Description, 540);
    for (int c : {Modulo, Rotina, Funcao})
        grid_->setColumnHidden(c, true);
    grid_->horizontalHeader()->setStretchLastSection(false);
    // Mark and description widths plus the always-on vertical scrollbar and 4 pixels, so the
    // description column is shown whole without horizontal scrolling.
    grid_->setMinimumWidth(24 + 540 + grid_->verticalScrollBar()->sizeHint().width() + 4);
    grid_->setMinimumHeight(360);
    // Lets eventFilter see the grid's key presses before the grid does, so Enter can toggle a
    // mark.
    grid_->installEventFilter(this);

    auto *add = button(QStringLiteral("ADICIONAR_BUTTON"), QStringLiteral("Adicionar"), this);
    auto *reset = button(QStringLiteral("ALTERA_BUTTON"), QStringLiteral("Alt. Senha"), this);
    auto *remove = button(QStringLiteral("ELIMINAR_BUTTON"), QStringLiteral("Eliminar"), this);
    auto *save = button(QStringLiteral("Grava_Button"), QStringLiteral("&Gravar"), this);
    auto *exit = button(QStringLiteral("Button3"), QStringLiteral("&Sair"), this);

    auto *userRow = new QHBoxLayout;
    userRow->addWidget(new QLabel(QStringLiteral("Usuário :"), this));
    userRow->addWidget(users_);
    userRow->addStretch();
    auto *title = new QLabel(QStringLiteral("Aplicações Disponíveis"), this);
    QFont bold = title->font();
    bold.setBold(true);
    title->setFont(bold);
    auto *buttons = new QHBoxLayout;
    for (QPushButton *b : {add, reset, remove})
        buttons->addWidget(b);
    buttons->addStretch();
    buttons->addWidget(save);
    buttons->addWidget(exit);
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(userRow);
    layout->addWidget(title);
    layout->addWidget(grid_, 1);
    layout->addLayout(buttons);

    // Activation: the users, the options, and the first user's rights.
    options_ = optionRows(session_);
    grid_->setRowCount(int(options_.size()));
    for (int r = 0; r < grid_->rowCount(); ++r) {
        const OptionRow &o = options_[size_t(r)];
        // The mark starts as a single space; markRights below overwrites it at once.
        const QString cells[] = {QStringLiteral(" "), o.description, o.modulo, o.rotina, o.funcao};
        for (int c = 0; c < ColumnCount; ++c)
            grid_->setItem(r, c, new QTableWidgetItem(cells[c]));
    }
    fillUsers(userNames(session_));
    markRights();

    // fillUsers blocks this signal while refilling, so its callers run markRights themselves.
    connect(users_, &QComboBox::currentIndexChanged, this, [this] { markRights(); });
    connect(grid_, &QTableWidget::cellDoubleClicked, this, [this](int row) { toggle(row); });
    connect(save, &QPushButton::clicked, this, &UsersScreen::Grava_ButtonClick);
    connect(add, &QPushButton::clicked, this, &UsersScreen::ADICIONAR_BUTTONClick);
    connect(reset, &QPushButton::clicked, this, &UsersScreen::ALTERA_BUTTONClick);
    connect(remove, &QPushButton::clicked, this, &UsersScreen::ELIMINAR_BUTTONClick);
    connect(exit, &QPushButton::clicked, this, &QDialog::reject);
    enterPressesButtons(this);
    users_->setFocus();
}

QStringList UsersScreen::marks() const {
    QStringList out;
    for (int r = 0; r < grid_->rowCount(); ++r)
        out << grid_->item(r, Mark)->text();
    return out;
}

void UsersScreen::fillUsers(const QStringList &names) {
    // The blocker keeps currentIndexChanged quiet through clear and refill. An empty list leaves
    // no current user (index -1), which the save, reset and delete handlers check before acting.
    const QSignalBlocker quiet(users_);
    users_->clear();
    users_->addItems(names);
    users_->setCurrentIndex(names.isEmpty() ? -1 : 0);
}

void UsersScreen::markRights() {
    // Expects one entry per grid row, in options_ order. With no user chosen, currentText is
    // empty.
    const std::vector<bool> granted = grantedOptions(session_, users_->currentText(), options_);
    for (int r = 0; r < grid_->rowCount(); ++r)
        grid_->item(r, Mark)->setText(granted[size_t(r)] ? kGranted : QStringLiteral(" "));
}

void UsersScreen::toggle(int row) {
    if (row < 0 || row >= grid_->rowCount())
        return;
    QTableWidgetItem *mark = grid_->item(row, Mark);
    // Clearing writes three spaces rather than one; both differ from kGranted, so both read as not
    // granted when saved.
    mark->setText(mark->text() == kGranted ? QStringLiteral("   ") : kGranted);
}

bool UsersScreen::eventFilter(QObject *watched, QEvent *e) {
    // Return and Enter flip the current row and are consumed here; other keys and other watched
    // objects go on to QDialog.
    if (watched == grid_ && e->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent *>(e)->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            toggle(grid_->currentRow());
            return true;
        }
    }
    return QDialog::eventFilter(watched, e);
}

void UsersScreen::Grava_ButtonClick() {
    // Nothing is saved without a chosen user and a yes. The marks come back in row order, so
    // granted[i] pairs with options_[i].
    if (users_->currentIndex() < 0 ||
        !prompter_.confirm(QStringLiteral("Deseja Gravar as Alterações?")))
        return;
    std::vector<bool> granted;
    for (const QString &m : marks())
        granted.push_back(m == kGranted);
    saveRights(session_, users_->currentText(), options_, granted);
}

void UsersScreen::ADICIONAR_BUTTONClick() {
    AddUserDialog dialog(this);
    if (dialog.exec() != QDialog::Accepted)
        return;
    // On any result other than Added, the message from userAddMessage is shown and the list is
    // left unchanged.
    const UserAdd r = addUser(session_, dialog.userName(), dialog.password());
    if (r != UserAdd::Added) {
        prompter_.error(userAddMessage(r));
        return;
    }
    // The new user goes at the end of the list, chosen, so that the marks
    // shown (none yet) and the rights saved next are the new user's.
    users_->addItem(dialog.userName());
    // The signal is not blocked here, so currentIndexChanged runs markRights for the new user.
    users_->setCurrentIndex(users_->count() - 1);
}

void UsersScreen::ALTERA_BUTTONClick() {
    if (users_->currentIndex() < 0)
        return;
    ResetPasswordDialog dialog(this);
    // Cancel or an empty password does nothing; otherwise the password is replaced with no further
    // question.
    if (dialog.exec() != QDialog::Accepted || dialog.password().isEmpty())
        return;
    resetPassword(session_, users_->currentText(), dialog.password());
}

void UsersScreen::ELIMINAR_BUTTONClick() {
    if (users_->currentIndex() < 0 ||
        !prompter_.confirm(QStringLiteral("Confirma Exclusão do Usuário?")))
        return;
    // The list is refilled from the database, so the first remaining user is chosen. markRights is
    // called explicitly because fillUsers blocks the signal.
    deleteUser(session_, users_->currentText());
    fillUsers(userNames(session_));
    markRights();
}

} // namespace zem
