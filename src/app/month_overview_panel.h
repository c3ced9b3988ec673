#pragma once
#include "core/month_overview.h"
#include <QDate>
#include <QFrame>
#include <QMap>

class QLabel;

namespace zem {

class Session;

// Lines and error lines of the largest establishments as horizontal bars,
// painted by hand: the establishment code, a bar of its lines with the
// part in error drawn over it, and both figures.
class EstablishmentBars : public QWidget {
    Q_OBJECT
  public:
    explicit EstablishmentBars(QWidget *parent = nullptr);
    void setBars(const std::vector<MonthOverview::Establishment> &bars);
    const std::vector<MonthOverview::Establishment> &bars() const { return bars_; }
    // The figures written beside a bar, as the chart paints them.
    static QString figures(const MonthOverview::Establishment &e);
    QSize minimumSizeHint() const override;

  protected:
    void paintEvent(QPaintEvent *) override;

  private:
    int rowHeight() const;
    std::vector<MonthOverview::Establishment> bars_;
};

// The month at a glance, shown in the main window once a user is logged
// in.  Every figure sits in a label named after what it shows, so that
// tests read what the user reads.
class MonthOverviewPanel : public QFrame {
    Q_OBJECT
  public:
    explicit MonthOverviewPanel(QWidget *parent = nullptr);

    // Reads the figures again for the current competence (AAAAMM); a
    // database failure is shown in the panel itself (the figures are
    // informative, the work goes on).  Today dates the last backup.
    void refresh(Session &session, const QString &competence, const QDate &today);
    void display(const MonthOverview &o, const QString &competence, const QDate &today);
    void showFailure(const QString &text);

    // The one line that says what to do next.
    QString nextStepText() const;

    // The text of a figure label by its object name ("Overview_Lines_ZEM", ...).
    QString figure(const QString &name) const;
    EstablishmentBars *bars() const { return bars_; }

  private:
    QLabel *addFigure(const QString &name, QWidget *parent);
    void setFigure(const QString &name, const QString &text);

    QMap<QString, QLabel *> figures_;
    QLabel *title_ = nullptr;
    QLabel *failure_ = nullptr;
    QLabel *nextStep_ = nullptr;
    EstablishmentBars *bars_ = nullptr;
};

} // namespace zem
