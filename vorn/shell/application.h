#pragma once
// The application object: an exception that escapes an event handler is shown, not fatal.
#include <QApplication>
#include <functional>

namespace vorn {

// Runs one event delivery; an exception escaping it is shown with ErrorDialog and the event counts
// as handled.
bool deliverReportingExceptions(const std::function<bool()>& deliver);

class Application : public QApplication {
    Q_OBJECT
public:
    Application(int& argc, char** argv);
    bool notify(QObject* receiver, QEvent* event) override;
};

} // namespace vorn
