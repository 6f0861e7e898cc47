/*
 * Hands registerWindow five pairs of a string key and a factory lambda. Each factory builds a new
 * window object with new only when it is called.
 */
#include "vorn/admin/windows.h"

#include "vorn/admin/data_exchange_windows.h"
#include "vorn/admin/operator_rights.h"
#include "vorn/admin/preference_windows.h"
#include "vorn/shell/window_registry.h"

namespace vorn::admin {

void registerWindows() {
    registerWindow("N56", [] { return new Tformczyqx; });
    registerWindow("NIMGSELECT", [] { return new TFORMIME; });
    registerWindow("AAAAAA1", [] { return new Tform_xtzm; });
    registerWindow("N6", [] { return new Tformvorn_sjdc; });
    registerWindow("N33", [] { return new Tformvorn_sjdr; });
}

} // namespace vorn::admin
