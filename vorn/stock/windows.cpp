#include "vorn/stock/windows.h"

#include "vorn/shell/window_registry.h"

namespace vorn::stock {

void registerWindows() {}

} // namespace vorn::stock
