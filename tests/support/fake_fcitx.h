#pragma once
// fcitx5's controller as a stand-in on a private D-Bus daemon, for the tests of the fcitx5 backend and
// of the windows that switch through it.
#include "private_bus.h"

#include <QDBusConnection>
#include <QDBusVirtualObject>
#include <QStringList>
#include <QThread>
#include <mutex>

namespace vorntest {

// The test's own daemon; the stand-in's and the backend's connections are dropped before it stops.
class FakeBus : public PrivateBus {
public:
    static constexpr const char* kService = "fake_service";
    static constexpr const char* kClient = "fake_client";
    FakeBus() : PrivateBus({kService, kClient}) {}
    // The connection the backend under test is given.
    QDBusConnection client() const { return QDBusConnection::connectToBus(address(), kClient); }
};

// Answers the controller calls the backend makes, and records the ones that change something. Its
// keyboard group holds keyboard-us, Pinyin and Wubi.
class FakeFcitx : public QDBusVirtualObject {
public:
    QString introspect(const QString&) const override { return {}; }
    bool handleMessage(const QDBusMessage& m, const QDBusConnection& bus) override;

    QStringList calls();
    // Whether fcitx5 has seen one of this program's windows take the focus, from now on.
    void setProgramFocused(bool focused);
    // fcitx5 reports none of this program's input contexts focused `reports` more times, then one.
    void seeProgramFocusAfter(int reports);
    // fcitx5 unfocuses this program's input context right after the next read-back that shows a switch on
    // (once), as when it reads a focus message of the frontend's late; the context comes back with the
    // switch kept or, when not `keepsSwitch`, with plain keyboard input.
    void dropContextOnceSwitched(bool keepsSwitch);
    // True while this program's input context has the focus with the input method `id` on.
    bool programFocusedWith(const QString& id);
    // While busy (loading a dictionary, say) fcitx5 answers no call in time.
    void setBusy(bool busy);
    // How often fcitx5 was asked which input contexts have the focus.
    int focusReports();
    // Input-method switches that reached fcitx5 while none of this program's contexts had the focus, so
    // that they switched another program's.
    int switchesElsewhere();

private:
    std::mutex mutex_;
    QStringList calls_;
    bool active_ = false;
    QString current_ = "keyboard-us";
    bool programFocused_ = true;
    bool busy_ = false;
    bool dropOnceSwitched_ = false;
    bool dropKeepsSwitch_ = true;
    int unfocusedReports_ = 0;
    int focusReports_ = 0;
    int switchesElsewhere_ = 0;
};

// A stand-in framework on the bus: it answers on its own thread while the backend's calls block this one.
class Stand {
public:
    Stand(const PrivateBus& daemon, QDBusVirtualObject& fake, const QString& service, const QString& path);
    ~Stand();
    Stand(const Stand&) = delete;
    Stand& operator=(const Stand&) = delete;
    bool registered() const { return registered_; }

private:
    QDBusConnection connection_;
    QString path_;
    QThread thread_;
    bool registered_ = false;
};

} // namespace vorntest
