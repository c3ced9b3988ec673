// Time of the individualised line dialog's OK (every check and lookup, and
// the patient register write) and of leaving each of its fields, on the real
// dialog (offscreen) with a full-size generated table kit imported into a
// fresh database.  Prints the median and the 99th percentile.
//
//   line_dialog_bench [lines] [--scale F]
//
// Targets: OK under 10 ms median, each field exit under 5 ms median.
#include "bench_support.h"
#include "core/app_state.h"
#include "entry/individualised_line.h"
#include "entry/ui/individualised_line_dialog.h"
#include "kit_generator.h"
#include "reference/kit_import.h"
#include "rules/text_helpers.h"
#include "rules/validators.h"
#include "support/test_db.h"
#include <QApplication>
#include <QComboBox>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QPushButton>
#include <QtTest>
#include <cstdio>
#include <map>
#include <vector>

using namespace zem;
using namespace zem::bench;

namespace {

// A definitive patient NHI number: 11 digits of its own, then "000" and the
// check digit, or "001" and the digit recomputed when the first one is 10.
QString patientNhi(int n) {
    const QString eleven = QStringLiteral("2") + Zeros_Esquerda(n, 10);
    int sum = 0;
    for (int pos = 0; pos < 11; ++pos)
        sum += eleven.at(pos).digitValue() * (15 - pos);
    int dv = (11 - sum % 11) % 11;
    QString middle = QStringLiteral("000");
    if (dv == 10) {
        dv = 11 - (sum + 2) % 11;
        middle = QStringLiteral("001");
    }
    return eleven + middle + QString::number(dv);
}

} // namespace

int main(int argc, char **argv) {
    BenchApplication app(argc, argv);
    Arguments &args = app.args;
    const double scale = args.option("--scale", 1.0);
    const int lines = args.count(200);

    const bench::KitSize size = bench::KitSize::full().scaled(scale);
    test::TempDatabase db;
    db.setCompetence(QString::fromLatin1(bench::kKitCompetence));
    const bench::ImportedKit kit =
        bench::importGeneratedKit(db.session(), size, KitImport::currentCompetence(db.session()));
    if (!kit.ok)
        return 1;
    std::printf("kit of %lld records generated and imported in %.1f s\n",
                static_cast<long long>(size.records()), kit.seconds());

    AppState state;
    refreshFromDatabase(db.session(), state);
    YesPrompter prompter;
    const QString cmp = state.competence;
    const QString attendance =
        QStringLiteral("10/") + cmp.mid(4, 2) + QLatin1Char('/') + cmp.left(4);

    // Field order of the dialog; each is left for the next one.
    const char *const order[] = {
        "NHI_Edit",       "Nome_Edit",         "DT_NASC_MaskEdit", "Sexo_Edit", "RacaCor_ComboBox",
        "Municipio_Edit", "DT_ATEND_MaskEdit", "PA_Edit",          "QTD_Edit",  "CID_Edit",
        "CATEN_Edit",     "NumAuto_Edit",      "BitBtn1"};
    std::map<std::string, std::vector<double>> exits;
    std::vector<double> ok;
    int accepted = 0;
    for (int i = 0; i < lines; ++i) {
        // A line the kit accepts without a question, of a patient of its own.
        const bench::AcceptedCodes codes = bench::acceptedCodes(i, size);
        IndividualisedLine line;
        line.patientNhi = patientNhi(i);
        line.name = QStringLiteral("PACIENTE ") + QString::number(i);
        line.birthDate = QStringLiteral("15/03/1990");
        line.sex = codes.sex;
        line.municipality = codes.municipality;
        line.attendanceDate = attendance;
        line.procedure = Digito_Procedimento(codes.procedure);
        line.quantity = QStringLiteral("1");
        line.cid = codes.cid;
        line.caten = QStringLiteral("01");
        line.raceColour = QStringLiteral("01 Branca ");
        LineDialogContext ctx;
        ctx.row = 1 + i % 20;
        ctx.professionalNhi = QStringLiteral("100000000000007");
        ctx.professionalCbo = QStringLiteral("220013");
        ctx.competence = cmp;

        TF_cad_Seq_ZEI dialog(db.session(), prompter, state);
        dialog.fill(line, ctx);
        dialog.show();
        dialog.activateWindow();
        if (!QTest::qWaitForWindowActive(&dialog)) {
            std::fprintf(stderr, "the dialog did not become active\n");
            return 1;
        }
        settle();
        for (size_t f = 0; f + 1 < std::size(order); ++f) {
            QWidget *to = dialog.findChild<QWidget *>(QString::fromLatin1(order[f + 1]));
            QElapsedTimer e;
            e.start();
            to->setFocus();
            settle();
            exits[order[f]].push_back(double(e.nsecsElapsed()) / 1e6);
        }
        auto *button = dialog.findChild<QPushButton *>(QStringLiteral("BitBtn1"));
        QElapsedTimer e;
        e.start();
        button->click();
        ok.push_back(double(e.nsecsElapsed()) / 1e6);
        accepted += dialog.closeMark() == TF_cad_Seq_ZEI::kClosedByOk;
        dialog.close();
    }
    db.session().rollback();

    std::printf("%d lines, %d accepted by OK; %d questions and %d boxes answered on the way\n",
                lines, accepted, prompter.questions, prompter.boxes);
    for (const auto &[text, count] : prompter.texts)
        std::printf("  %4d x %s\n", count,
                    qPrintable(QString(text).replace(QLatin1Char('\r'), QLatin1Char(' '))));
    std::printf("%-18s %10s %10s %10s\n", "step", "median ms", "p99 ms", "max ms");
    bool met = true;
    const Spread okf = spreadOf(ok);
    met = met && okf.median < 10;
    std::printf("%-18s %10.3f %10.3f %10.3f   (target: median < 10 ms)\n", "OK", okf.median,
                okf.p99, okf.max);
    for (size_t f = 0; f + 1 < std::size(order); ++f) {
        const Spread x = spreadOf(exits[order[f]]);
        met = met && x.median < 5;
        std::printf("leave %-12s %10.3f %10.3f %10.3f   (target: median < 5 ms)\n", order[f],
                    x.median, x.p99, x.max);
    }
    std::printf("targets %s\n", met ? "met" : "NOT met");
    return 0;
}
