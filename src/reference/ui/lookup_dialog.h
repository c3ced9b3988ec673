#pragma once
#include "reference/code_lookup.h"
#include <QDialog>

class QLabel;
class QTableWidget;

namespace zem {

class Session;

// The reference-table lookup dialog.
// TF_Consulta: a full, sortable list of one reference table.  Digits typed
// on the grid search the first column (echoed in Panel4); Enter, OK or a
// double-click choose the current cell, Esc or Cancel choose nothing.
class TF_Consulta : public QDialog {
    Q_OBJECT
  public:
    TF_Consulta(Session &session, const ListLookup &kind, QWidget *parent = nullptr);

    // The text of the current cell when the dialog was accepted; empty otherwise.
    QString choice() const { return result_; }
    QTableWidget *grid() const { return grid_; }
    QString quickSearch() const;

  protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

  private:
    void load(Session &session, const ListLookup &kind);
    void choose();
    void quickSearchKey(int key, const QString &text);

    QTableWidget *grid_;
    QLabel *panel4_;
    QString result_;
};

// Mostra_Consulta: opens the list dialog of the kind modally and returns
// the chosen cell's text, or an empty text when it was cancelled (or the
// kind is unknown).
QString Mostra_Consulta(const QString &kind, Session &session, QWidget *parent = nullptr);

} // namespace zem
