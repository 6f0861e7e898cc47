// The fcitx5 backend against a stand-in controller on a private D-Bus daemon.
#include "ledgero/ime.h"
#include "ledgero/newfunc.h"

#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusVirtualObject>
#include <QProcess>
#include <QScopeGuard>
#include <QStandardPaths>
#include <QThread>
#include <gtest/gtest.h>
#include <mutex>

namespace {

struct ImEntry {
    QString uniqueName, name, nativeName, icon, label, language;
    bool configurable = false;
};
struct GroupItem {
    QString uniqueName, layout;
};

} // namespace

Q_DECLARE_METATYPE(ImEntry)
Q_DECLARE_METATYPE(GroupItem)

namespace {

QDBusArgument& operator<<(QDBusArgument& a, const ImEntry& e) {
    a.beginStructure();
    a << e.uniqueName << e.name << e.nativeName << e.icon << e.label << e.language << e.configurable;
    a.endStructure();
    return a;
}
const QDBusArgument& operator>>(const QDBusArgument& a, ImEntry& e) {
    a.beginStructure();
    a >> e.uniqueName >> e.name >> e.nativeName >> e.icon >> e.label >> e.language >> e.configurable;
    a.endStructure();
    return a;
}
QDBusArgument& operator<<(QDBusArgument& a, const GroupItem& g) {
    a.beginStructure();
    a << g.uniqueName << g.layout;
    a.endStructure();
    return a;
}
const QDBusArgument& operator>>(const QDBusArgument& a, GroupItem& g) {
    a.beginStructure();
    a >> g.uniqueName >> g.layout;
    a.endStructure();
    return a;
}

// Answers the controller calls the backend makes, and records the ones that change something.
class FakeFcitx : public QDBusVirtualObject {
public:
    QString introspect(const QString&) const override { return {}; }

    bool handleMessage(const QDBusMessage& m, const QDBusConnection& bus) override {
        const QString method = m.member();
        QVariantList reply;
        {
            std::lock_guard lock(mutex_);
            if (method == "AvailableInputMethods") {
                const QList<ImEntry> all{{"keyboard-us", "English (US)", "", "", "En", "en", false},
                                         {"pinyin", QString::fromUtf8("拼音"), "", "", "", "zh_CN", true},
                                         {"wubi", QString::fromUtf8("五笔字型"), "", "", "", "zh_CN", true},
                                         {"mozc", "Mozc", "", "", "", "ja", true}};
                reply << QVariant::fromValue(all);
            } else if (method == "CurrentInputMethodGroup") {
                reply << QString("Default");
            } else if (method == "InputMethodGroupInfo") {
                const QList<GroupItem> items{{"keyboard-us", ""}, {"pinyin", ""}, {"wubi", ""}};
                reply << m.arguments().value(0).toString() << QVariant::fromValue(items);
            } else if (method == "State") {
                reply << (active_ ? 2 : 1);
            } else {
                calls_ << method + (m.arguments().isEmpty() ? QString() : " " + m.arguments()[0].toString());
                if (method == "Activate" || method == "SetCurrentIM")
                    active_ = true;
                if (method == "Deactivate")
                    active_ = false;
            }
        }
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
    bool active_ = false;
};

class PrivateBus {
public:
    PrivateBus() {
        const QString daemon = QStandardPaths::findExecutable("dbus-daemon");
        if (daemon.isEmpty())
            return;
        process_.start(daemon, {"--session", "--nofork", "--nopidfile", "--print-address=1"});
        if (!process_.waitForStarted() || !process_.waitForReadyRead(10000))
            return;
        address_ = QString::fromUtf8(process_.readLine()).trimmed();
    }
    ~PrivateBus() {
        QDBusConnection::disconnectFromBus("fake_fcitx");
        QDBusConnection::disconnectFromBus("fake_client");
        process_.kill();
        process_.waitForFinished();
    }
    QString address() const { return address_; }

private:
    QProcess process_;
    QString address_;
};

} // namespace

TEST(Fcitx5, SwitchesThroughTheControllerOnTheBus) {
    PrivateBus daemon;
    if (daemon.address().isEmpty())
        GTEST_SKIP() << "no dbus-daemon";
    qDBusRegisterMetaType<ImEntry>();
    qDBusRegisterMetaType<QList<ImEntry>>();
    qDBusRegisterMetaType<GroupItem>();
    qDBusRegisterMetaType<QList<GroupItem>>();

    QDBusConnection service = QDBusConnection::connectToBus(daemon.address(), "fake_fcitx");
    ASSERT_TRUE(service.isConnected());
    // The stand-in answers on its own thread while the backend's calls block this one.
    QThread serviceThread;
    FakeFcitx fake;
    fake.moveToThread(&serviceThread);
    serviceThread.start();
    const auto stop = qScopeGuard([&] {
        serviceThread.quit();
        serviceThread.wait();
    });
    ASSERT_TRUE(service.registerVirtualObject("/controller", &fake));
    ASSERT_TRUE(service.registerService("org.fcitx.Fcitx5"));

    QDBusConnection client = QDBusConnection::connectToBus(daemon.address(), "fake_client");
    ledgero::setImeController(ledgero::makeImeController(client));
    ledgero::ImeController& ime = ledgero::imeController();
    EXPECT_EQ(dynamic_cast<ledgero::RecordingImeController*>(&ime), nullptr);

    const QStringList installed = ime.installedInputMethods();
    EXPECT_TRUE(installed.contains(QString::fromUtf8("拼音")));
    EXPECT_TRUE(installed.contains("wubi"));
    EXPECT_FALSE(installed.contains("keyboard-us")) << "a keyboard layout is not an input method";
    EXPECT_FALSE(installed.contains("Mozc")) << "only the current group counts";

    ledgero::closeIme();
    ledgero::OpenIme("mozc");
    EXPECT_EQ(fake.calls().join(", ").toStdString(), "");
    ledgero::OpenIme(QString::fromUtf8("拼音"));
    ledgero::closeIme();
    EXPECT_EQ(fake.calls().join(", ").toStdString(), "SetCurrentIM pinyin, Activate, Deactivate");

    ledgero::setImeController(nullptr);
    service.unregisterObject("/controller");
}
