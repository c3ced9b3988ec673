/*
 * Builds the widgets of the entry screens and words their messages and questions to the user
 * through a Prompter. Each field and button is made with the screen as its event filter, so the
 * screen sees their keys and focus changes before the widgets do. Both continue-with-error
 * questions build their text with continueWithErrorQuestion; only the field form places the box
 * beside a row.
 */
#include "entry/ui/entry_fields.h"
#include "core/prompter.h"
#include "core/ui/field_helpers.h"
#include "core/ui/qt_prompter.h"
#include "core/ui/upper_case_edit.h"
#include "rules/error_catalogue.h"
#include "rules/text_helpers.h"
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

namespace zem {

QLabel *blueLabel(const QString &text, QWidget *parent) {
    auto *label = new QLabel(text, parent);
    QPalette p = label->palette();
    p.setColor(QPalette::WindowText, Qt::blue);
    label->setPalette(p);
    return label;
}

QLineEdit *makeEntryEdit(QWidget *screen, const QString &name, int maxLength, bool digitsOnly,
                         bool upperCase, const QString &widest) {
    // The upper-case edit is given maxLength as well as the plain setMaxLength below.
    QLineEdit *e = upperCase ? new UpperCaseEdit(maxLength, screen) : new QLineEdit(screen);
    e->setObjectName(name);
    e->setMaxLength(maxLength);
    // The 16-pixel font is set before the width, so fittingWidth measures widest in the font the
    // field will show.
    QFont f = e->font();
    f.setPixelSize(16);
    e->setFont(f);
    e->setFixedWidth(fittingWidth(e, widest));
    if (digitsOnly)
        makeDigitsOnly(e);
    e->installEventFilter(screen);
    return e;
}

QPushButton *makeEntryButton(QWidget *screen, const QString &name, const QString &text) {
    auto *b = new QPushButton(text, screen);
    b->setObjectName(name);
    // With autoDefault off, the button never becomes the one Enter presses.
    b->setAutoDefault(false);
    b->installEventFilter(screen);
    return b;
}

void addLabelledField(QHBoxLayout *row, QWidget *parent, const QString &label, QLineEdit *edit,
                      int gap) {
    // A gap of 0 adds no spacing at all.
    if (gap)
        row->addSpacing(gap);
    row->addWidget(blueLabel(label, parent));
    row->addWidget(edit);
}

bool allFilled(std::initializer_list<const QLineEdit *> fields) {
    for (const QLineEdit *e : fields)
        if (e->text().trimmed().isEmpty())
            return false;
    return true;
}

void tellSheetLocked(Prompter &prompter) {
    prompter.plain(QStringLiteral("A Produção desse estabelecimento está sendo alterada por outro "
                                  "usuário!\r\r") +
                   Espacos(15) + QStringLiteral("Enquanto isso este ZEM ficará BLOQUEADO."));
    prompter.plain(QStringLiteral("Por favor, clique em OK e selecione outro ZEM"));
}

void tellSheetUnreadable(Prompter &prompter, const QString &serverText) {
    prompter.error(QStringLiteral("Não foi possível ler a folha:\r") + serverText);
}

void tellNoSheetLoaded(Prompter &prompter) {
    prompter.error(QStringLiteral("Nenhuma folha foi carregada; nada foi gravado!\r"
                                  "Tecle ENTER no campo Folha para carregar a folha."));
}

void tellHeaderLeftLoadedSheet(Prompter &prompter) {
    prompter.error(QStringLiteral("O cabeçalho não corresponde mais à folha carregada; nada foi "
                                  "gravado!\r"
                                  "Volte o campo ao valor da folha carregada, ou tecle ENTER no "
                                  "campo Folha para carregar a folha do cabeçalho."));
}

QString Confirma_Sim_Nao(Prompter &prompter, const QString &message) {
    // Anything but a confirmed Yes, a closed box included, gives "N".
    return prompter.confirm(message) ? QStringLiteral("S") : QStringLiteral("N");
}

bool continueWithError(Prompter &prompter, const QString &key, bool withWords) {
    return Confirma_Sim_Nao(prompter, continueWithErrorQuestion(key, withWords)) ==
           QLatin1String("S");
}

bool continueWithError(Prompter &prompter, const QString &key, const QWidget *field,
                       bool withWords) {
    // This form does not go through Confirma_Sim_Nao: confirmBeside answers the bool directly.
    return prompter.confirmBeside(continueWithErrorQuestion(key, withWords), rowAround(field));
}

} // namespace zem
