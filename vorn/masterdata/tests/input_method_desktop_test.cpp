// The operator's input method against a real fcitx5 with its Qt frontend, on a virtual X display and
// a D-Bus session of the test's own; the program runs on that display as on a clerk's desktop.
#include "ledgero/ime.h"
#include "ledgero/utf8.h"
#include "masterdata_test_support.h"
#include "private_bus.h"
#include "vorn/masterdata/windows.h"
#include "vorn/shell/login.h"
#include "vorn/shell/modal.h"
#include "vorn/shell/windows.h"

#include <QApplication>
#include <QCoreApplication>
#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDeadlineTimer>
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLineEdit>
#include <QMdiSubWindow>
#include <QProcess>
#include <QSet>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>
#include <QTimer>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <gtest/gtest.h>
#include <memory>
#include <xcb/xcb.h>

using namespace vorn;
using mdtest::MasterDataFixture;

namespace {

// Xvfb, a private session bus and fcitx5 with keyboard-us and Pinyin in its group, each wait bounded.
// error() says what did not come up.
class Desktop {
public:
    Desktop() { error_ = start(); }

    ~Desktop() {
        fcitx_.terminate();
        if (!fcitx_.waitForFinished(5000)) {
            fcitx_.kill();
            fcitx_.waitForFinished(5000);
        }
        bus_.reset();
        xvfb_.terminate();
        if (!xvfb_.waitForFinished(5000)) {
            xvfb_.kill();
            xvfb_.waitForFinished(5000);
        }
    }

    QString error() const { return error_; }

    // The program under test then runs on this desktop, with fcitx5's Qt frontend.
    void enter() const {
        qputenv("DISPLAY", display_.toLocal8Bit());
        qputenv("DBUS_SESSION_BUS_ADDRESS", bus_->address().toLocal8Bit());
        qputenv("QT_QPA_PLATFORM", "xcb");
        qputenv("QT_IM_MODULE", "fcitx");
        qunsetenv("WAYLAND_DISPLAY");
    }

private:
    // Empty when everything came up, else what did not.
    QString start() {
        if (!home_.isValid())
            return "no temporary folder";
        const QString xvfb = QStandardPaths::findExecutable("Xvfb");
        const QString fcitx = QStandardPaths::findExecutable("fcitx5");
        if (xvfb.isEmpty() || fcitx.isEmpty())
            return "Xvfb or fcitx5 is not installed (test.sh installs them)";

        // Xvfb picks a free display and writes its number to the descriptor named.
        vorntest::dieWithTest(xvfb_);
        xvfb_.start(xvfb, {"-displayfd", "1", "-nolisten", "tcp", "-screen", "0", "1366x768x24"});
        if (!xvfb_.waitForStarted(10000))
            return "Xvfb did not start";
        QByteArray number;
        const QDeadlineTimer xDeadline(20000);
        while (!number.contains('\n') && !xDeadline.hasExpired() && xvfb_.state() == QProcess::Running) {
            xvfb_.waitForReadyRead(200);
            number += xvfb_.readAllStandardOutput();
        }
        if (!number.contains('\n'))
            return "Xvfb named no display: " + QString::fromUtf8(xvfb_.readAllStandardError());
        display_ = ":" + QString::fromLatin1(number).trimmed();

        bus_ = std::make_unique<vorntest::PrivateBus>();
        if (bus_->address().isEmpty())
            return "no dbus-daemon";

        writeProfile();
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("HOME", home_.path());
        env.insert("XDG_CONFIG_HOME", home_.filePath(".config"));
        env.insert("XDG_DATA_HOME", home_.filePath(".local/share"));
        env.insert("XDG_CACHE_HOME", home_.filePath(".cache"));
        // Its own runtime folder: the tests of both engines run side by side.
        QDir().mkpath(home_.filePath("run"));
        QFile::setPermissions(home_.filePath("run"),
                              QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        env.insert("XDG_RUNTIME_DIR", home_.filePath("run"));
        env.insert("DISPLAY", display_);
        env.insert("DBUS_SESSION_BUS_ADDRESS", bus_->address());
        env.remove("WAYLAND_DISPLAY");
        fcitx_.setProcessEnvironment(env);
        fcitx_.setProcessChannelMode(QProcess::MergedChannels);
        // Without the Wayland addons, which only look for a compositor here.
        vorntest::dieWithTest(fcitx_);
        fcitx_.start(fcitx, {"--disable=wayland,waylandim"});
        if (!fcitx_.waitForStarted(10000))
            return "fcitx5 did not start";
        if (!waitForPinyin())
            return QString("fcitx5 did not offer Pinyin on the bus (exit %1): ").arg(fcitx_.exitCode()) +
                   QString::fromUtf8(fcitx_.readAll());
        return {};
    }

    void writeProfile() {
        QDir().mkpath(home_.filePath(".config/fcitx5"));
        QFile profile(home_.filePath(".config/fcitx5/profile"));
        if (profile.open(QIODevice::WriteOnly))
            profile.write("[Groups/0]\nName=Default\nDefault Layout=us\nDefaultIM=pinyin\n\n"
                          "[Groups/0/Items/0]\nName=keyboard-us\nLayout=\n\n"
                          "[Groups/0/Items/1]\nName=pinyin\nLayout=\n\n"
                          "[GroupOrder]\n0=Default\n");
    }

    bool waitForPinyin() {
        QDBusConnection bus = QDBusConnection::connectToBus(bus_->address(), "vorn_desktop_setup");
        const QDeadlineTimer deadline(30000);
        bool ready = false;
        while (!ready && !deadline.hasExpired() && fcitx_.state() == QProcess::Running) {
            ready = groupHoldsPinyin(bus);
            if (!ready)
                QThread::msleep(100);
        }
        QDBusConnection::disconnectFromBus("vorn_desktop_setup");
        return ready;
    }

    static bool groupHoldsPinyin(const QDBusConnection& bus) {
        QDBusMessage m = QDBusMessage::createMethodCall(
            "org.fcitx.Fcitx5", "/controller", "org.fcitx.Fcitx.Controller1", "InputMethodGroupInfo");
        m.setArguments({QString("Default")});
        // Asked before it has its name, the bus would start a second fcitx5 of its own.
        m.setAutoStartService(false);
        const QDBusMessage reply = bus.call(m, QDBus::Block, 2000);
        if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().size() < 2)
            return false;
        const QDBusArgument items = reply.arguments().at(1).value<QDBusArgument>();
        bool found = false;
        items.beginArray();
        while (!items.atEnd()) {
            QString name, layout;
            items.beginStructure();
            items >> name >> layout;
            items.endStructure();
            found = found || name == "pinyin";
        }
        items.endArray();
        return found;
    }

    QTemporaryDir home_;
    QProcess xvfb_;
    QString display_;
    std::unique_ptr<vorntest::PrivateBus> bus_;
    QProcess fcitx_;
    QString error_;
};

QDBusMessage controller(const QString& method) {
    QDBusMessage m = QDBusMessage::createMethodCall("org.fcitx.Fcitx5", "/controller",
                                                    "org.fcitx.Fcitx.Controller1", method);
    m.setAutoStartService(false);
    return QDBusConnection::sessionBus().call(m, QDBus::Block, 2000);
}

QString answer(const QString& method) {
    const QDBusMessage reply = controller(method);
    return reply.arguments().isEmpty() ? QString("(no answer)") : reply.arguments().at(0).toString();
}

QList<ledgero::Fcitx5InputContext> inputContexts() {
    return ledgero::fcitx5InputContexts(answer("DebugInfo"));
}

QSet<QString> contextIds() {
    QSet<QString> ids;
    for (const auto& c : inputContexts())
        ids.insert(c.uuid);
    return ids;
}

// What fcitx5 reports for the field that has the focus in `window`: "pinyin, active" when the
// operator's input method is on there. `before`: the input contexts fcitx5 knew before the window
// opened; a window of its own must be seen through a new one.
QString focusedFieldAsFcitxSeesIt(QWidget& window, bool ownWindow, const QSet<QString>& before) {
    QWidget* focus = QApplication::focusWidget();
    if (!focus || !(focus == &window || window.isAncestorOf(focus)))
        return "the focus is not in the window";
    if (!qobject_cast<QLineEdit*>(focus))
        return QString("the focus is on a ") + focus->metaObject()->className();
    const QString self = QFileInfo(QCoreApplication::applicationFilePath()).fileName();
    int focused = 0;
    for (const auto& c : inputContexts()) {
        if (!c.focused)
            continue;
        ++focused;
        if (c.program != self)
            return "fcitx5's focus is in " + c.program;
        if (ownWindow && before.contains(c.uuid))
            return "fcitx5's focus is on an input context of another window";
    }
    if (focused != 1)
        return QString("fcitx5 has %1 focused input contexts:\n%2").arg(focused).arg(answer("DebugInfo"));
    return answer("CurrentInputMethod") + (answer("State") == "2" ? ", active" : ", inactive");
}

// Waits, bounded, until the focused field of `window` has Pinyin on; returns what fcitx5 reports.
QString waitForPinyin(QWidget& window, bool ownWindow, const QSet<QString>& before) {
    QString seen;
    (void)QTest::qWaitFor(
        [&] {
            seen = focusedFieldAsFcitxSeesIt(window, ownWindow, before);
            return seen == "pinyin, active";
        },
        10000);
    return seen;
}

// The Qt frontend puts a new input context in the X11 focus group with a message to fcitx5's X11 window,
// sent before its focus-in over D-Bus; fcitx5 reads it on a thread of its own and, on a busy machine,
// may handle it after the focus-in, which leaves the context unfocused. The message is sent again here,
// so that fcitx5 handles it late every time. False when there is no focused context or no X11 owner.
bool regroupFocusedContextLate() {
    QByteArray uuid;
    for (const auto& c : inputContexts())
        if (c.focused)
            uuid = QByteArray::fromHex(c.uuid.toLatin1());
    auto* x11 = qApp->nativeInterface<QNativeInterface::QX11Application>();
    xcb_connection_t* connection = x11 ? x11->connection() : nullptr;
    if (uuid.size() != 16 || !connection)
        return false;
    const char name[] = "_FCITX_SERVER";
    const std::unique_ptr<xcb_intern_atom_reply_t, decltype(&std::free)> atom(
        xcb_intern_atom_reply(connection, xcb_intern_atom(connection, 0, std::strlen(name), name), nullptr),
        &std::free);
    if (!atom)
        return false;
    const std::unique_ptr<xcb_get_selection_owner_reply_t, decltype(&std::free)> owner(
        xcb_get_selection_owner_reply(connection, xcb_get_selection_owner(connection, atom->atom), nullptr),
        &std::free);
    if (!owner || owner->owner == XCB_WINDOW_NONE)
        return false;
    xcb_client_message_event_t message;
    std::memset(&message, 0, sizeof message);
    message.response_type = XCB_CLIENT_MESSAGE;
    message.window = owner->owner;
    message.type = atom->atom;
    message.format = 8;
    std::memcpy(message.data.data8, uuid.constData(), 16);
    xcb_send_event(connection, 0, owner->owner, XCB_EVENT_MASK_NO_EVENT,
                   reinterpret_cast<const char*>(&message));
    xcb_flush(connection);
    return true;
}

// Waits as waitForPinyin, then has fcitx5 drop the window's input context as it does when it reads the
// frontend's focus-group message late, and watches the field for a second: Pinyin must come back there
// without a key being pressed, and stay.
QString waitForPinyinToStay(QWidget& window, bool ownWindow, const QSet<QString>& before) {
    QString seen = waitForPinyin(window, ownWindow, before);
    if (seen == "pinyin, active" && !regroupFocusedContextLate())
        return "the focus-group message could not be sent";
    const QDeadlineTimer watch(1000);
    while (seen == "pinyin, active" && !watch.hasExpired()) {
        QTest::qWait(20);
        seen = focusedFieldAsFcitxSeesIt(window, ownWindow, before);
        if (seen != "pinyin, active") {
            const QString lost = seen;
            seen = waitForPinyin(window, ownWindow, before);
            if (seen != "pinyin, active")
                return "on, then lost (" + lost + ") and not given back: " + seen;
        }
    }
    return seen;
}

class InputMethodOnDesktop : public ::testing::TestWithParam<std::string> {
protected:
    void SetUp() override {
        shell::registerWindows();
        masterdata::registerWindows();
    }
};
VORN_ENGINE_SUITE(InputMethodOnDesktop);

// Each entry window opened after the login, as the clerk opens it from the menu: 操作员修改 inside the
// main window, 货物名称维护 a window of its own; typing starts in Pinyin there, and Pinyin stays on.
TEST_P(InputMethodOnDesktop, TheOperatorsInputMethodIsOnInTheFocusedFieldOfAnEntryWindow) {
    MasterDataFixture f(GetParam());
    ledgero::setImeController(nullptr); // the controller for this desktop's fcitx5
    // fcitx5 goes on loading addons after it took its name on the bus, and on a busy machine may not
    // answer within the program's second for a while.
    QStringList listed;
    (void)QTest::qWaitFor(
        [&] {
            listed = ledgero::imeController().installedInputMethods();
            return !listed.isEmpty();
        },
        30000);
    EXPECT_EQ(listed, QStringList{"Pinyin"});
    f.db().exec("UPDATE PASS SET IME = 'Pinyin' WHERE BM = '00'");
    f.login("00");
    f.main().show();
    f.main().activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&f.main()));

    {
        SCOPED_TRACE("操作员修改");
        const QSet<QString> before = contextIds();
        f.main().menuAction("N24")->trigger();
        QMdiSubWindow* sub = f.main().background()->activeSubWindow();
        ASSERT_NE(sub, nullptr);
        auto* w = qobject_cast<TFORMCZY*>(sub->widget());
        ASSERT_NE(w, nullptr);
        // The clerk starts with the operator's name.
        w->Edit1->setFocus();
        EXPECT_EQ(waitForPinyinToStay(*w, false, before).toStdString(), "pinyin, active");
        sub->close();
    }
    {
        SCOPED_TRACE("货物名称维护");
        const QSet<QString> before = contextIds();
        QString seen;
        // The window runs modally as it does for the clerk; the look is taken from inside its loop.
        ScopedModalHook hook([&](QDialog& d) {
            QTimer::singleShot(0, &d, [&] {
                seen = QTest::qWaitForWindowActive(&d) ? waitForPinyinToStay(d, true, before)
                                                       : QString("the window did not get the focus");
                d.close();
            });
            return d.exec();
        });
        f.main().menuAction("sjcsh_mc")->trigger();
        EXPECT_EQ(seen.toStdString(), "pinyin, active");
    }
}

} // namespace

// The desktop is started only when tests run, not when they are listed; the program under test then
// runs on it.
int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    if (GTEST_FLAG_GET(list_tests)) {
        QCoreApplication app(argc, argv);
        return RUN_ALL_TESTS();
    }
    Desktop desktop;
    if (!desktop.error().isEmpty()) {
        std::fprintf(stderr, "No desktop for the input-method tests: %s\n", qPrintable(desktop.error()));
        return 1;
    }
    desktop.enter();
    int status = 0;
    {
        QApplication app(argc, argv);
        status = RUN_ALL_TESTS();
    }
    return status;
}
