#include "windows.h"

#include "login.h"
#include "options_window.h"
#include "window_registry.h"

namespace vorn {

void registerWindows() {
    registerWindow("NXX", [] { return new TFORM_XX; });
    registerWindow("PASS", [] { return new TPASSWORDED; });
    registerWindow("N24", [] { return new TFORMCZY; });
}

} // namespace vorn
