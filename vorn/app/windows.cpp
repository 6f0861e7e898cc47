/*
 * Registers the windows of every room by calling each room's own registration in turn: shell,
 * stock, masterdata, accounts, admin.
 */
#include "vorn/app/windows.h"

#include "vorn/accounts/windows.h"
#include "vorn/admin/windows.h"
#include "vorn/masterdata/windows.h"
#include "vorn/shell/windows.h"
#include "vorn/stock/windows.h"

namespace vorn {

void registerWindows() {
    shell::registerWindows();
    stock::registerWindows();
    masterdata::registerWindows();
    accounts::registerWindows();
    admin::registerWindows();
}

} // namespace vorn
