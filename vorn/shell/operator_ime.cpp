#include "operator_ime.h"

#include "ledgero/newfunc.h"
#include "main_window.h"

namespace vorn {

void OpenOperatorIme() {
    if (!fform1)
        return;
    const QString name = fform1->edit_img_name.trimmed();
    if (!name.isEmpty())
        ledgero::OpenIme(name);
}

} // namespace vorn
