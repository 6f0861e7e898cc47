/*
 * Each routine first fills the template through prepareOrReport, which turns a ReportError into an
 * ErrorDialog and an empty optional, so callers only test for a value. The preview then passes the
 * prepared report to the shared TFORMPRE instance, printing passes it to printPreparedReport, and
 * design opens a TemplateEditor modally once the user has confirmed.
 */
#include "vorn/reports/report_routines.h"

#include "vorn/reports/report_preview.h"
#include "vorn/reports/template_editor.h"
#include "vorn/shell/messages.h"
#include "vorn/shell/modal.h"

#include <QSignalBlocker>
#include <QTimer>
#include <optional>

namespace vorn {

namespace {

// The prepared report, or nothing after the failure was shown to the user.
std::optional<PreparedReport> prepareOrReport(const ReportData& data, const QString& templateName,
                                              QWidget* parent) {
    try {
        // modelFolder() supplies the folder the template is looked up in, so every routine reads
        // templates from the same place.
        return prepareReport(modelFolder(), templateName, data);
    } catch (const ReportError& e) {
        ErrorDialog(e.message(), parent);
        return std::nullopt;
    }
}

} // namespace

bool PreviewReport(const ReportData& data, const QString& templateName, QWidget* parent,
                   const QString& testedDataset, QTimer* selectionTimer) {
    // The blocker is built before the empty check, so the timer's signals stay blocked on every
    // return path, the modal preview included, until the function returns.
    const QSignalBlocker holdTimer(selectionTimer);
    // An empty tested dataset returns false before any template is loaded, so no error dialog
    // appears for it.
    if (data.dataset(testedDataset).isEmpty())
        return false;
    std::optional<PreparedReport> report = prepareOrReport(data, templateName, parent);
    if (!report)
        return false;
    // The report is moved into the preview and is not used again here.
    TFORMPRE::instance().showReport(std::move(*report));
    return true;
}

bool PrintReport(const ReportData& data, const QString& templateName, QWidget* parent) {
    std::optional<PreparedReport> report = prepareOrReport(data, templateName, parent);
    if (!report)
        return false;
    // printPreparedReport can throw ReportError of its own after a good fill, so printing has a
    // separate catch; otherwise its result is returned as it is.
    try {
        return printPreparedReport(*report, parent);
    } catch (const ReportError& e) {
        ErrorDialog(e.message(), parent);
        return false;
    }
}

void DesignReportTemplate(const ReportData& data, const QString& templateName, QWidget* parent) {
    // Declining returns before the template is touched.
    if (!QuestionBox(QStringLiteral("确实要修改模板吗？"), parent))
        return;
    try {
        // The constructor throws ReportError for a missing or unreadable template, so the catch
        // reports it and no editor is shown.
        TemplateEditor editor(modelFolder(), templateName, data, parent);
        execModal(editor);
    } catch (const ReportError& e) {
        ErrorDialog(e.message(), parent);
    }
}

} // namespace vorn
