/*
 * Builds and fills the month overview shown in the main window. It holds a panel of labelled
 * figures (stored production by bulletin kind, error lines by flag, and the state of the
 * installation) and a hand-painted bar chart of the establishment rows it is given. The
 * constructor creates each figure label through addFigure, which records the label in figures_
 * under its object name. display later writes each figure by composing the same name again, so the
 * keys used when building and when filling must match. refresh reads the figures through the
 * session, ends any open transaction and passes the result to display, or the error text to
 * showFailure. EstablishmentBars keeps its own copy of the rows and repaints from it on every
 * paint event.
 */
#include "month_overview_panel.h"
#include "core/app_state.h"
#include "core/session.h"
#include "platform/fb/db_error.h"
#include <QApplication>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>
#include <algorithm>

namespace zem {

namespace {

// The legend and the bars use the same two colours, so each legend swatch matches what is drawn.
const QColor kLinesColour(0x3b, 0x6e, 0xb5);
const QColor kErrorColour(0xc6, 0x28, 0x28);

// What each flag column judges, as the user knows the fields.
const struct {
    // There is one entry per flag, indexed by flag number like MonthOverview::kFlagColumns and
    // flagLines. An empty hint means the caption gets no tooltip.
    const char *caption, *hint;
} kFlagCaptions[MonthOverview::kFlags] = {
    {"Procedimento", ""},
    {"CBO", ""},
    {"Caráter de atendimento", ""},
    {"Idade", ""},
    {"Quantidade", ""},
    {"Outras críticas", "Competência, datas, números NHI, raça/cor e etnia"},
    {"Município", ""},
    {"CID", ""},
};

// A grid of captions and figures, tight enough for the main window.
QGridLayout *compactGrid(QWidget *box) {
    // The grid is constructed with the box as its parent, so it becomes the box's layout. The
    // caller only adds widgets to it.
    auto *grid = new QGridLayout(box);
    grid->setContentsMargins(8, 4, 8, 4);
    grid->setHorizontalSpacing(14);
    grid->setVerticalSpacing(2);
    return grid;
}

// The caption tables hold UTF-8 byte strings with accented letters. This converts them to QString
// so the accents display correctly.
QString L(const char *utf8) {
    return QString::fromUtf8(utf8);
}

} // namespace

// ---- EstablishmentBars ----------------------------------------------------

EstablishmentBars::EstablishmentBars(QWidget *parent) : QWidget(parent) {
    // The object name lets tests find the chart widget.
    setObjectName(QStringLiteral("Overview_Bars"));
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
}

// The rows are copied. updateGeometry is needed because minimumSizeHint depends on the figure
// widths of these rows. update schedules the repaint.
void EstablishmentBars::setBars(const std::vector<MonthOverview::Establishment> &bars) {
    bars_ = bars;
    updateGeometry();
    update();
}

// The text is "lines / error lines", each formatted by overviewCount. Both the size hint and the
// painter use this text, so the width that is measured is the width that is drawn.
QString EstablishmentBars::figures(const MonthOverview::Establishment &e) {
    return overviewCount(e.lines) + QStringLiteral(" / ") + overviewCount(e.errorLines);
}

// Each row is the font height plus 2 px. The legend row and every bar row use this same height.
int EstablishmentBars::rowHeight() const {
    return fontMetrics().height() + 2;
}

QSize EstablishmentBars::minimumSizeHint() const {
    const QFontMetrics fm = fontMetrics();
    // Measuring starts from a sample figure string. This keeps the hint from shrinking below that
    // width when the figures are small or there are no rows.
    int figuresWidth = fm.horizontalAdvance(QStringLiteral("0.000.000 / 0.000.000"));
    for (const auto &e : bars_)
        figuresWidth = std::max(figuresWidth, fm.horizontalAdvance(figures(e)));
    const int codeWidth = fm.horizontalAdvance(QStringLiteral("0000000")) + 8;
    // The width is the code column (a seven-digit sample plus 8), at least 60 px of bar, the
    // widest figures and 8 px of margin. The height is one legend row plus kOverviewEstablishments
    // bar rows plus 4. For example, with a 14 px font and 10 rows, the height is 16 × 11 + 4 =
    // 180.
    return {codeWidth + 60 + figuresWidth + 8, rowHeight() * (kOverviewEstablishments + 1) + 4};
}

void EstablishmentBars::paintEvent(QPaintEvent *) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing, false);
    const QFontMetrics fm = fontMetrics();
    const int h = rowHeight();

    // Legend on the first row: what the bar and the two figures are.
    int x = 0;
    // Each legend item draws a 10×10 swatch centred vertically in the first row, then its caption.
    // It moves x past the swatch (14 px) and past the text plus a 16 px gap.
    auto legend = [&](const QColor &colour, const QString &text) {
        p.fillRect(QRect(x, (h - 10) / 2, 10, 10), colour);
        x += 14;
        p.setPen(palette().color(QPalette::WindowText));
        p.drawText(QRect(x, 0, fm.horizontalAdvance(text) + 1, h), Qt::AlignVCenter, text);
        x += fm.horizontalAdvance(text) + 16;
    };
    legend(kLinesColour, QStringLiteral("linhas"));
    legend(kErrorColour, QStringLiteral("com erro"));

    // With no rows, only the legend and a centred message below the legend row are painted.
    if (bars_.empty()) {
        p.setPen(palette().color(QPalette::WindowText));
        p.drawText(rect().adjusted(0, h, 0, 0), Qt::AlignCenter,
                   QStringLiteral("Nenhuma linha armazenada."));
        return;
    }
    // The figures column is sized here from the actual rows. The painted width can differ from the
    // size hint.
    int figuresWidth = 0;
    for (const auto &e : bars_)
        figuresWidth = std::max(figuresWidth, fm.horizontalAdvance(figures(e)));
    const int codeWidth = fm.horizontalAdvance(QStringLiteral("0000000")) + 8;
    const int barLeft = codeWidth;
    // The bar span is whatever width remains after the code column, the figures and an 8 px
    // margin. It never drops below 10 px, so a narrow widget still shows bars.
    const int barSpan = std::max(10, width() - codeWidth - figuresWidth - 8);
    // Starting at 1 keeps the division from being by zero when every row has zero lines. Bars are
    // scaled to the largest row. For example, with most = 2000 and barSpan = 300, a row of 500
    // lines gets a 75 px bar and 20 error lines get a 3 px bar.
    qint64 most = 1;
    for (const auto &e : bars_)
        most = std::max(most, e.lines);

    int y = h;
    for (const auto &e : bars_) {
        p.setPen(palette().color(QPalette::WindowText));
        // An establishment with an empty code is shown with a placeholder text instead of a blank.
        const QString code = e.code.isEmpty() ? QStringLiteral("(vazio)") : e.code;
        p.drawText(QRect(0, y, codeWidth - 4, h), Qt::AlignVCenter | Qt::AlignLeft, code);
        // The lines bar is at least 1 px even for zero lines. The error bar is at least 1 px only
        // when there is an error line, so even a single error stays visible, while zero errors
        // draws nothing.
        const int full = std::max<int>(1, int(double(barSpan) * double(e.lines) / double(most)));
        const int bad =
            e.errorLines > 0
                ? std::max<int>(1, int(double(barSpan) * double(e.errorLines) / double(most)))
                : 0;
        // The error bar starts at the same left edge and is drawn over the lines bar, so its
        // length reads as a share of that row's lines. The figures follow 6 px after the end of
        // the lines bar.
        p.fillRect(QRect(barLeft, y + 3, full, h - 6), kLinesColour);
        if (bad)
            p.fillRect(QRect(barLeft, y + 3, bad, h - 6), kErrorColour);
        p.drawText(QRect(barLeft + full + 6, y, figuresWidth + 2, h),
                   Qt::AlignVCenter | Qt::AlignLeft, figures(e));
        y += h;
    }
}

// ---- MonthOverviewPanel ---------------------------------------------------

MonthOverviewPanel::MonthOverviewPanel(QWidget *parent) : QFrame(parent) {
    setObjectName(QStringLiteral("Overview_Panel"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(10, 6, 10, 6);
    layout->setSpacing(4);

    title_ = new QLabel(this);
    title_->setObjectName(QStringLiteral("Overview_Title"));
    QFont big = title_->font();
    // The title uses 1.3 times the default point size, in bold.
    big.setPointSizeF(big.pointSizeF() * 1.3);
    big.setBold(true);
    title_->setFont(big);
    title_->setStyleSheet(QStringLiteral("color: #0b3d91"));
    // failure_ shares the head row with the title and takes the remaining width (stretch 1). It
    // holds either the normal note or the failure text in red.
    failure_ = new QLabel(this);
    failure_->setObjectName(QStringLiteral("Overview_Note"));
    failure_->setWordWrap(true);
    auto *head = new QHBoxLayout;
    head->addWidget(title_);
    head->addSpacing(16);
    head->addWidget(failure_, 1);
    layout->addLayout(head);
    // nextStep_ stays hidden until display fills it. showFailure hides it again.
    nextStep_ = new QLabel(this);
    nextStep_->setObjectName(QStringLiteral("Overview_NextStep"));
    nextStep_->setWordWrap(true);
    nextStep_->setStyleSheet(QStringLiteral(
        "background: #fff4c2; color: #222222; border: 1px solid #d9b600; padding: 3px 6px"));
    QFont stepFont = nextStep_->font();
    stepFont.setBold(true);
    nextStep_->setFont(stepFont);
    nextStep_->hide();
    layout->addWidget(nextStep_);

    auto *columns = new QHBoxLayout;
    // The columns row gets the panel's spare height. In it, the left column keeps its natural
    // width, and the chart box takes the spare width (stretch 1 below).
    layout->addLayout(columns, 1);
    auto *left = new QVBoxLayout;
    columns->addLayout(left, 0);

    // Stored production by bulletin kind.
    auto *stored = new QGroupBox(QStringLiteral("Produção armazenada"), this);
    auto *grid = compactGrid(stored);
    // kinds go into the object names and kindCaptions are the column headings. Both use the same
    // column order as the kinds and keys arrays in display. The headings sit in row 0, in columns
    // 1 to 3.
    const char *kinds[] = {"ZEM", "ZEI", "Total"};
    const char *kindCaptions[] = {"Consolidada", "Individualizada", "Total"};
    for (int c = 0; c < 3; ++c) {
        auto *kindHead = new QLabel(L(kindCaptions[c]), stored);
        kindHead->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        QFont bold = kindHead->font();
        bold.setBold(true);
        kindHead->setFont(bold);
        grid->addWidget(kindHead, 0, c + 1);
    }
    // Each key becomes part of the object name "Overview_<key>_<kind>", for example
    // "Overview_Lines_ZEI". display writes these same five keys.
    const struct {
        const char *key, *caption;
    } rows[] = {{"Sheets", "Folhas"},
                {"Lines", "Linhas"},
                {"Ready", "Prontas para exportar"},
                {"Errors", "Com erro"},
                {"Unjudged", "Ainda não consistidas"}};
    int r = 1;
    for (const auto &row : rows) {
        grid->addWidget(new QLabel(L(row.caption), stored), r, 0);
        for (int c = 0; c < 3; ++c)
            grid->addWidget(addFigure(QStringLiteral("Overview_%1_%2")
                                          .arg(QLatin1String(row.key), QLatin1String(kinds[c])),
                                      stored),
                            r, c + 1);
        ++r;
    }
    left->addWidget(stored);

    // Lines with an error, by the flag that holds it, two to a row.
    auto *flags = new QGroupBox(QStringLiteral("Linhas com erro, por crítica"), this);
    auto *flagGrid = compactGrid(flags);
    for (int f = 0; f < MonthOverview::kFlags; ++f) {
        // Flags are laid out two to a row. Flag f goes to row f/2, with its caption in column 0 or
        // 2 and its figure beside it. For example, f = 5 gives row 2, caption in column 2 and
        // figure in column 3.
        const int row = f / 2, col = (f % 2) * 2;
        auto *caption = new QLabel(L(kFlagCaptions[f].caption), flags);
        if (*kFlagCaptions[f].hint)
            caption->setToolTip(L(kFlagCaptions[f].hint));
        flagGrid->addWidget(caption, row, col);
        flagGrid->addWidget(addFigure(QStringLiteral("Overview_Flag_%1")
                                          .arg(QLatin1String(MonthOverview::kFlagColumns[f])),
                                      flags),
                            row, col + 1);
    }
    auto *ageNote = new QLabel(QStringLiteral("Erros de idade não impedem a exportação."), flags);
    ageNote->setStyleSheet(QStringLiteral("color: #555555"));
    // With an even flag count, row kFlags/2 is the first free row below the pairs. The note spans
    // all four columns there.
    flagGrid->addWidget(ageNote, MonthOverview::kFlags / 2, 0, 1, 4);
    left->addWidget(flags);
    // The stretch keeps both boxes at the top of the left column.
    left->addStretch();

    auto *chartBox = new QGroupBox(
        QStringLiteral("Linhas por estabelecimento (os %1 maiores)").arg(kOverviewEstablishments),
        this);
    auto *chartLayout = new QVBoxLayout(chartBox);
    chartLayout->setContentsMargins(6, 4, 6, 4);
    bars_ = new EstablishmentBars(chartBox);
    chartLayout->addWidget(bars_);
    columns->addWidget(chartBox, 1);

    // The state of the installation, across the foot of the panel.
    auto *state = new QGroupBox(QStringLiteral("Situação"), this);
    auto *stateGrid = compactGrid(state);
    const struct {
        const char *key, *caption;
    } stateRows[] = {{"StagedLines", "Remessa aguardando revisão (linhas)"},
                     {"StagedDuplicates", "Duplicadas na remessa"},
                     {"Kit", "Versão do kit de tabelas"},
                     {"LastBackup", "Último backup"}};
    // The four state rows use the same two-to-a-row layout as the flags. Their values are
    // left-aligned, overriding the right alignment from addFigure, since they hold text such as
    // versions and dates. The stretch on columns 1 and 3 gives the spare width to the value
    // columns.
    for (int i = 0; i < 4; ++i) {
        const int row = i / 2, col = (i % 2) * 2;
        stateGrid->addWidget(new QLabel(L(stateRows[i].caption), state), row, col);
        QLabel *v =
            addFigure(QStringLiteral("Overview_%1").arg(QLatin1String(stateRows[i].key)), state);
        v->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
        stateGrid->addWidget(v, row, col + 1);
    }
    stateGrid->setColumnStretch(1, 1);
    stateGrid->setColumnStretch(3, 1);
    layout->addWidget(state);
}

// Each figure is right-aligned and selectable with the mouse. It is registered under its object
// name, which is the key both setFigure and figure look up.
QLabel *MonthOverviewPanel::addFigure(const QString &name, QWidget *parent) {
    auto *label = new QLabel(parent);
    label->setObjectName(name);
    label->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    label->setTextInteractionFlags(Qt::TextSelectableByMouse);
    figures_[name] = label;
    return label;
}

// An unknown name does nothing, so a key that does not match the constructor's leaves the label
// blank rather than failing.
void MonthOverviewPanel::setFigure(const QString &name, const QString &text) {
    if (QLabel *label = figures_.value(name))
        label->setText(text);
}

// An unknown name returns an empty string.
QString MonthOverviewPanel::figure(const QString &name) const {
    const QLabel *label = figures_.value(name);
    return label ? label->text() : QString();
}

QString MonthOverviewPanel::nextStepText() const {
    return nextStep_->text();
}

void MonthOverviewPanel::refresh(Session &session, const QString &competence, const QDate &today) {
    // A month of a million lines takes seconds to sum up.
    QApplication::setOverrideCursor(Qt::WaitCursor);
    // The glance stays on screen while the workstation sits idle, every
    // screen closed: the transaction is ended, so that an idle workstation
    // holds no lock and holds back neither the server's garbage collection
    // nor the consistency run's set-based write.  Work a screen left pending
    // is committed with it, as closing the program would.
    const bool pending = session.inTransaction();
    // pending records whether a screen had left a transaction open before the read. On success,
    // any open transaction is committed. On failure, only a transaction the read itself opened is
    // rolled back, and one left pending by a screen stays open.
    try {
        display(readMonthOverview(session), competence, today);
        if (session.inTransaction())
            session.commit();
    } catch (const Error &e) {
        if (!pending && session.inTransaction())
            session.rollback();
        showFailure(e.text());
    }
    // The cursor is restored on both the success path and the caught-failure path.
    QApplication::restoreOverrideCursor();
}

void MonthOverviewPanel::display(const MonthOverview &o, const QString &competence,
                                 const QDate &today) {
    // competenceDisplay formats the title, and the next-step line comes from nextStep, which
    // judges the overview against the competence and today's date.
    title_->setText(QStringLiteral("Produção da competência ") + competenceDisplay(competence));
    nextStep_->setText(QStringLiteral("Próximo passo: ") + nextStep(o, competence, today));
    nextStep_->show();
    const MonthOverview::Kind total = o.total();
    // This clears the red style that showFailure may have set, so the note returns to its normal
    // colour after a failure followed by a successful read.
    failure_->setStyleSheet(QString());
    failure_->setText(total.lines == 0 ? QStringLiteral("Nenhuma produção armazenada.")
                                       : QStringLiteral("Como está agora no banco."));
    // The total is computed once and fills the third column. The order matches the constructor's
    // columns.
    const MonthOverview::Kind *kinds[] = {&o.consolidated, &o.individualised, &total};
    const char *keys[] = {"ZEM", "ZEI", "Total"};
    for (int c = 0; c < 3; ++c) {
        const auto set = [&](const char *row, qint64 n) {
            setFigure(
                QStringLiteral("Overview_%1_%2").arg(QLatin1String(row), QLatin1String(keys[c])),
                overviewCount(n));
        };
        set("Sheets", kinds[c]->sheets);
        set("Lines", kinds[c]->lines);
        set("Ready", kinds[c]->ready());
        set("Errors", kinds[c]->errorLines);
        set("Unjudged", kinds[c]->unjudged);
    }
    for (int f = 0; f < MonthOverview::kFlags; ++f)
        setFigure(
            QStringLiteral("Overview_Flag_%1").arg(QLatin1String(MonthOverview::kFlagColumns[f])),
            overviewCount(o.flagLines[f]));
    setFigure(QStringLiteral("Overview_StagedLines"), overviewCount(o.stagedLines));
    setFigure(QStringLiteral("Overview_StagedDuplicates"), overviewCount(o.stagedDuplicates));
    // An empty kit version and an invalid backup time are shown as explanatory text instead of a
    // blank label.
    setFigure(QStringLiteral("Overview_Kit"),
              o.kitVersion.isEmpty() ? QStringLiteral("nenhum kit importado") : o.kitVersion);
    setFigure(QStringLiteral("Overview_LastBackup"),
              o.lastBackup.isValid() ? o.lastBackup.toString(QStringLiteral("dd/MM/yyyy HH:mm"))
                                     : QStringLiteral("nenhum backup registrado"));
    // The chart copies the establishment rows and repaints itself.
    bars_->setBars(o.establishments);
}

void MonthOverviewPanel::showFailure(const QString &text) {
    nextStep_->hide(); // what to do next is not known without the figures
    failure_->setStyleSheet(QStringLiteral("color: #c62828"));
    failure_->setText(QStringLiteral("Não foi possível ler a produção do banco: ") + text);
}

} // namespace zem
