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
