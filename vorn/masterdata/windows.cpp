#include "vorn/masterdata/windows.h"

#include "vorn/masterdata/batch_classification.h"
#include "vorn/masterdata/code_table_window.h"
#include "vorn/masterdata/count_windows.h"
#include "vorn/masterdata/customer_prices_window.h"
#include "vorn/masterdata/goods_maintenance.h"
#include "vorn/masterdata/stocktake_entry.h"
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
    registerWindow("N18", [] { return new TFORMplmcgl; });
    // The stocktake windows sit in a submenu the main menu keeps hidden.
    registerWindow("N52", [] { return new Tformyue; });
    registerWindow("N2", [] { return new TFORM_SJxg_YUE; });
    registerWindow("NSJCX_YUE", [] { return new TFORM_SJCX_YUE; });
    registerWindow("N53", [] { return new Tform_pdfx; });
}

} // namespace vorn::masterdata
