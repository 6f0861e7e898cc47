// The operator's input method in a new window, switched through the fcitx5 backend against a stand-in
// controller that learns of the window's focus late, or not at all until the frontend tells it again.
#include "fake_fcitx.h"
#include "ledgero/ime.h"
#include "shell_fixture.h"
#include "vorn/shell/windows.h"

#include <QApplication>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QScopeGuard>
#include <QTest>
#include <QWindow>
#include <gtest/gtest.h>

using namespace vorn;
using vorntest::ShellFixture;

namespace {

class OperatorIme : public ::testing::TestWithParam<std::string> {
protected:
    void SetUp() override {
        shell::registerWindows();
        VORN_NEED_BUS(daemon);
        ASSERT_TRUE(stand.registered());
        ledgero::setImeController(ledgero::makeImeController(daemon.client()));
        f = std::make_unique<ShellFixture>(GetParam());
        f->db().exec("UPDATE PASS SET IME = 'pinyin' WHERE BM = '00'");
        f->login("00");
        f->main().show();
        f->main().activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&f->main()));
    }
    void TearDown() override {
        f.reset();
        ledgero::setImeController(nullptr);
    }

    // The operators window, opened from the menu as the clerk opens it; it asks for the input method.
    QMdiSubWindow* openEntryWindow() {
        f->main().menuAction("N24")->trigger();
        return f->main().background()->activeSubWindow();
    }
    // What reached fcitx5 since `from` calls.
    QString callsSince(int from) { return fake.calls().mid(from).join(", "); }
    static void settle() {
        QCoreApplication::processEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    vorntest::FakeBus daemon;
    vorntest::FakeFcitx fake;
    vorntest::Stand stand{daemon, fake, "org.fcitx.Fcitx5", "/controller"};
    std::unique_ptr<ShellFixture> f;
};
VORN_ENGINE_SUITE(OperatorIme);

TEST_P(OperatorIme, SwitchesOnceFcitxReportsTheWindowsFocus) {
    const struct {
        const char* what;
        int unfocusedReports; // before fcitx5 reports the focus on its own
        bool untilToldAgain;  // fcitx5 lost the focus-in and reports it only once the frontend sends it again
    } cases[] = {
        {"reported at once", 0, false},
        {"reported a few tries later", 3, false},
        {"reported later than the frontend is reminded", 12, false},
        {"lost until the frontend tells fcitx5 again", 0, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const int from = fake.calls().size();
        const int elsewhere = fake.switchesElsewhere();
        if (c.untilToldAgain)
            fake.setProgramFocused(false);
        else
            fake.seeProgramFocusAfter(c.unfocusedReports);
        QMdiSubWindow* sub = openEntryWindow();
        ASSERT_NE(sub, nullptr);
        // The focus is in the new window by now: a new focus object from here on is a reminder.
        QMetaObject::Connection told;
        if (c.untilToldAgain)
            told = QObject::connect(f->main().windowHandle(), &QWindow::focusObjectChanged,
                                    [this] { fake.setProgramFocused(true); });
        const auto disconnect = qScopeGuard([&] { QObject::disconnect(told); });
        EXPECT_TRUE(QTest::qWaitFor([&] { return fake.calls().size() > from; }, 20000));
        settle();
        EXPECT_EQ(callsSince(from).toStdString(), "SetCurrentIM pinyin, Activate");
        EXPECT_EQ(fake.switchesElsewhere(), elsewhere) << "switched while fcitx5 had another program's focus";
        QWidget* focus = QApplication::focusWidget();
        EXPECT_TRUE(focus && sub->isAncestorOf(focus)) << "the reminder moved the focus";
        sub->close();
        settle();
    }
}

// fcitx5 reads a focus message of the frontend's late and unfocuses the window's input context just
// after the switch was read back; it takes the context back once the frontend tells it the focus again.
TEST_P(OperatorIme, TheSwitchHoldsWhenFcitxDropsTheContextJustAfterIt) {
    const struct {
        const char* what;
        bool keepsSwitch;
        const char* calls;
    } cases[] = {
        {"the context comes back switched", true, "SetCurrentIM pinyin, Activate"},
        {"the context comes back with plain keys", false,
         "SetCurrentIM pinyin, Activate, SetCurrentIM pinyin, Activate"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const int from = fake.calls().size();
        const int elsewhere = fake.switchesElsewhere();
        fake.setProgramFocused(true);
        fake.dropContextOnceSwitched(c.keepsSwitch);
        QMdiSubWindow* sub = openEntryWindow();
        ASSERT_NE(sub, nullptr);
        const auto told = QObject::connect(f->main().windowHandle(), &QWindow::focusObjectChanged,
                                           [this] { fake.setProgramFocused(true); });
        const auto disconnect = qScopeGuard([&] { QObject::disconnect(told); });
        EXPECT_TRUE(QTest::qWaitFor([&] { return fake.calls().size() > from; }, 20000));
        EXPECT_TRUE(QTest::qWaitFor([&] { return fake.programFocusedWith("pinyin"); }, 5000))
            << "the window's field was left without its input method";
        // The watch ends on its own while the focus stays.
        EXPECT_TRUE(QTest::qWaitFor([&] { return !sub->findChild<QObject*>("vorn_pending_ime"); }, 20000));
        EXPECT_TRUE(fake.programFocusedWith("pinyin"));
        EXPECT_EQ(callsSince(from).toStdString(), c.calls);
        EXPECT_EQ(fake.switchesElsewhere(), elsewhere) << "switched while fcitx5 had another program's focus";
        QWidget* focus = QApplication::focusWidget();
        EXPECT_TRUE(focus && sub->isAncestorOf(focus)) << "the reminder moved the focus";
        sub->close();
        settle();
    }
}

// Switched, then left: fcitx5 has another program's focus from then on, and is left to it.
TEST_P(OperatorIme, NeitherRemindsNorSwitchesAWindowLeftAfterTheSwitch) {
    QMdiSubWindow* sub = openEntryWindow();
    ASSERT_NE(sub, nullptr);
    ASSERT_TRUE(QTest::qWaitFor([&] { return fake.programFocusedWith("pinyin"); }, 20000));
    QLineEdit other;
    other.show();
    other.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&other));
    fake.setProgramFocused(false);
    int reminders = 0;
    const auto counting = QObject::connect(f->main().windowHandle(), &QWindow::focusObjectChanged,
                                           [&reminders] { ++reminders; });
    QTest::qWait(1000);
    QObject::disconnect(counting);
    EXPECT_EQ(fake.calls().join(", ").toStdString(), "SetCurrentIM pinyin, Activate");
    EXPECT_EQ(reminders, 0) << "reminded fcitx5 of a window without the focus";
}

TEST_P(OperatorIme, NeverSwitchesAWindowTheFocusHasLeft) {
    fake.setProgramFocused(false);
    QMdiSubWindow* sub = openEntryWindow();
    ASSERT_NE(sub, nullptr);
    const int asked = fake.focusReports();
    ASSERT_TRUE(QTest::qWaitFor([&] { return fake.focusReports() > asked + 1; }, 20000));

    // The clerk turns to another window before fcitx5 saw the new one; fcitx5 then has its focus.
    QLineEdit other;
    other.show();
    other.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&other));
    fake.setProgramFocused(true);
    settle();
    int reminders = 0;
    const auto counting = QObject::connect(f->main().windowHandle(), &QWindow::focusObjectChanged,
                                           [&reminders] { ++reminders; });
    // Twenty tries' and four reminders' time of a window that keeps the focus.
    QTest::qWait(1000);
    QObject::disconnect(counting);
    EXPECT_EQ(fake.calls().join(", ").toStdString(), "");
    EXPECT_EQ(reminders, 0) << "reminded fcitx5 of a window without the focus";

    // Back in the window, the switch follows there.
    f->main().activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&f->main()));
    EXPECT_TRUE(QTest::qWaitFor([&] { return !fake.calls().isEmpty(); }, 20000));
    EXPECT_EQ(fake.calls().join(", ").toStdString(), "SetCurrentIM pinyin, Activate");
    EXPECT_EQ(fake.switchesElsewhere(), 0);
}

} // namespace
