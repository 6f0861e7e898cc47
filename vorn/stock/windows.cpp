#include "vorn/stock/windows.h"

#include "vorn/shell/window_registry.h"
#include "vorn/stock/query_windows.h"

namespace vorn::stock {

void registerWindows() {
    registerQueryWindows();
}

} // namespace vorn::stock
