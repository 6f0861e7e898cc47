#include "ledgero/ime.h"

#include <QCoreApplication>
#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusVariant>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QList>
#include <QRegularExpression>
#include <QStandardPaths>
#include <algorithm>
#include <optional>

namespace ledgero {
namespace {

const char* const kFcitxService = "org.fcitx.Fcitx5";
const char* const kFcitxPath = "/controller";
const char* const kFcitxInterface = "org.fcitx.Fcitx.Controller1";

const char* const kIbusService = "org.freedesktop.IBus";
const char* const kIbusPath = "/org/freedesktop/IBus";
const char* const kIbusInterface = "org.freedesktop.IBus";

// Every call is best effort: a framework that stops answering leaves the keyboard as it is.
QDBusMessage callOn(const QDBusConnection& bus, const char* service, const char* path, const char* interface,
                    const QString& method, const QVariantList& args = {}) {
    // A plain method call, without the introspection a proxy object would make first.
    QDBusMessage m = QDBusMessage::createMethodCall(service, path, interface, method);
    m.setArguments(args);
    // A framework that has quit is not started again behind the clerk's back.
    m.setAutoStartService(false);
    return bus.call(m, QDBus::Block, 1000);
}

bool answered(const QDBusMessage& reply) {
    return reply.type() == QDBusMessage::ReplyMessage && !reply.arguments().isEmpty();
}

// A value as it came off the bus, with the variant wrappings of properties taken off.
QVariant unwrapped(QVariant v) {
    while (v.metaType() == QMetaType::fromType<QDBusVariant>())
        v = v.value<QDBusVariant>().variant();
    return v;
}

// One installed input method: the name the clerk sees and picks, and the framework's own name.
struct Method {
    QString listed, id;
};

// The frameworks' lists hold a display name and a unique name per method; the clerk gets each method
// once, under its display name (its unique name when the display name is empty or already taken).
class FrameworkImeController : public ImeController {
public:
    QStringList installedInputMethods() override {
        refresh();
        QStringList names;
        for (const Method& m : methods_)
            names << m.listed;
        return names;
    }

    // Names stored before the list showed display names only may be unique names.
    QString find(const QString& name) override {
        refresh();
        for (const Method& m : methods_)
            if (m.listed.compare(name, Qt::CaseInsensitive) == 0)
                return m.listed;
        for (const Method& m : methods_)
            if (m.id.compare(name, Qt::CaseInsensitive) == 0)
                return m.listed;
        return {};
    }

    void activate(const QString& name) override {
        for (int attempt = 0; attempt < 2; ++attempt) {
            for (const Method& m : methods_) {
                if (m.listed == name) {
                    switchTo(m.id);
                    return;
                }
            }
            refresh();
        }
    }

protected:
    // The framework's own name of a listed input method; empty when it is not listed.
    QString idOf(const QString& listed) const {
        for (const Method& m : methods_)
            if (m.listed == listed)
                return m.id;
        return {};
    }

    // (display name, unique name) of each input method in the framework's order, layouts left out;
    // nothing when the framework did not answer.
    virtual std::optional<QList<std::pair<QString, QString>>> readMethods() = 0;
    virtual void switchTo(const QString& id) = 0;

private:
    void refresh() {
        const auto read = readMethods();
        // A framework too busy to answer in time (loading a dictionary) has not uninstalled anything.
        if (!read)
            return;
        methods_.clear();
        for (const auto& [display, id] : *read) {
            const bool taken = std::any_of(methods_.cbegin(), methods_.cend(), [&](const Method& m) {
                return m.listed.compare(display, Qt::CaseInsensitive) == 0;
            });
            methods_.push_back({display.isEmpty() || taken ? id : display, id});
        }
    }

    QList<Method> methods_;
};

// fcitx5's controller: input methods of the current group, switched on the input context that had the
// focus last, so the switch must come after fcitx5 has seen the window that wants it take the focus.
// The Qt frontend tells fcitx5 of a new window's input context over a connection of its own a little
// after Qt moved the focus, so the controller's reports of focus and state are read back.
class Fcitx5ImeController : public FrameworkImeController {
public:
    explicit Fcitx5ImeController(const QDBusConnection& bus) : bus_(bus) {}

    bool inputMethodActive() override {
        const QDBusMessage state = call("State");
        return answered(state) && state.arguments().at(0).toInt() == 2;
    }

    bool hasProgramFocus() override {
        const QDBusMessage info = call("DebugInfo");
        if (!answered(info))
            return true;
        const QString self = QFileInfo(QCoreApplication::applicationFilePath()).fileName();
        const QList<Fcitx5InputContext> contexts = fcitx5InputContexts(info.arguments().at(0).toString());
        return std::any_of(contexts.cbegin(), contexts.cend(),
                           [&](const Fcitx5InputContext& c) { return c.focused && c.program == self; });
    }

    bool isOn(const QString& name) override {
        const QDBusMessage current = call("CurrentInputMethod");
        return answered(current) && current.arguments().at(0).toString() == idOf(name) && inputMethodActive();
    }

    void switchOff() override { call("Deactivate"); }

protected:
    std::optional<QList<std::pair<QString, QString>>> readMethods() override {
        const std::optional<QHash<QString, QString>> displayNames = availableDisplayNames();
        if (!displayNames)
            return std::nullopt;
        const QDBusMessage group = call("CurrentInputMethodGroup");
        if (!answered(group))
            return std::nullopt;
        const QDBusMessage info = call("InputMethodGroupInfo", {group.arguments().at(0).toString()});
        if (!answered(info) || info.arguments().size() < 2)
            return std::nullopt;
        QList<std::pair<QString, QString>> out;
        const QDBusArgument items = info.arguments().at(1).value<QDBusArgument>();
        items.beginArray();
        while (!items.atEnd()) {
            QString unique, layout;
            items.beginStructure();
            items >> unique >> layout;
            items.endStructure();
            // Keyboard layouts are plain keyboard input, not input methods.
            if (!unique.startsWith("keyboard-"))
                out.push_back({displayNames->value(unique), unique});
        }
        items.endArray();
        return out;
    }

    void switchTo(const QString& id) override {
        call("SetCurrentIM", {id});
        call("Activate");
    }

private:
    QDBusMessage call(const QString& method, const QVariantList& args = {}) {
        return callOn(bus_, kFcitxService, kFcitxPath, kFcitxInterface, method, args);
    }

    // Unique name → the name fcitx5 shows for it; nothing when fcitx5 did not answer.
    std::optional<QHash<QString, QString>> availableDisplayNames() {
        QHash<QString, QString> out;
        const QDBusMessage reply = call("AvailableInputMethods");
        if (!answered(reply))
            return std::nullopt;
        const QDBusArgument items = reply.arguments().at(0).value<QDBusArgument>();
        items.beginArray();
        while (!items.atEnd()) {
            QString unique, name, nativeName, icon, label, language;
            bool configurable = false;
            items.beginStructure();
            items >> unique >> name >> nativeName >> icon >> label >> language >> configurable;
            items.endStructure();
            out.insert(unique, name);
        }
        items.endArray();
        return out;
    }

    QDBusConnection bus_;
};

// IBus: one global engine; its keyboard layouts are engines named "xkb:…", and switching the input
// method off means switching to the first of those the daemon runs.
class IbusImeController : public FrameworkImeController {
public:
    explicit IbusImeController(const QDBusConnection& bus) : bus_(bus) {}

    bool inputMethodActive() override {
        const QString engine = nameAndLongName(property("GlobalEngine", "GetGlobalEngine")).first;
        return !engine.isEmpty() && !isLayout(engine);
    }

    bool isOn(const QString& name) override {
        return nameAndLongName(property("GlobalEngine", "GetGlobalEngine")).first == idOf(name);
    }

    void switchOff() override {
        for (const auto& [id, longName] : activeEngines()) {
            if (isLayout(id)) {
                call("SetGlobalEngine", {id});
                return;
            }
        }
    }

protected:
    std::optional<QList<std::pair<QString, QString>>> readMethods() override {
        QList<std::pair<QString, QString>> out;
        for (const auto& [id, longName] : activeEngines())
            if (!isLayout(id))
                out.push_back({longName, id});
        return out;
    }

    void switchTo(const QString& id) override { call("SetGlobalEngine", {id}); }

private:
    static bool isLayout(const QString& engine) { return engine.startsWith("xkb:"); }

    QDBusMessage call(const QString& method, const QVariantList& args = {}) {
        return callOn(bus_, kIbusService, kIbusPath, kIbusInterface, method, args);
    }

    // A property of the daemon; older daemons offer it only through the method named beside it.
    QVariant property(const char* name, const char* olderMethod) {
        const QDBusMessage reply = callOn(bus_, kIbusService, kIbusPath, "org.freedesktop.DBus.Properties",
                                          "Get", {QString(kIbusInterface), QString(name)});
        if (answered(reply))
            return unwrapped(reply.arguments().at(0));
        const QDBusMessage older = call(olderMethod);
        return answered(older) ? unwrapped(older.arguments().at(0)) : QVariant();
    }

    // (engine name, long name) of the engines the daemon runs, in its order.
    QList<std::pair<QString, QString>> activeEngines() {
        QList<std::pair<QString, QString>> out;
        const QVariant list = property("ActiveEngines", "ListActiveEngines");
        if (list.metaType() != QMetaType::fromType<QDBusArgument>())
            return out;
        const QDBusArgument engines = list.value<QDBusArgument>();
        engines.beginArray();
        while (!engines.atEnd()) {
            QDBusVariant engine;
            engines >> engine;
            const auto [id, longName] = nameAndLongName(unwrapped(engine.variant()));
            if (!id.isEmpty())
                out.push_back({id, longName});
        }
        engines.endArray();
        return out;
    }

    // An engine description is a serialised object: type name, attachments, name, long name, ….
    static std::pair<QString, QString> nameAndLongName(const QVariant& desc) {
        if (desc.metaType() != QMetaType::fromType<QDBusArgument>())
            return {};
        const QDBusArgument a = desc.value<QDBusArgument>();
        if (a.currentType() != QDBusArgument::StructureType)
            return {};
        QString type, name, longName;
        QVariantMap attachments;
        a.beginStructure();
        a >> type >> attachments >> name >> longName;
        a.endStructure();
        return {name, longName};
    }

    QDBusConnection bus_;
};

// Where the IBus daemon listens: IBUS_ADDRESS, else the address file it writes for this display.
QString ibusAddress() {
    if (const QString address = qEnvironmentVariable("IBUS_ADDRESS"); !address.isEmpty())
        return address;
    QString file = qEnvironmentVariable("IBUS_ADDRESS_FILE");
    if (file.isEmpty()) {
        QString host = "unix";
        QString display = "0";
        if (const QString wayland = qEnvironmentVariable("WAYLAND_DISPLAY"); !wayland.isEmpty()) {
            display = wayland;
        } else if (const QString x = qEnvironmentVariable("DISPLAY"); x.contains(':')) {
            const int colon = x.indexOf(':');
            if (colon > 0)
                host = x.left(colon);
            display = x.mid(colon + 1).section('.', 0, 0);
        }
        file = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) + "/ibus/bus/" +
               QString::fromLatin1(QDBusConnection::localMachineId()) + '-' + host + '-' + display;
    }
    QFile f(file);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    while (!f.atEnd()) {
        const QString line = QString::fromLocal8Bit(f.readLine()).trimmed();
        if (line.startsWith("IBUS_ADDRESS="))
            return line.mid(int(qstrlen("IBUS_ADDRESS=")));
    }
    return {};
}

bool serves(const QDBusConnection& bus, const char* service) {
    return bus.isConnected() && bus.interface() && bus.interface()->isServiceRegistered(service).value();
}

std::unique_ptr<ImeController>& slot() {
    static std::unique_ptr<ImeController> controller;
    return controller;
}

} // namespace

QList<Fcitx5InputContext> fcitx5InputContexts(const QString& debugInfo) {
    // "  IC [<hex>] program:<name> frontend:<name> … focus:<0|1>"
    static const QRegularExpression line(
        R"(^\s*IC \[([0-9A-Fa-f]*)\] program:(.*?) frontend:\S*.*\sfocus:(\d+))");
    QList<Fcitx5InputContext> out;
    for (const QString& text : debugInfo.split('\n')) {
        const QRegularExpressionMatch m = line.match(text);
        if (m.hasMatch())
            out.push_back({m.captured(1), m.captured(2), m.captured(3) == "1"});
    }
    return out;
}

QString ImeController::find(const QString& name) {
    for (const QString& installed : installedInputMethods())
        if (installed.compare(name, Qt::CaseInsensitive) == 0)
            return installed;
    return {};
}

std::unique_ptr<ImeController> makeImeController(const QDBusConnection& session,
                                                 const QDBusConnection& ibus) {
    if (serves(session, kFcitxService))
        return std::make_unique<Fcitx5ImeController>(session);
    if (serves(ibus, kIbusService))
        return std::make_unique<IbusImeController>(ibus);
    return std::make_unique<RecordingImeController>();
}

std::unique_ptr<ImeController> makeImeController(const QDBusConnection& bus) {
    return makeImeController(bus, bus);
}

std::unique_ptr<ImeController> makeImeController() {
    const QDBusConnection session = QDBusConnection::sessionBus();
    if (serves(session, kFcitxService))
        return std::make_unique<Fcitx5ImeController>(session);
    const QString address = ibusAddress();
    if (address.isEmpty())
        return std::make_unique<RecordingImeController>();
    return makeImeController(session, QDBusConnection::connectToBus(address, "vorn-ibus " + address));
}

ImeController& imeController() {
    if (!slot())
        slot() = makeImeController();
    return *slot();
}

void setImeController(std::unique_ptr<ImeController> controller) {
    slot() = std::move(controller);
}

} // namespace ledgero
