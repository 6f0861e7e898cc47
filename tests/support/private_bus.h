#pragma once
// A D-Bus daemon of the test's own, so that stand-in or real input-method frameworks on it touch no
// session of the machine's.
#include <QProcess>
#include <QString>
#include <QStringList>

namespace vorntest {

// The process started next by `process` is killed when the test program dies, also when it aborts
// before its destructors run: no daemon of a test outlives it.
void dieWithTest(QProcess& process);

// True when the suite runs from test.sh, which installs dbus-daemon, Xvfb and fcitx5: a test that
// needs one of them then fails where it would otherwise be skipped.
bool desktopComponentsInstalled();

class PrivateBus {
public:
    // Starts dbus-daemon; address() stays empty when it is not installed or does not start.
    // `forgetConnections`: names of client connections to drop before the daemon stops.
    explicit PrivateBus(QStringList forgetConnections = {});
    ~PrivateBus();
    PrivateBus(const PrivateBus&) = delete;
    PrivateBus& operator=(const PrivateBus&) = delete;

    QString address() const { return address_; }

private:
    QStringList forget_;
    QProcess process_;
    QString address_;
};

} // namespace vorntest

// Skips the test when the private daemon did not start for want of dbus-daemon, and fails it when
// test.sh was to install it.
#define VORN_NEED_BUS(daemon)                                                                                \
    do {                                                                                                     \
        if ((daemon).address().isEmpty()) {                                                                  \
            if (vorntest::desktopComponentsInstalled())                                                      \
                FAIL() << "dbus-daemon did not start";                                                       \
            GTEST_SKIP() << "no dbus-daemon";                                                                \
        }                                                                                                    \
    } while (false)
