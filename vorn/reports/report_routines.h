#pragma once
// The print routines of the query windows: preview a template filled from the window's data in the
// shared preview, print it without a preview, or open the template editor on it.
#include "vorn/reports/report_engine.h"

class QTimer;
class QWidget;

namespace vorn {

// Fills template `templateName` from `data` and shows it in the shared preview TFORMPRE, modally.
// Nothing happens when the dataset `testedDataset` holds no row. A template that cannot be loaded or
// filled is reported through ErrorDialog and nothing is shown. The ticks of `selectionTimer` (windows
// that enable buttons from a timer) are held back until the preview is closed, whatever happens.
// Returns true when the preview was shown.
bool PreviewReport(const ReportData& data, const QString& templateName, QWidget* parent = nullptr,
                   const QString& testedDataset = kMainDataset, QTimer* selectionTimer = nullptr);

// Fills template `templateName` and prints it through the print dialog, without a preview; failures are
// reported through ErrorDialog. Returns true when it was printed.
bool PrintReport(const ReportData& data, const QString& templateName, QWidget* parent = nullptr);

// Asks "确实要修改模板吗？"; on Yes opens the template editor on `templateName`, previewing it with `data`.
void DesignReportTemplate(const ReportData& data, const QString& templateName, QWidget* parent = nullptr);

} // namespace vorn
