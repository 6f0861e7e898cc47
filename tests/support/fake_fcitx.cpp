/*
 * Serves the fake fcitx5 controller. handleMessage answers each D-Bus call under one mutex and
 * replies from fixed input-method and group lists and from the switch and focus state that the
 * test's setters arrange. It records every other call. The State read and the DebugInfo report can
 * change the focus state themselves, so the order of the backend's calls affects what it sees.
 * Stand connects to the private daemon, registers the marshalling types, moves the fake to its own
 * thread and claims the service.
 */
#include "fake_fcitx.h"

#include <QCoreApplication>
#include <QDBusArgument>
#include <QDBusError>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QFileInfo>

namespace {

// Marshalled as a structure of six strings and a bool, in this field order.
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

// Without these registrations, QVariant::fromValue of the lists could not be marshalled into a
// reply; Stand calls this before registering the object.
void registerTypes() {
    qDBusRegisterMetaType<ImEntry>();
    qDBusRegisterMetaType<QList<ImEntry>>();
    qDBusRegisterMetaType<GroupItem>();
    qDBusRegisterMetaType<QList<GroupItem>>();
}

} // namespace

namespace vorntest {

bool FakeFcitx::handleMessage(const QDBusMessage& m, const QDBusConnection& bus) {
    const QString method = m.member();
    QVariantList reply;
    {
        std::lock_guard lock(mutex_);
        if (busy_) {
            // Answers at once with a Timeout error instead of the real reply, and records nothing.
            bus.send(m.createErrorReply(QDBusError::Timeout, method));
            return true;
        }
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
            // Traced: after dropContextOnceSwitched(false) and a switch, this read still returns
            // 2. The program then loses focus and active_ is cleared, so the next read returns 1.
            if (active_ && dropOnceSwitched_) {
                dropOnceSwitched_ = false;
                programFocused_ = false;
                active_ = dropKeepsSwitch_;
            }
        } else if (method == "CurrentInputMethod") {
            reply << (active_ ? current_ : QString("keyboard-us"));
        } else if (method == "DebugInfo") {
            ++focusReports_;
            bool focused = programFocused_;
            // With seeProgramFocusAfter(2), the first two reports show the program unfocused. The
            // second brings the count to 0 and sets programFocused_, so the third shows it
            // focused.
            if (unfocusedReports_ > 0) {
                focused = false;
                programFocused_ = --unfocusedReports_ == 0;
            }
            // The Qt frontend names an input context after the program's executable.
            reply << QString("Group [x11::0] has 2 InputContext(s)\n"
                             "  IC [0a1b] program:other frontend:dbus cap:0 focus:%1\n"
                             "  IC [2c3d] program:%2 frontend:dbus cap:0 focus:%3\n"
                             "Input Context without group\n")
                         .arg(int(!focused))
                         .arg(QFileInfo(QCoreApplication::applicationFilePath()).fileName())
                         .arg(int(focused));
        } else {
            // Every other method, unknown ones included, is recorded with its first argument and
            // still gets an empty reply.
            calls_ << method + (m.arguments().isEmpty() ? QString() : " " + m.arguments()[0].toString());
            // A switch counts as elsewhere while the program is unfocused or a countdown of
            // unfocused reports is still running.
            if (method == "SetCurrentIM" && (!programFocused_ || unfocusedReports_ > 0))
                ++switchesElsewhere_;
            if (method == "Activate" || method == "SetCurrentIM")
                active_ = true;
            if (method == "SetCurrentIM")
                current_ = m.arguments().value(0).toString();
            if (method == "Deactivate")
                active_ = false;
        }
    }
    bus.send(m.createReply(reply));
    return true;
}

QStringList FakeFcitx::calls() {
    std::lock_guard lock(mutex_);
    return calls_;
}

void FakeFcitx::setProgramFocused(bool focused) {
    std::lock_guard lock(mutex_);
    programFocused_ = focused;
    // Cancels any countdown left by seeProgramFocusAfter, which would otherwise still override the
    // flag.
    unfocusedReports_ = 0;
}

void FakeFcitx::dropContextOnceSwitched(bool keepsSwitch) {
    std::lock_guard lock(mutex_);
    dropOnceSwitched_ = true;
    dropKeepsSwitch_ = keepsSwitch;
}

bool FakeFcitx::programFocusedWith(const QString& id) {
    std::lock_guard lock(mutex_);
    return programFocused_ && unfocusedReports_ == 0 && active_ && current_ == id;
}

void FakeFcitx::setBusy(bool busy) {
    std::lock_guard lock(mutex_);
    busy_ = busy;
}

void FakeFcitx::seeProgramFocusAfter(int reports) {
    std::lock_guard lock(mutex_);
    // Zero reports means focused at once; otherwise handleMessage sets the flag when the countdown
    // ends.
    programFocused_ = reports == 0;
    unfocusedReports_ = reports;
}

int FakeFcitx::focusReports() {
    std::lock_guard lock(mutex_);
    return focusReports_;
}

int FakeFcitx::switchesElsewhere() {
    std::lock_guard lock(mutex_);
    return switchesElsewhere_;
}

Stand::Stand(const PrivateBus& daemon, QDBusVirtualObject& fake, const QString& service, const QString& path)
    : connection_(QDBusConnection::connectToBus(daemon.address(), FakeBus::kService)), path_(path) {
    registerTypes();
    // Moved before the thread starts and before registration, so the fake belongs to thread_ from
    // the first message on.
    fake.moveToThread(&thread_);
    thread_.start();
    // Short-circuits: the service is claimed only when the connection is up and the object is
    // registered, and registered() reports false otherwise.
    registered_ = connection_.isConnected() && connection_.registerVirtualObject(path, &fake) &&
                  connection_.registerService(service);
}

Stand::~Stand() {
    // Unregistering first stops further calls from reaching the fake before its thread is quit and
    // joined.
    connection_.unregisterObject(path_);
    thread_.quit();
    thread_.wait();
}

} // namespace vorntest
