#pragma once
// Input-method switching behind one interface: fcitx5 over D-Bus where it runs, else a backend that
// only remembers what was asked. OpenIme and closeIme (newfunc.h) go through the installed one.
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
    // Names of the installed input methods (keyboard layouts are not input methods).
    virtual QStringList installedInputMethods() = 0;
    // Makes the named input method (as listed by installedInputMethods) the active one.
    virtual void activate(const QString& name) = 0;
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

// fcitx5 when its service is on the session bus, otherwise a recording controller.
std::unique_ptr<ImeController> makeImeController();
// The same on a given bus.
std::unique_ptr<ImeController> makeImeController(const QDBusConnection& bus);

// The controller OpenIme and closeIme use; created with makeImeController on first use.
ImeController& imeController();
// Replaces it (tests install a fake); nullptr goes back to the default on the next use.
void setImeController(std::unique_ptr<ImeController> controller);

} // namespace ledgero
