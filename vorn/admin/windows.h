#pragma once

namespace vorn::admin {

// Registers the administrator's windows: operator rights, input method, background picture, data
// export and data import.
void registerWindows();

} // namespace vorn::admin
