/*
 * Starts a private dbus-daemon that dies with the test process and reads the bus address it
 * prints; the destructor drops the named client connections before killing the daemon.
 */
#include "private_bus.h"

#include <QDBusConnection>
#include <QStandardPaths>
#include <csignal>
#include <sys/prctl.h>

namespace vorntest {

bool desktopComponentsInstalled() {
    return qEnvironmentVariable("VORN_TEST_COMPONENTS") == "installed";
}

void dieWithTest(QProcess& process) {
    // The modifier runs in the child before exec, so the kill-on-parent-death setting belongs to
    // the daemon itself.
    process.setChildProcessModifier([] { ::prctl(PR_SET_PDEATHSIG, SIGKILL); });
}

PrivateBus::PrivateBus(QStringList forgetConnections) : forget_(std::move(forgetConnections)) {
    const QString daemon = QStandardPaths::findExecutable("dbus-daemon");
    if (daemon.isEmpty())
        return;
    dieWithTest(process_);
    process_.start(daemon, {"--session", "--nofork", "--nopidfile", "--print-address=1"});
    if (!process_.waitForStarted() || !process_.waitForReadyRead(10000))
        return;
    address_ = QString::fromUtf8(process_.readLine()).trimmed();
}

PrivateBus::~PrivateBus() {
    for (const QString& name : forget_)
        QDBusConnection::disconnectFromBus(name);
    process_.kill();
    process_.waitForFinished();
}

} // namespace vorntest
