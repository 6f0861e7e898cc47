/*
 * Maps the stock menu names to factories that build a new window on each call, then lets the query
 * windows register theirs.
 */
#include "vorn/stock/windows.h"

#include "vorn/shell/window_registry.h"
#include "vorn/stock/inbound_document.h"
#include "vorn/stock/number_range_window.h"
#include "vorn/stock/outbound_document.h"
#include "vorn/stock/query_windows.h"

namespace vorn::stock {

void registerWindows() {
    registerWindow("sjlr_chuku", [] { return new TFormchukuS; });
    registerWindow("N46", [] { return new Tformchukudanhao; });
    registerWindow("N49", [] { return new Tformrukudanhao; });
    registerWindow("sjlr_ruku", [] { return new TForm3; });
    registerQueryWindows();
}

} // namespace vorn::stock
