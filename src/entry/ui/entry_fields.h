#pragma once
#include <QString>
#include <initializer_list>

class QHBoxLayout;
class QLabel;
class QLineEdit;
class QPushButton;
class QWidget;

namespace zem {

class Prompter;

// Widget helpers the entry screens share: the making of their fields, the
// Yes/No and continue-with-error questions and the messages of a sheet that
// cannot be loaded.

// A label in the entry screens' blue.
QLabel *blueLabel(const QString &text, QWidget *parent);

// A field of an entry screen: named, holding at most maxLength characters,
// in the screens' 16-pixel font, as wide as widest, digits-only or turned to
// upper case as asked, with the screen as its key and focus filter.
QLineEdit *makeEntryEdit(QWidget *screen, const QString &name, int maxLength, bool digitsOnly,
                         bool upperCase, const QString &widest);

// A button of an entry screen: named, never the default button, with the
// screen as its key filter.
QPushButton *makeEntryButton(QWidget *screen, const QString &name, const QString &text);

// Adds a blue label and its field to a header row, after a gap of that many
// pixels (none for 0); the label belongs to parent.
void addLabelledField(QHBoxLayout *row, QWidget *parent, const QString &label, QLineEdit *edit,
                      int gap);

// True when none of the fields is blank.
bool allFilled(std::initializer_list<const QLineEdit *> fields);

// The two messages of a sheet that another user is changing.
void tellSheetLocked(Prompter &prompter);

// The error message of a sheet the server could not read, with the
// server's own words.
void tellSheetUnreadable(Prompter &prompter, const QString &serverText);

// The refusals of a save that would write another sheet than the one the
// screen loaded and locked: none loaded yet (or its load was refused), or a
// header changed since the load.
void tellNoSheetLoaded(Prompter &prompter);
void tellHeaderLeftLoadedSheet(Prompter &prompter);

// The Yes/No question with No preselected: "S" for Yes, "N" otherwise.
QString Confirma_Sim_Nao(Prompter &prompter, const QString &message);

// The continue-with-error question for the error key (Mensagem_Erro of the
// key, "!", a line break and "CONTINUA(C/ERRO)", or "CONTINUA COM ERRO" with
// withWords), asked through Confirma_Sim_Nao: true for Yes.
bool continueWithError(Prompter &prompter, const QString &key, bool withWords = false);
// The same question about a field: the box stands beside the field's row
// (the field, its caption and its description), not over it.
bool continueWithError(Prompter &prompter, const QString &key, const QWidget *field,
                       bool withWords = false);

} // namespace zem
