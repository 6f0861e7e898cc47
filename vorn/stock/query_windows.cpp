/*
 * Binds four menu keys to lambdas, each of which builds a new window of one query class with no
 * parent, and hands them to the shell's window registry.
 */
#include "vorn/stock/query_windows.h"

#include "vorn/shell/window_registry.h"
#include "vorn/stock/batch_stock_window.h"
#include "vorn/stock/record_query_windows.h"
#include "vorn/stock/stock_ledger_window.h"

namespace vorn::stock {

void registerQueryWindows() {
    registerWindow("N12", [] { return new Tformkcmx; });
    registerWindow("MPLKC", [] { return new TFORMplkc; });
    registerWindow("NCKPR", [] { return new TFORM_SJCX_CHUKU; });
    registerWindow("N_SJCX_RUKU", [] { return new TFORM_SJCX_RUKU; });
}

} // namespace vorn::stock
