/*
 * Adds three factories to the window registry; each call of a factory builds a new window.
 */
#include "vorn/shell/windows.h"

#include "vorn/shell/login.h"
#include "vorn/shell/options_window.h"
#include "vorn/shell/window_registry.h"

namespace vorn::shell {

void registerWindows() {
    registerWindow("NXX", [] { return new TFORM_XX; });
    registerWindow("PASS", [] { return new TPASSWORDED; });
    registerWindow("N24", [] { return new TFORMCZY; });
}

} // namespace vorn::shell
