/*
 * Application passes every event delivery through deliverReportingExceptions, so an exception
 * thrown by a handler is shown as an error instead of ending the program.
 */
#include "vorn/shell/application.h"

#include "vorn/shell/messages.h"

#include <exception>

namespace vorn {

bool deliverReportingExceptions(const std::function<bool()>& deliver) {
    try {
        return deliver();
    } catch (const std::exception& e) {
        ErrorDialog(QString::fromUtf8(e.what()));
    } catch (...) {
        // Exceptions not derived from std::exception carry no text, so a generic "unknown error"
        // is shown.
        ErrorDialog(QStringLiteral("未知错误"));
    }
    // Reached only after an exception; the event then counts as handled.
    return true;
}

Application::Application(int& argc, char** argv) : QApplication(argc, argv) {}

bool Application::notify(QObject* receiver, QEvent* event) {
    return deliverReportingExceptions([&] { return QApplication::notify(receiver, event); });
}

} // namespace vorn
