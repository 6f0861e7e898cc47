#include "ledgero/ime.h"

#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QHash>

namespace ledgero {
namespace {

const char* const kFcitxService = "org.fcitx.Fcitx5";
const char* const kFcitxPath = "/controller";
const char* const kFcitxInterface = "org.fcitx.Fcitx.Controller1";

// fcitx5's controller: input methods of the current group, switched by their unique names.
// Every call is best effort: a framework that stops answering leaves the keyboard as it is.
class Fcitx5ImeController : public ImeController {
public:
    explicit Fcitx5ImeController(const QDBusConnection& bus) : bus_(bus) {}

    QStringList installedInputMethods() override {
        uniqueNames_.clear();
        const QHash<QString, QString> displayNames = availableDisplayNames();
        const QDBusMessage group = call("CurrentInputMethodGroup");
        if (group.type() != QDBusMessage::ReplyMessage || group.arguments().isEmpty())
            return {};
        const QDBusMessage info = call("InputMethodGroupInfo", {group.arguments().at(0).toString()});
        if (info.type() != QDBusMessage::ReplyMessage || info.arguments().size() < 2)
            return {};
        QStringList names;
        const QDBusArgument items = info.arguments().at(1).value<QDBusArgument>();
        items.beginArray();
        while (!items.atEnd()) {
            QString unique, layout;
            items.beginStructure();
            items >> unique >> layout;
            items.endStructure();
            // Keyboard layouts are plain keyboard input, not input methods.
            if (unique.startsWith("keyboard-"))
                continue;
            const QString display = displayNames.value(unique);
            for (const QString& n : {display, unique}) {
                if (!n.isEmpty() && !uniqueNames_.contains(n)) {
                    uniqueNames_.insert(n, unique);
                    names << n;
                }
            }
        }
        items.endArray();
        return names;
    }

    void activate(const QString& name) override {
        const QString unique = uniqueNames_.value(name, name);
        call("SetCurrentIM", {unique});
        call("Activate");
    }

    bool inputMethodActive() override {
        const QDBusMessage state = call("State");
        return state.type() == QDBusMessage::ReplyMessage && !state.arguments().isEmpty() &&
               state.arguments().at(0).toInt() == 2;
    }

    void switchOff() override { call("Deactivate"); }

private:
    // A plain method call, without the introspection a proxy object would make first.
    QDBusMessage call(const QString& method, const QVariantList& args = {}) {
        QDBusMessage m = QDBusMessage::createMethodCall(kFcitxService, kFcitxPath, kFcitxInterface, method);
        m.setArguments(args);
        return bus_.call(m, QDBus::Block, 1000);
    }

    // Unique name → the name fcitx5 shows for it.
    QHash<QString, QString> availableDisplayNames() {
        QHash<QString, QString> out;
        const QDBusMessage reply = call("AvailableInputMethods");
        if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
            return out;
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
    QHash<QString, QString> uniqueNames_;
};

std::unique_ptr<ImeController>& slot() {
    static std::unique_ptr<ImeController> controller;
    return controller;
}

} // namespace

std::unique_ptr<ImeController> makeImeController(const QDBusConnection& bus) {
    if (bus.isConnected() && bus.interface() && bus.interface()->isServiceRegistered(kFcitxService).value())
        return std::make_unique<Fcitx5ImeController>(bus);
    return std::make_unique<RecordingImeController>();
}

std::unique_ptr<ImeController> makeImeController() {
    return makeImeController(QDBusConnection::sessionBus());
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
