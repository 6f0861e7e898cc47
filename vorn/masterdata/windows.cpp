#include "vorn/masterdata/windows.h"

#include "vorn/masterdata/code_table_window.h"
#include "vorn/masterdata/customer_prices_window.h"
#include "vorn/masterdata/goods_maintenance.h"
#include "vorn/shell/window_registry.h"

namespace vorn::masterdata {

void registerWindows() {
    registerWindow("sjcsh_mc", [] { return new Tformmczj; });
    registerWindow("N28", [] { return new Tformchukudanwei; });
    registerWindow("N27", [] { return new Tformrukudanwei; });
    // The handler windows have no menu item; the code-table picker's "编辑" opens them by class.
    registerWindow("Tformchukuren", [] { return new Tformchukuren; });
    registerWindow("Tformrukuren", [] { return new Tformrukuren; });
    registerWindow("N5", [] { return new Tformhwmc; });
    registerWindow("nmcfl", [] { return new Tform_mcfl; });
    registerWindow("N29", [] { return new Tform_dwdj; });
}

} // namespace vorn::masterdata
