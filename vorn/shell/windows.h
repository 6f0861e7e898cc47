#pragma once

namespace vorn::shell {

// Registers the windows of the shell's own menu items (options, password change, operators).
void registerWindows();

} // namespace vorn::shell
