#include "vorn/accounts/windows.h"

#include "vorn/shell/window_registry.h"

namespace vorn::accounts {

void registerWindows() {}

} // namespace vorn::accounts
