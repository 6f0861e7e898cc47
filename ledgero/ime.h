#pragma once
// Input-method switching behind one interface: fcitx5 over the session bus where it runs, else IBus
// over its own bus, else a backend that only remembers what was asked. OpenIme and closeIme
// (newfunc.h) go through the installed one.
#include <QList>
#include <QString>
#include <QStringList>
#include <memory>

class QDBusConnection;

namespace ledgero {

class ImeController {
public:
    virtual ~ImeController() = default;
    // Told every non-empty name OpenIme is asked for, before the lookup.
    virtual void onRequest(const QString& name) { (void)name; }
    // Names of the installed input methods, each once (keyboard layouts are not input methods).
    virtual QStringList installedInputMethods() = 0;
    // The listed name a stored name stands for, compared without letter case; empty when none is.
    virtual QString find(const QString& name);
    // Makes the named input method (as listed by installedInputMethods) the active one.
    virtual void activate(const QString& name) = 0;
    // True once the framework has the keyboard focus of one of this program's windows, so that a switch
    // reaches this program; frameworks that cannot tell say true.
    virtual bool hasProgramFocus() { return true; }
    // True when the named input method takes the keys of the focused input context; frameworks that
    // cannot tell say true.
    virtual bool isOn(const QString& name) {
        (void)name;
        return true;
    }
    // True while an input method, not plain keyboard input, takes the keys.
    virtual bool inputMethodActive() = 0;
    // Switches to plain keyboard input.
    virtual void switchOff() = 0;
};

// Does nothing but remember the last name asked for; used where no input-method framework answers.
class RecordingImeController : public ImeController {
public:
    void onRequest(const QString& name) override { requested_ = name; }
    QStringList installedInputMethods() override { return {}; }
    void activate(const QString&) override {}
    bool inputMethodActive() override { return false; }
    void switchOff() override {}

    // The name the last OpenIme asked for, whether installed or not.
    QString requested() const { return requested_; }

private:
    QString requested_;
};

// One input context as fcitx5's controller reports it in its debug text: its identifier, the program
// that made it (the file name of its executable for the Qt frontend) and whether it has the focus.
struct Fcitx5InputContext {
    QString uuid, program;
    bool focused = false;
};
QList<Fcitx5InputContext> fcitx5InputContexts(const QString& debugInfo);

// fcitx5 when its controller is on the session bus, else IBus when its daemon answers at the address
// IBus publishes (IBUS_ADDRESS, or its address file), else a recording controller.
std::unique_ptr<ImeController> makeImeController();
// The same with fcitx5 looked for on `session` and IBus on `ibus`.
std::unique_ptr<ImeController> makeImeController(const QDBusConnection& session, const QDBusConnection& ibus);
// Both looked for on one bus.
std::unique_ptr<ImeController> makeImeController(const QDBusConnection& bus);

// The controller OpenIme and closeIme use; created with makeImeController on first use.
ImeController& imeController();
// Replaces it (tests install a fake); nullptr goes back to the default on the next use.
void setImeController(std::unique_ptr<ImeController> controller);

} // namespace ledgero
