#pragma once

class QWidget;

namespace vorn {

// Opens the logged-in operator's input method for a window that takes Chinese text as soon as the
// window has the keyboard focus (at once when it has it already); nothing when the operator has none.
// Windows that call it switch the input method off again when they close.
void OpenOperatorIme(QWidget* window);

} // namespace vorn
