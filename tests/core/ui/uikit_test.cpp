// The shared screen kit on real widgets: the toolkit's texts in
// Portuguese, and the boxes of the desktop prompter, which take no key
// typed before they could be seen and stand beside the field they ask about.
#include "core/ui/qt_prompter.h"
#include "core/ui/translations.h"
#include "entry/ui/screen_driver.h"
#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>
#include <QTranslator>
#include <QVBoxLayout>
#include <functional>
#include <gtest/gtest.h>

using namespace zem;

namespace {

class UiKit : public ::testing::Test {
  protected:
    void SetUp() override { test::ensureApplication("uikit_tests"); }

    // Runs answer on the box the prompter opens, from inside its own loop.
    static void whenBox(std::function<void(QMessageBox *)> answer) {
        QTimer::singleShot(0, [answer] {
            auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
            if (!box) {
                whenBox(answer);
                return;
            }
            answer(box);
        });
    }
    static QPushButton *buttonOf(QMessageBox *box, const char *text) {
        for (QAbstractButton *b : box->buttons())
            if (b->text() == QString::fromUtf8(text))
                return qobject_cast<QPushButton *>(b);
        ADD_FAILURE() << "no button " << text;
        return nullptr;
    }
};

TEST_F(UiKit, TheToolkitsOwnButtonsSpeakPortuguese) {
    ASSERT_TRUE(installToolkitTranslations(*qApp));
    QDialogButtonBox buttons(QDialogButtonBox::Ok | QDialogButtonBox::Cancel |
                             QDialogButtonBox::Open);
    EXPECT_EQ(buttons.button(QDialogButtonBox::Cancel)->text(), QStringLiteral("Cancelar"));
    EXPECT_EQ(buttons.button(QDialogButtonBox::Open)->text(), QStringLiteral("Abrir"));
    // The other tests of this program see the toolkit's own texts again.
    for (QTranslator *t : qApp->findChildren<QTranslator *>())
        QCoreApplication::removeTranslator(t);
}

// Keys typed while the box was not yet on the screen, or in the first
// moment it is, do not answer it; afterwards they do.
TEST_F(UiKit, KeysTypedAheadOfAQuestionDoNotAnswerIt) {
    QtPrompter prompter;
    for (const bool guarded : {true, false}) {
        SCOPED_TRACE(guarded ? "guarded" : "after the guard");
        prompter.setAnswerGuard(guarded ? 600000 : 0);
        bool stillAsking = false;
        whenBox([&](QMessageBox *box) {
            QTest::keyClick(buttonOf(box, "&Sim"), Qt::Key_Space);
            stillAsking = box->isVisible();
            if (stillAsking)
                buttonOf(box, "&Não")->click();
        });
        EXPECT_EQ(prompter.confirm(QStringLiteral("Continua?")), !guarded);
        EXPECT_EQ(stillAsking, guarded);
    }
}

// Keys still waiting to be delivered when a box is about to open were typed
// for the screen beneath: they are dropped, not typed into it nor given to
// the box.
TEST_F(UiKit, KeysWaitingWhenABoxOpensAreDropped) {
    QLineEdit field;
    field.show();
    field.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&field));
    for (const QEvent::Type t : {QEvent::KeyPress, QEvent::KeyRelease})
        QCoreApplication::postEvent(
            &field, new QKeyEvent(t, Qt::Key_S, Qt::NoModifier, QStringLiteral("S")));
    dropTypedAhead();
    EXPECT_EQ(field.text(), QString());
    QTest::keyClicks(&field, QStringLiteral("ok")); // keys typed afterwards reach it
    EXPECT_EQ(field.text(), QStringLiteral("ok"));
    field.clear();

    // The same through a question: the key waiting does not reach the field.
    QtPrompter prompter;
    prompter.setAnswerGuard(0);
    QCoreApplication::postEvent(
        &field, new QKeyEvent(QEvent::KeyPress, Qt::Key_N, Qt::NoModifier, QStringLiteral("N")));
    whenBox([&](QMessageBox *box) { buttonOf(box, "&Sim")->click(); });
    EXPECT_TRUE(prompter.confirm(QStringLiteral("Continua?")));
    EXPECT_EQ(field.text(), QString());
}

TEST_F(UiKit, AQuestionAboutAFieldStandsBesideItsRow) {
    const QRect screen(0, 0, 800, 600);
    const struct {
        QRect keepClear;
        QSize box;
        QPoint at;
    } cases[] = {
        {QRect(100, 100, 300, 30), QSize(200, 120), QPoint(100, 136)}, // below
        {QRect(100, 500, 300, 30), QSize(200, 120), QPoint(100, 374)}, // no room below: above
        {QRect(700, 100, 90, 30), QSize(200, 120), QPoint(600, 136)},  // kept on the screen
        {QRect(0, 50, 800, 500), QSize(200, 120), QPoint(0, 480)},     // no room: the bottom
    };
    for (const auto &c : cases)
        EXPECT_EQ(besidePosition(c.keepClear, c.box, screen), c.at) << c.keepClear.y();

    // A form of two rows: caption, field and description on each.
    QWidget form;
    auto *rows = new QVBoxLayout(&form);
    QLineEdit *fields[2];
    QLabel *descriptions[2];
    for (int r = 0; r < 2; ++r) {
        auto *row = new QHBoxLayout;
        row->addWidget(new QLabel(QStringLiteral("Campo"), &form));
        fields[r] = new QLineEdit(&form);
        row->addWidget(fields[r]);
        descriptions[r] = new QLabel(QStringLiteral("DESCRIÇÃO DO CÓDIGO"), &form);
        row->addWidget(descriptions[r]);
        rows->addLayout(row);
        rows->addSpacing(40);
    }
    form.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
    const auto global = [](const QWidget *w) { return QRect(w->mapToGlobal(QPoint()), w->size()); };
    const QRect row = rowAround(fields[1]);
    EXPECT_TRUE(row.contains(global(fields[1])));
    EXPECT_TRUE(row.contains(global(descriptions[1])));
    EXPECT_FALSE(row.intersects(global(fields[0])));

    // The desktop prompter's box keeps clear of it.
    QtPrompter prompter;
    prompter.setAnswerGuard(0);
    QRect boxArea;
    whenBox([&](QMessageBox *box) {
        boxArea = box->frameGeometry();
        buttonOf(box, "&Não")->click();
    });
    EXPECT_FALSE(prompter.confirmBeside(QStringLiteral("Continua?"), row));
    EXPECT_TRUE(boxArea.isValid());
    EXPECT_FALSE(boxArea.intersects(row));
}

} // namespace
