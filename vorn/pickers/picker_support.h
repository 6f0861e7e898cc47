#pragma once
// Small helpers of the pickers and the goods windows.
#include "ledgero/dbutil.h"
#include "vorn/shell/rights.h"

#include <QSqlDatabase>
#include <QString>

class QLineEdit;
class QWidget;

namespace vorn {

// Windows a dialog opens over itself (goods maintenance from the goods picker, the code-table windows
// from the code-table picker) exist only once a window is registered under their name.
// Creates the window registered under `name` with `owner` as its owner, shows it modally and returns
// once it has closed and been freed; false, with nothing shown, when no such window is built.
// A window that is also a main-menu item opens only for an operator granted that item; anyone
// else is told so and nothing opens (false).
bool runRegisteredWindow(const QString& name, QWidget* owner);

// The edit shows and takes upper case, also for text set from code.
void forceUpperCase(QLineEdit* edit);

// The goods filter of a window: the goods confirmed in the goods picker goes into `name` as
// name\model\origin and into `code` as its code. Cancelled, both stay as they were (false).
bool pickGoodsFilter(QLineEdit* name, QLineEdit* code);

} // namespace vorn
