/*
 * Runs the report preview window and its print path. Each report shown goes through setReport,
 * which rebuilds the ReportPages painter and copies the report's page layout onto the preview's
 * own printer before asking the preview widget to repaint; the widget then calls back through
 * paintRequested to paint those pages. The zoom buttons share one exclusive group and keep a
 * PreviewZoom in step with whatever zoom the widget ends up at, so stepping in or out starts from
 * the current size. Page setup, opening a saved file and loading a report all end in setReport,
 * while saving and printing work on the stored report_.
 */
#include "vorn/reports/report_preview.h"

#include "vorn/shell/messages.h"
#include "vorn/shell/modal.h"

#include <QAction>
#include <QApplication>
#include <QButtonGroup>
#include <QCoreApplication>
#include <QEvent>
#include <QFileDialog>
#include <QGraphicsView>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QPageSetupDialog>
#include <QPrintDialog>
#include <QPrintPreviewWidget>
#include <QScreen>
#include <QStyle>
#include <QToolButton>
#include <QVBoxLayout>

namespace vorn {

namespace {
// The window title when no report is loaded or the report's title is empty.
const QString kUntitledPreview = QStringLiteral("报表预览");
} // namespace

// At 495 % this gives 505 % and returns true; at 505 % it returns false and nothing changes.
bool PreviewZoom::zoomIn() {
    if (percent_ >= kZoomInBelow)
        return false;
    percent_ += kStep;
    return true;
}

// At 15 % this gives max(5, 10) = 10 %; at 8 % the first test returns false and 8 % stays.
bool PreviewZoom::zoomOut() {
    if (percent_ <= kLowest)
        return false;
    percent_ = std::max(percent_ - kStep, kLowest);
    return true;
}

bool printPreparedReport(const PreparedReport& report, QWidget* parent) {
    const ReportPages pages(report);
    QPrinter printer(QPrinter::HighResolution);
    printer.setPageLayout(report.pageLayout);
    QPrintDialog dialog(&printer, parent);
    // The upper bound is at least 1, so the dialog accepts a range even when the layout yields no
    // pages.
    dialog.setMinMax(1, std::max(1, pages.pageCount()));
    if (execModal(dialog) != QDialog::Accepted)
        return false;
    // QPrinter gives 0 for both ends when the user chose all pages, which is what paint treats as
    // every page; ReportError from paint goes to the caller.
    pages.paint(printer, printer.fromPage(), printer.toPage());
    return true;
}

TFORMPRE::TFORMPRE(QWidget* parent) : QDialog(parent), printer_(QPrinter::ScreenResolution) {
    setObjectName("FORMPRE");
    setWindowTitle(kUntitledPreview);
    setWindowFlags(windowFlags() | Qt::WindowMinMaxButtonsHint);
    // The preview never prints through this printer; PDF keeps it away from the print system.
    printer_.setOutputFormat(QPrinter::PdfFormat);

    auto* panel = new QHBoxLayout;
    panel->setSpacing(2);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addLayout(panel);

    zoomGroup_ = new QButtonGroup(this);
    zoomGroup_->setExclusive(true);
    // Checkable buttons in the exclusive group: checking one unchecks the others, so the group
    // marks the zoom mode last chosen.
    auto zoomButton = [&](const char* name, const QString& caption, const QString& hint, auto action) {
        QToolButton* b = addButton(name, caption, hint);
        b->setCheckable(true);
        zoomGroup_->addButton(b);
        connect(b, &QToolButton::clicked, this, action);
        panel->addWidget(b);
        return b;
    };
    // Buttons with a caption show only text, so the icon is set only for caption-less ones.
    auto button = [&](const char* name, const QString& caption, const QString& hint,
                      QStyle::StandardPixmap icon, auto action) {
        QToolButton* b = addButton(name, caption, hint);
        if (caption.isEmpty())
            b->setIcon(style()->standardIcon(icon));
        connect(b, &QToolButton::clicked, this, action);
        panel->addWidget(b);
        return b;
    };
    actualSize_ = zoomButton("frSpeedButton2", "100%", "100%比例显示", &TFORMPRE::showActualSize);
    actualSize_->setChecked(true);
    wholePage_ = zoomButton("frSpeedButton1", "整页", "在窗口中显示整页", &TFORMPRE::fitWholePage);
    zoomButton("frSpeedButton3", "页面宽度", "窗口中显示全页宽度.", &TFORMPRE::fitPageWidth);
    zoomButton("frSpeedButton14", "放大", "窗口中显示全页宽度.", [this] { zoomBy(true); });
    zoomButton("frSpeedButton15", "缩小", "窗口中显示全页宽度.", [this] { zoomBy(false); });
    panel->addSpacing(12);
    button("frSpeedButton4", {}, "第一页", QStyle::SP_MediaSkipBackward, [this] { goToPage(1); });
    button("frSpeedButton5", {}, "前一页", QStyle::SP_ArrowLeft, [this] { goToPage(currentPage() - 1); });
    button("frSpeedButton6", {}, "下一页", QStyle::SP_ArrowRight, [this] { goToPage(currentPage() + 1); });
    button("frSpeedButton7", {}, "最后一页", QStyle::SP_MediaSkipForward, [this] { goToPage(pageCount()); });
    panel->addSpacing(12);
    button("frSpeedButton8", {}, "打开报表", QStyle::SP_DialogOpenButton, &TFORMPRE::openClicked);
    button("frSpeedButton9", {}, "保存报表", QStyle::SP_DialogSaveButton, &TFORMPRE::saveClicked);
    button("frSpeedButton13", {}, "打印", QStyle::SP_FileDialogDetailedView, &TFORMPRE::printClicked);
    button("frSpeedButton10", "页面设置", "设置纸张", QStyle::SP_CustomBase, &TFORMPRE::pageSetupClicked);
    panel->addSpacing(12);
    button("frSpeedButton11", "退出", "#13+退出", QStyle::SP_CustomBase, &QDialog::accept);
    panel->addStretch();

    frPreview1_ = new QPrintPreviewWidget(&printer_, this);
    frPreview1_->setObjectName("frPreview1");
    frPreview1_->setToolTip("单击右键,修改显示比例.");
    layout->addWidget(frPreview1_, 1);
    // updatePreview triggers this; before the first setReport there are no pages and the preview
    // stays blank.
    connect(frPreview1_, &QPrintPreviewWidget::paintRequested, this, [this](QPrinter* printer) {
        if (pages_)
            pages_->paint(*printer);
    });
    // The right mouse button offers the zoom buttons.
    frPreview1_->setContextMenuPolicy(Qt::ActionsContextMenu);
    // Each action clicks its button, so a context-menu choice also moves the checked mark and runs
    // the same slot.
    for (QAbstractButton* b : zoomGroup_->buttons()) {
        auto* action = new QAction(b->text(), frPreview1_);
        connect(action, &QAction::triggered, b, &QAbstractButton::click);
        frPreview1_->addAction(action);
    }
    // Keys typed anywhere in the window go to the preview's page view (scrolling, paging).
    if (auto* view = frPreview1_->findChild<QGraphicsView*>())
        setFocusProxy(view);
}

TFORMPRE::~TFORMPRE() = default;

TFORMPRE& TFORMPRE::instance() {
    // Made without a parent, so nothing but the post routine below deletes it.
    static TFORMPRE* form = nullptr;
    if (!form) {
        form = new TFORMPRE;
        // Widgets must go before the application object does; post routines run in its destructor.
        qAddPostRoutine([] {
            delete form;
            form = nullptr;
        });
    }
    return *form;
}

QToolButton* TFORMPRE::addButton(const char* name, const QString& caption, const QString& hint) {
    auto* b = new QToolButton(this);
    b->setObjectName(name);
    b->setText(caption);
    b->setToolTip(hint);
    b->setToolButtonStyle(caption.isEmpty() ? Qt::ToolButtonIconOnly : Qt::ToolButtonTextOnly);
    b->setAutoRaise(true);
    b->setFocusPolicy(Qt::NoFocus);
    return b;
}

void TFORMPRE::setReport(PreparedReport report) {
    // report_ is assigned first because the painter is built from the stored copy, not from the
    // moved-from argument.
    report_ = std::move(report);
    pages_ = std::make_unique<ReportPages>(report_);
    // The report's own title (the template's <title>), so the window says which report it shows.
    setWindowTitle(pages_->title().isEmpty() ? kUntitledPreview : pages_->title());
    // The layout must reach the preview's printer before updatePreview, or the pages would be
    // drawn at the old paper size.
    printer_.setPageLayout(report_.pageLayout);
    frPreview1_->updatePreview();
    // Comes after updatePreview because goToPage checks against the preview's new page count.
    goToPage(1);
}

int TFORMPRE::showReport(PreparedReport report) {
    setReport(std::move(report));
    // The screen's whole work area even where the window manager ignores the maximized state.
    if (const QScreen* screen = parentWidget() ? parentWidget()->screen() : QGuiApplication::primaryScreen())
        setGeometry(screen->availableGeometry());
    setWindowState(windowState() | Qt::WindowMaximized);
    return execModal(*this);
}

int TFORMPRE::pageCount() const {
    return frPreview1_->pageCount();
}

int TFORMPRE::currentPage() const {
    return frPreview1_->currentPage();
}

bool TFORMPRE::event(QEvent* e) {
    // Every activation starts again with the whole page in view, so the clerk never faces a
    // corner of blank paper.
    if (e->type() == QEvent::WindowActivate) {
        // fitWholePage does not check a button itself, so the mark is set here to match the mode.
        wholePage_->setChecked(true);
        fitWholePage();
    }
    return QDialog::event(e);
}

void TFORMPRE::showActualSize() {
    zoom_.setPercent(100);
    applyZoom();
}

void TFORMPRE::fitWholePage() {
    // The fit-in-view mode stays while the window grows to its maximized size.
    frPreview1_->fitInView();
    // The fit factor is kept so the next zoom step starts from it: a fit of 0.734 becomes 73.4 %,
    // and zooming in then gives 83.4 %.
    zoom_.setPercent(frPreview1_->zoomFactor() * 100);
}

void TFORMPRE::fitPageWidth() {
    frPreview1_->fitToWidth();
    zoom_.setPercent(frPreview1_->zoomFactor() * 100);
}

void TFORMPRE::zoomBy(bool in) {
    if (in ? zoom_.zoomIn() : zoom_.zoomOut())
        applyZoom();
}

void TFORMPRE::applyZoom() {
    // Leaving the fit modes means the zoom stays fixed when the window is resized.
    frPreview1_->setZoomMode(QPrintPreviewWidget::CustomZoom);
    frPreview1_->setZoomFactor(zoom_.percent() / 100);
}

void TFORMPRE::goToPage(int page) {
    // Page numbers outside 1..pageCount are ignored, so "previous" on page 1 and "next" on the
    // last page do nothing.
    if (page >= 1 && page <= pageCount())
        frPreview1_->setCurrentPage(page);
}

QString TFORMPRE::askFileName(bool forSaving) {
    QFileDialog dialog(this, forSaving ? QStringLiteral("保存报表") : QStringLiteral("打开报表"), QString(),
                       QStringLiteral("报表文件 (*.%1)").arg(kPreparedReportSuffix));
    dialog.setAcceptMode(forSaving ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
    dialog.setFileMode(forSaving ? QFileDialog::AnyFile : QFileDialog::ExistingFile);
    // A name typed without a suffix gets the report suffix added.
    dialog.setDefaultSuffix(kPreparedReportSuffix);
    if (execModal(dialog) != QDialog::Accepted)
        return QString();
    return dialog.selectedFiles().value(0);
}

bool TFORMPRE::openPreparedFile(const QString& path) {
    try {
        // loadPreparedReport throws before setReport runs, so a failed open leaves the current
        // report shown.
        setReport(loadPreparedReport(path));
        return true;
    } catch (const ReportError& e) {
        ErrorDialog(e.message(), this);
        return false;
    }
}

bool TFORMPRE::savePreparedFile(const QString& path) {
    try {
        savePreparedReport(report_, path);
        return true;
    } catch (const ReportError& e) {
        ErrorDialog(e.message(), this);
        return false;
    }
}

void TFORMPRE::openClicked() {
    if (const QString path = askFileName(false); !path.isEmpty())
        openPreparedFile(path);
}

void TFORMPRE::saveClicked() {
    // Nothing is saved while no report has been loaded.
    if (report_.isEmpty())
        return;
    if (const QString path = askFileName(true); !path.isEmpty())
        savePreparedFile(path);
}

void TFORMPRE::printClicked() {
    if (report_.isEmpty())
        return;
    try {
        // The dialog's cancel result is not needed here; only a painting failure is reported.
        printPreparedReport(report_, this);
    } catch (const ReportError& e) {
        ErrorDialog(e.message(), this);
    }
}

void TFORMPRE::pageSetupClicked() {
    if (report_.isEmpty())
        return;
    // The dialog works only on a printer of the print system, not on the preview's PDF one.
    QPrinter printer(QPrinter::HighResolution);
    printer.setPageLayout(report_.pageLayout);
    QPageSetupDialog dialog(&printer, this);
    if (execModal(dialog) != QDialog::Accepted)
        return;
    // The report is copied and passed through setReport so the pages are laid out again at the new
    // paper size; a cancelled dialog leaves the report untouched.
    PreparedReport changed = report_;
    changed.pageLayout = printer.pageLayout();
    setReport(std::move(changed));
}

} // namespace vorn
