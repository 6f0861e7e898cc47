// The fcitx5 and IBus backends against stand-ins on a private D-Bus daemon.
#include "fake_fcitx.h"
#include "ledgero/ime.h"
#include "ledgero/newfunc.h"

#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusError>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusVariant>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <mutex>
#include <optional>

namespace {

// What the IBus daemon sends for an engine: a serialised object whose first fields are these.
struct EngineDesc {
    // Only the two names the test reads back; the writing operator fills in the remaining fields.
    QString name, longName;
};

} // namespace

// Q_DECLARE_METATYPE has to stand at global scope, which is why the anonymous namespace is closed
// around it and reopened.
Q_DECLARE_METATYPE(EngineDesc)

namespace {

// Writes the fields in the order the reader below expects: the type name and an empty attachment
// map first, then the name and long name, then constant trailing fields.
QDBusArgument& operator<<(QDBusArgument& a, const EngineDesc& e) {
    a.beginStructure();
    a << QString("IBusEngineDesc") << QVariantMap() << e.name << e.longName << QString("description")
      << QString("zh_CN") << QString("GPL") << QString("author") << QString("icon") << QString("us") << 99u;
    a.endStructure();
    return a;
}
// The type and attachments are read only to get past them to the two names.
const QDBusArgument& operator>>(const QDBusArgument& a, EngineDesc& e) {
    QString type;
    QVariantMap attachments;
    a.beginStructure();
    a >> type >> attachments >> e.name >> e.longName;
    a.endStructure();
    return a;
}

// Answers what the IBus backend asks of the daemon, and records the engines it switches to.
class FakeIbus : public QDBusVirtualObject {
public:
    // Registering the meta type lets QVariant::fromValue(EngineDesc) be marshalled as a D-Bus
    // structure in the replies.
    FakeIbus() { qDBusRegisterMetaType<EngineDesc>(); }
    QString introspect(const QString&) const override { return {}; }

    // calls() reads calls_ from the test's thread, so the handler changes calls_ and global_ only
    // while it holds the same mutex.
    bool handleMessage(const QDBusMessage& m, const QDBusConnection& bus) override {
        QVariantList reply;
        {
            std::lock_guard lock(mutex_);
            // For org.freedesktop.DBus.Properties.Get, argument 0 is the interface and argument 1
            // the property name.
            const QString property = m.arguments().value(1).toString();
            if (m.member() == "Get" && property == "ActiveEngines") {
                QVariantList engines;
                // 'Wubi' and 'wubi' differ only in case, which makes the backend list the second
                // one by its engine name. The xkb entry is a keyboard layout, and the backend
                // leaves it out.
                for (const EngineDesc& e :
                     {EngineDesc{"xkb:us::eng", "English (US)"},
                      EngineDesc{"libpinyin", "Intelligent Pinyin"},
                      EngineDesc{"table:wubi-jidian86", "Wubi"}, EngineDesc{"m17n:zh:wubi", "wubi"}})
                    engines << QVariant::fromValue(e);
                // The list goes out wrapped in a QDBusVariant, as a property value is.
                reply << QVariant::fromValue(QDBusVariant(engines));
            } else if (m.member() == "Get" && property == "GlobalEngine") {
                // The property is itself a variant, so the description comes wrapped twice.
                const QDBusVariant desc(QVariant::fromValue(EngineDesc{global_, global_}));
                reply << QVariant::fromValue(QDBusVariant(QVariant::fromValue(desc)));
            } else if (m.member() == "SetGlobalEngine") {
                global_ = m.arguments().value(0).toString();
                calls_ << "SetGlobalEngine " + global_;
            } else {
                // Any other message gets an error reply and returns at once, so no second, empty
                // reply follows.
                bus.send(m.createErrorReply(QDBusError::UnknownMethod, m.member()));
                return true;
            }
        }
        // SetGlobalEngine is answered with an empty reply after global_ and the call log are
        // updated.
        bus.send(m.createReply(reply));
        return true;
    }

    QStringList calls() {
        std::lock_guard lock(mutex_);
        return calls_;
    }

private:
    std::mutex mutex_;
    QStringList calls_;
    // Starts on the keyboard layout engine, so the first closeIme in the IBus test finds nothing
    // to switch off.
    QString global_ = "xkb:us::eng";
};

using vorntest::FakeFcitx;
using vorntest::Stand;
using PrivateBus = vorntest::FakeBus;

// Sets environment variables for one test and puts the old values back.
class ScopedEnv {
public:
    // Only the first set of a name saves its old value, so the destructor restores the state from
    // before the test even when later cases set the same name again. A null QString, written {} in
    // the case tables, unsets the variable.
    void set(const char* name, const QString& value) {
        if (!saved_.contains(name))
            saved_.insert(name,
                          qEnvironmentVariableIsSet(name) ? std::optional(qgetenv(name)) : std::nullopt);
        if (value.isNull())
            qunsetenv(name);
        else
            qputenv(name, value.toLocal8Bit());
    }
    ~ScopedEnv() {
        for (auto it = saved_.cbegin(); it != saved_.cend(); ++it) {
            if (it.value())
                qputenv(it.key().constData(), *it.value());
            else
                qunsetenv(it.key().constData());
        }
    }

private:
    // nullopt marks a variable that was not set; the destructor unsets such a variable instead of
    // setting it to an empty value.
    QHash<QByteArray, std::optional<QByteArray>> saved_;
};

} // namespace

TEST(Fcitx5, ListsEachMethodOnceAndSwitchesThroughTheController) {
    PrivateBus daemon;
    VORN_NEED_BUS(daemon);
    FakeFcitx fake;
    Stand stand(daemon, fake, "org.fcitx.Fcitx5", "/controller");
    ASSERT_TRUE(stand.registered());

    QDBusConnection client = daemon.client();
    // The scope guard puts the default controller back with nullptr even when an assertion ends
    // the test early.
    ledgero::setImeController(ledgero::makeImeController(client));
    const auto restore = qScopeGuard([] { ledgero::setImeController(nullptr); });
    ledgero::ImeController& ime = ledgero::imeController();
    // With the fake on the bus, makeImeController picks a real backend, not the recording
    // fallback.
    EXPECT_EQ(dynamic_cast<ledgero::RecordingImeController*>(&ime), nullptr);

    // Display names only: no keyboard layout, nothing outside the current group, no unique names beside.
    EXPECT_EQ(ime.installedInputMethods().join(", ").toStdString(), "拼音, 五笔字型");

    ledgero::closeIme();
    EXPECT_TRUE(ledgero::OpenIme("mozc")) << "not installed: nothing to wait for";
    EXPECT_EQ(fake.calls().join(", ").toStdString(), "");
    EXPECT_TRUE(ledgero::OpenIme(QString::fromUtf8("拼音"))) << "read back as switched";
    ledgero::closeIme();
    EXPECT_TRUE(ledgero::OpenIme("WUBI")); // a unique name stored earlier still switches
    // Each switch is SetCurrentIM with the unique name followed by Activate; the Deactivate
    // between them comes from the closeIme.
    EXPECT_EQ(fake.calls().join(", ").toStdString(),
              "SetCurrentIM pinyin, Activate, Deactivate, SetCurrentIM wubi, Activate");
}

TEST(Fcitx5, SwitchesOnlyOnceItHasSeenTheProgramTakeTheFocus) {
    PrivateBus daemon;
    VORN_NEED_BUS(daemon);
    FakeFcitx fake;
    Stand stand(daemon, fake, "org.fcitx.Fcitx5", "/controller");
    ASSERT_TRUE(stand.registered());
    QDBusConnection client = daemon.client();
    ledgero::setImeController(ledgero::makeImeController(client));
    const auto restore = qScopeGuard([] { ledgero::setImeController(nullptr); });

    // Another program's input context has the focus: switching now would switch that one.
    fake.setProgramFocused(false);
    // While the program's context is not focused, OpenIme returns false and sends nothing, so the
    // caller has to try again.
    EXPECT_FALSE(ledgero::OpenIme(QString::fromUtf8("拼音")));
    EXPECT_EQ(fake.calls().join(", ").toStdString(), "");
    // The caller's last try switches all the same, for frontends that do not name the program.
    EXPECT_TRUE(ledgero::OpenIme(QString::fromUtf8("拼音"), true));
    ledgero::closeIme();
    fake.setProgramFocused(true);
    EXPECT_TRUE(ledgero::OpenIme(QString::fromUtf8("拼音")));
    // The forced switch and the switch after focus each produce SetCurrentIM and Activate, with
    // the Deactivate from closeIme between them.
    EXPECT_EQ(fake.calls().join(", ").toStdString(),
              "SetCurrentIM pinyin, Activate, Deactivate, SetCurrentIM pinyin, Activate");
}

TEST(Fcitx5, AFrameworkTooBusyToAnswerHasNotUninstalledTheInputMethods) {
    PrivateBus daemon;
    VORN_NEED_BUS(daemon);
    FakeFcitx fake;
    Stand stand(daemon, fake, "org.fcitx.Fcitx5", "/controller");
    ASSERT_TRUE(stand.registered());
    ledgero::setImeController(ledgero::makeImeController(daemon.client()));
    const auto restore = qScopeGuard([] { ledgero::setImeController(nullptr); });
    ledgero::ImeController& ime = ledgero::imeController();
    EXPECT_EQ(ime.installedInputMethods().join(", ").toStdString(), "拼音, 五笔字型");

    fake.setBusy(true);
    EXPECT_EQ(ime.installedInputMethods().join(", ").toStdString(), "拼音, 五笔字型");
    EXPECT_FALSE(ledgero::OpenIme(QString::fromUtf8("拼音"))) << "unconfirmed, so the window tries again";
    fake.setBusy(false);
    EXPECT_TRUE(ledgero::OpenIme(QString::fromUtf8("拼音")));
    EXPECT_EQ(fake.calls().join(", ").toStdString(), "SetCurrentIM pinyin, Activate");
}

TEST(Fcitx5, InputContextsAreReadFromTheControllersReport) {
    // The program field may hold blanks ('my shop') or be empty. focus:1 marks the focused
    // context, and the group header lines carry no context.
    const QString report = "Group [x11::0] has 2 InputContext(s)\n"
                           "  IC [2679497825744ccb] program:my shop frontend:dbus cap:6000800072 focus:1\n"
                           "  IC [391ea4791aee4a80] program:vorn frontend:dbus focus:0\n"
                           "Input Context without group\n"
                           "  IC [0f] program: frontend:xim focus:0\n";
    QStringList seen;
    for (const ledgero::Fcitx5InputContext& c : ledgero::fcitx5InputContexts(report))
        seen << c.uuid + "|" + c.program + "|" + (c.focused ? "focused" : "-");
    // Each IC line yields one entry with its bracketed id, whichever group it stands in.
    EXPECT_EQ(seen.join(", ").toStdString(),
              "2679497825744ccb|my shop|focused, 391ea4791aee4a80|vorn|-, 0f||-");
}

TEST(Ibus, ListsEachEngineOnceAndSwitchesTheGlobalEngine) {
    PrivateBus daemon;
    VORN_NEED_BUS(daemon);
    FakeIbus fake;
    Stand stand(daemon, fake, "org.freedesktop.IBus", "/org/freedesktop/IBus");
    ASSERT_TRUE(stand.registered());

    QDBusConnection client = daemon.client();
    ledgero::setImeController(ledgero::makeImeController(client));
    const auto restore = qScopeGuard([] { ledgero::setImeController(nullptr); });
    ledgero::ImeController& ime = ledgero::imeController();
    EXPECT_EQ(dynamic_cast<ledgero::RecordingImeController*>(&ime), nullptr) << "IBus runs here";

    // Long names; the keyboard layout left out; a long name taken already gives way to the engine name.
    EXPECT_EQ(ime.installedInputMethods().join(", ").toStdString(), "Intelligent Pinyin, Wubi, m17n:zh:wubi");

    ledgero::closeIme(); // the keyboard layout is on: nothing to switch off
    ledgero::OpenIme("mozc");
    EXPECT_EQ(fake.calls().join(", ").toStdString(), "");
    // The long name matches regardless of case and switches to its engine, libpinyin; closeIme
    // then sets the keyboard layout engine back.
    ledgero::OpenIme("intelligent pinyin");
    ledgero::closeIme();
    // The engine name also matches regardless of case.
    ledgero::OpenIme("M17N:zh:wubi");
    EXPECT_EQ(fake.calls().join(", ").toStdString(),
              "SetGlobalEngine libpinyin, SetGlobalEngine xkb:us::eng, SetGlobalEngine m17n:zh:wubi");
}

// Each case sets one way of finding the daemon and builds a controller from the environment alone.
TEST(Ibus, IsFoundWhereTheDaemonPublishesItsAddress) {
    PrivateBus daemon;
    VORN_NEED_BUS(daemon);
    FakeIbus fake;
    Stand stand(daemon, fake, "org.freedesktop.IBus", "/org/freedesktop/IBus");
    ASSERT_TRUE(stand.registered());

    QTemporaryDir config;
    const QString addressFile = config.filePath("address");
    // The per-display file lives under XDG_CONFIG_HOME/ibus/bus and is named after the machine id
    // and the display number, here 7.
    const QString displayFile =
        config.filePath("ibus/bus/" + QString::fromLatin1(QDBusConnection::localMachineId()) + "-unix-7");
    for (const QString& file : {addressFile, displayFile}) {
        QDir().mkpath(QFileInfo(file).path());
        QFile f(file);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        // Both files carry the daemon's address in an IBUS_ADDRESS line between a comment and
        // another entry, so the reader has to pick that line out.
        f.write("# written by ibus-daemon\nIBUS_ADDRESS=" + daemon.address().toUtf8() +
                "\nIBUS_DAEMON_PID=1\n");
    }

    ScopedEnv env;
    // The session bus has no fcitx5 on it.
    env.set("DBUS_SESSION_BUS_ADDRESS", daemon.address());
    // DISPLAY 'unix:7.0' leads to the file written above; ':8' names a display with no file, so no
    // daemon is found.
    const struct {
        const char* what;
        QString address, addressFile, configHome, display;
        bool found;
    } cases[] = {
        {"IBUS_ADDRESS", daemon.address(), {}, {}, {}, true},
        {"IBUS_ADDRESS_FILE", {}, addressFile, {}, {}, true},
        {"the file for the display", {}, {}, config.path(), "unix:7.0", true},
        {"another display's file", {}, {}, config.path(), ":8", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        env.set("IBUS_ADDRESS", c.address);
        env.set("IBUS_ADDRESS_FILE", c.addressFile);
        env.set("XDG_CONFIG_HOME", c.configHome);
        env.set("DISPLAY", c.display);
        // WAYLAND_DISPLAY is unset in every case, which leaves DISPLAY to choose the file.
        env.set("WAYLAND_DISPLAY", QString());
        // Called without a connection, makeImeController reads the variables as they stand at that
        // moment, so each case gets its own controller.
        const auto ime = ledgero::makeImeController();
        EXPECT_EQ(dynamic_cast<ledgero::RecordingImeController*>(ime.get()) == nullptr, c.found);
        // A found daemon lists the three methods that FakeIbus offers; the recording fallback
        // lists none.
        EXPECT_EQ(ime->installedInputMethods().size(), c.found ? 3 : 0);
    }
}
