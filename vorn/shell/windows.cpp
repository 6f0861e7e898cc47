#include "windows.h"

#include "goods_picker.h"
#include "login.h"
#include "options_window.h"
#include "startup.h"
#include "window_registry.h"

namespace vorn {

void registerWindows() {
    registerWindow("NXX", [] { return new TFORM_XX; });
    registerWindow("PASS", [] { return new TPASSWORDED; });
    registerWindow("N24", [] { return new TFORMCZY; });
    // The goods picker is made once after the login, however often the windows are registered.
    static bool pickerMakerAdded = false;
    if (!pickerMakerAdded) {
        addStartupWindowMaker(&makeGoodsPicker);
        pickerMakerAdded = true;
    }
}

} // namespace vorn
