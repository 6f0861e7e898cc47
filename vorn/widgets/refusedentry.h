#pragma once
// What follows a refusal of something the clerk typed: the clerk is told why and is back in the
// control that holds the text, with the text selected, so the next keys replace it and nothing typed
// lands elsewhere.
#include <QString>
#include <functional>

class QWidget;

namespace vorn {

// How a control tells the clerk that it refused what was typed. The application shows it as an error
// dialog; without a reporter the refusal is silent.
using EntryRefusal = std::function<void(const QString& message, QWidget* control)>;
void setEntryRefusalReporter(EntryRefusal reporter);
// Tells the clerk through the reporter, then returns to `control`.
void reportEntryRefusal(const QString& message, QWidget* control);

// Puts the clerk back into `control` after its text was refused: it gets the focus and its text is
// selected, at once and again once the event under way has been handled, so neither a focus move in
// progress nor a closing message box leaves the clerk elsewhere.
void returnToRefused(QWidget* control);

} // namespace vorn
