#pragma once

namespace vorn {

// Opens the logged-in operator's input method for a window that takes Chinese text; nothing when the
// operator has none. Windows that call it switch the input method off again when they close.
void OpenOperatorIme();

} // namespace vorn
