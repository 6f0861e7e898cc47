#include "vorn/masterdata/windows.h"

#include "vorn/shell/window_registry.h"

namespace vorn::masterdata {

void registerWindows() {}

} // namespace vorn::masterdata
