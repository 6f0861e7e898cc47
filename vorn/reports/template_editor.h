#pragma once
// The report designer: a template's text beside a live preview of it filled with the calling window's
// data. It refuses to save a template that does not parse.
#include "vorn/reports/report_engine.h"

#include <QDialog>
#include <QPrinter>
#include <QTimer>
#include <memory>

class QLabel;
class QPlainTextEdit;
class QPrintPreviewWidget;
class QPushButton;

namespace vorn {

class TemplateEditor : public QDialog {
    Q_OBJECT
public:
    // Opens template `name` of `folder`; throws ReportError when it is missing or unreadable.
    TemplateEditor(const QString& folder, const QString& name, ReportData sample, QWidget* parent = nullptr);
    ~TemplateEditor() override;

    QString path() const { return path_; }
    QString templateText() const;
    void setTemplateText(const QString& text);
    bool isModified() const;

    // Fills the current text into the live preview now (typing does it after a short pause).
    void refreshPreview();
    // Why the current text cannot be previewed; empty when it fills.
    QString problem() const;
    int previewPageCount() const;

    // Writes the template file; a text that does not parse is refused through ErrorDialog.
    bool save();

    // Closing with unsaved changes asks whether to save them first.
    void done(int result) override;

private:
    QString name_;
    QString path_;
    ReportData sample_;
    QPrinter printer_;
    std::unique_ptr<ReportPages> pages_;
    QTimer liveTimer_;
    QPlainTextEdit* edTemplate_ = nullptr;
    QPrintPreviewWidget* pvLive_ = nullptr;
    QLabel* lbProblem_ = nullptr;
};

} // namespace vorn
