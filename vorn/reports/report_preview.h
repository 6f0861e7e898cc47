#pragma once
// The shared report preview TFORMPRE: one window for the program's life, shown modally by PreviewReport,
// with its tool panel of zoom, page, file, print and page-setup buttons.
#include "vorn/reports/report_engine.h"

#include <QDialog>
#include <QPrinter>
#include <memory>

class QButtonGroup;
class QPrintPreviewWidget;
class QToolButton;

namespace vorn {

// The zoom rules of the preview, in percent of the real page size.
class PreviewZoom {
public:
    static constexpr double kStep = 10;
    static constexpr double kZoomInBelow = 500; // "放大" works only below this
    static constexpr double kLowest = 10;       // "缩小" never goes below this

    double percent() const { return percent_; }
    // The fit modes give fractional zooms; they are taken as they come.
    void setPercent(double percent) { percent_ = percent; }
    // "放大": +10 points while below 500 % (so it can end a little above 500 %); true when it changed.
    bool zoomIn();
    // "缩小": −10 points, but not below 10 %; a zoom already below 10 % stays. True when it changed.
    bool zoomOut();

private:
    double percent_ = 100;
};

// Prints through the print dialog; false when the user cancels.
bool printPreparedReport(const PreparedReport& report, QWidget* parent = nullptr);

class TFORMPRE : public QDialog {
    Q_OBJECT
public:
    explicit TFORMPRE(QWidget* parent = nullptr);
    ~TFORMPRE() override;

    // The program's one preview, made on first use and freed when the application ends.
    static TFORMPRE& instance();

    // Replaces what the preview shows.
    void setReport(PreparedReport report);
    // Shows `report` modally in the maximized window; returns the dialog's result.
    int showReport(PreparedReport report);

    const PreparedReport& report() const { return report_; }
    const ReportPages* pages() const { return pages_.get(); }
    int pageCount() const;
    int currentPage() const;
    const PreviewZoom& zoom() const { return zoom_; }

    // The open and save buttons after their file dialogs; failures are reported through ErrorDialog.
    bool openPreparedFile(const QString& path);
    bool savePreparedFile(const QString& path);

protected:
    bool event(QEvent* e) override;

private:
    QToolButton* addButton(const char* name, const QString& caption, const QString& hint);
    void showActualSize();
    void fitWholePage();
    void fitPageWidth();
    void zoomBy(bool in);
    void applyZoom();
    void goToPage(int page);
    void openClicked();
    void saveClicked();
    void printClicked();
    void pageSetupClicked();
    QString askFileName(bool forSaving);

    QPrinter printer_; // the preview's own; carries the report's page layout
    PreparedReport report_;
    std::unique_ptr<ReportPages> pages_;
    PreviewZoom zoom_;
    QPrintPreviewWidget* frPreview1_ = nullptr;
    QButtonGroup* zoomGroup_ = nullptr;
    QToolButton* actualSize_ = nullptr; // "100%"
    QToolButton* wholePage_ = nullptr;  // "整页"
};

} // namespace vorn
