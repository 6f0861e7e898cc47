#include "vorn/app/windows.h"

#include "vorn/shell/windows.h"

namespace vorn {

void registerWindows() {
    shell::registerWindows();
}

} // namespace vorn
