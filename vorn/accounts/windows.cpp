/*
 * Binds each menu key to a factory for its window class, so the registry can build these windows
 * by key. The keys are known to the registry only after registerWindows has run.
 */
#include "vorn/accounts/windows.h"

#include "vorn/accounts/analysis_windows.h"
#include "vorn/accounts/balance_query.h"
#include "vorn/accounts/opening_windows.h"
#include "vorn/accounts/payables_windows.h"
#include "vorn/accounts/payment_entry.h"
#include "vorn/accounts/payments_list.h"
#include "vorn/accounts/receipt_correction.h"
#include "vorn/accounts/receipt_entry.h"
#include "vorn/accounts/receipts_query.h"
#include "vorn/shell/window_registry.h"

namespace vorn::accounts {

// Each lambda captures nothing and creates a new window each time it is called. Registering only
// stores the lambdas; none of them runs here.
void registerWindows() {
    registerWindow("sjlr_shoukuan", [] { return new TFORM_SHOUKUAN; });
    registerWindow("NSKXG", [] { return new TForm_shoukuan_xg; });
    registerWindow("NQCYSK", [] { return new TFORM_YSKLR; });
    registerWindow("N51", [] { return new TFORM_SJCX_sk; });
    registerWindow("NYSKCX", [] { return new TFORM_ysk_cx; });
    registerWindow("N4", [] { return new TFORM_FUKUAN; });
    registerWindow("N11", [] { return new TForm_fukuan_xg; });
    registerWindow("N8", [] { return new TFORM_QCYFK; });
    registerWindow("N20", [] { return new TFORM_YFK_CX; });
    registerWindow("nyfkcx", [] { return new Tvorn_yfkmx; });
    registerWindow("N47", [] { return new Tform_rukufukuan; });
    registerWindow("N16", [] { return new Tformfxcx1; });
    registerWindow("NLRFX", [] { return new TFORM_lrCX; });
    registerWindow("N37", [] { return new TFORM_FXCX_CB; });
    registerWindow("jbsjcx_danjia", [] { return new Tformjgcx; });
}

} // namespace vorn::accounts
