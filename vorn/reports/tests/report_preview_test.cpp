/*
 * Tests for the shared preview TFORMPRE and its zoom rule PreviewZoom. Zoom in adds 10 while the
 * percent is below 500, without clamping (495.5 gives 505.5); zoom out subtracts 10 but never
 * below 10 (15 gives 10); at or beyond either end a press changes nothing. The window tests click
 * tool buttons by object name and check captions, hints, checked state, page navigation, saving
 * and reopening prepared reports, page setup and the return to a whole-page view on activation.
 * Modal dialogs are answered through ScopedModalHook, except in the exit test, which shows the
 * form for real.
 */
#include "vorn/reports/report_preview.h"

#include "report_test_support.h"
#include "vorn/shell/messages.h"
#include "vorn/shell/modal.h"

#include <QApplication>
#include <QFileDialog>
#include <QPageSetupDialog>
#include <QRegularExpression>
#include <QTimer>
#include <QToolButton>
#include <gtest/gtest.h>

using namespace vorn;

namespace {

struct ZoomCase {
    const char* name;
    double start;
    bool zoomIn;
    double expected;
};

void PrintTo(const ZoomCase& c, std::ostream* os) {
    *os << c.name;
}

class PreviewZoomRule : public ::testing::TestWithParam<ZoomCase> {};

// A list of numbered rows filled into the shared list template on the default page.
PreparedReport listReport(int rows) {
    ReportData data;
    data.rows() = reporttest::numberedRows(rows);
    return {fillTemplate(reporttest::kListTemplate, data), templatePageLayout("")};
}

// A missing button records a failure and still returns null.
QToolButton* button(const TFORMPRE& form, const char* name) {
    auto* b = form.findChild<QToolButton*>(name);
    EXPECT_NE(b, nullptr) << name;
    return b;
}

} // namespace

TEST_P(PreviewZoomRule, OnePress) {
    PreviewZoom zoom;
    zoom.setPercent(GetParam().start);
    const bool changed = GetParam().zoomIn ? zoom.zoomIn() : zoom.zoomOut();
    EXPECT_DOUBLE_EQ(zoom.percent(), GetParam().expected);
    // A press reports a change exactly when the percent moved.
    EXPECT_EQ(changed, GetParam().expected != GetParam().start);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, PreviewZoomRule,
    ::testing::Values(ZoomCase{"in100", 100, true, 110}, ZoomCase{"in490", 490, true, 500},
                      ZoomCase{"inJustBelow500", 495.5, true, 505.5}, ZoomCase{"inAt500", 500, true, 500},
                      ZoomCase{"inAbove500", 505, true, 505}, ZoomCase{"out100", 100, false, 90},
                      ZoomCase{"outFraction", 73.4, false, 63.4}, ZoomCase{"out20", 20, false, 10},
                      ZoomCase{"outTo10Not0", 15, false, 10}, ZoomCase{"outAt10", 10, false, 10},
                      ZoomCase{"outBelow10", 6, false, 6}),
    [](const ::testing::TestParamInfo<ZoomCase>& i) { return i.param.name; });

TEST(PreviewZoomRepeated, StopsAt500AndAt10) {
    PreviewZoom zoom;
    int presses = 0;
    while (zoom.zoomIn())
        ++presses;
    // The zoom starts at 100, so 40 presses of 10 reach 500; from 100, 9 presses down reach 10.
    EXPECT_EQ(presses, 40);
    EXPECT_DOUBLE_EQ(zoom.percent(), 500);
    zoom.setPercent(100);
    presses = 0;
    while (zoom.zoomOut())
        ++presses;
    EXPECT_EQ(presses, 9);
    EXPECT_DOUBLE_EQ(zoom.percent(), 10);
}

TEST(PreviewWindow, ToolPanelButtons) {
    struct Expected {
        const char* name;
        QString caption;
        QString hint;
    };
    const Expected buttons[] = {
        {"frSpeedButton2", "100%", "100%比例显示"},
        {"frSpeedButton1", "整页", "在窗口中显示整页"},
        {"frSpeedButton3", "页面宽度", "窗口中显示全页宽度."},
        {"frSpeedButton14", "放大", "窗口中显示全页宽度."},
        {"frSpeedButton15", "缩小", "窗口中显示全页宽度."},
        {"frSpeedButton4", "", "第一页"},
        {"frSpeedButton5", "", "前一页"},
        {"frSpeedButton6", "", "下一页"},
        {"frSpeedButton7", "", "最后一页"},
        {"frSpeedButton8", "", "打开报表"},
        {"frSpeedButton9", "", "保存报表"},
        {"frSpeedButton13", "", "打印"},
        {"frSpeedButton10", "页面设置", "设置纸张"},
        {"frSpeedButton11", "退出", "#13+退出"},
    };
    TFORMPRE form;
    EXPECT_EQ(form.windowTitle(), "报表预览");
    for (const Expected& e : buttons) {
        QToolButton* b = button(form, e.name);
        ASSERT_NE(b, nullptr);
        EXPECT_EQ(b->text(), e.caption) << e.name;
        EXPECT_EQ(b->toolTip(), e.hint) << e.name;
        // Only the five zoom buttons, 1, 2, 3, 14 and 15, are checkable.
        EXPECT_EQ(b->isCheckable(), QString(e.name).contains(QRegularExpression("Button(1|2|3|14|15)$")))
            << e.name;
    }
}

TEST(PreviewWindow, ZoomButtonsAndActivationBackToTheWholePage) {
    TFORMPRE form;
    form.resize(800, 600);
    form.show();
    // The form is shown and sized before the report is set, so zooming works on a real window
    // size.
    form.setReport(listReport(5));
    button(form, "frSpeedButton14")->click();
    button(form, "frSpeedButton14")->click();
    // Two presses from 100 give 120, and the last zoom button pressed stays checked.
    EXPECT_DOUBLE_EQ(form.zoom().percent(), 120);
    EXPECT_TRUE(button(form, "frSpeedButton14")->isChecked());
    button(form, "frSpeedButton15")->click();
    EXPECT_DOUBLE_EQ(form.zoom().percent(), 110);
    EXPECT_TRUE(button(form, "frSpeedButton15")->isChecked());

    QEvent activate(QEvent::WindowActivate);
    QApplication::sendEvent(&form, &activate);
    // An activation returns the view to a whole page on page 1; in an 800 by 600 window that lies
    // between 10 and 100 percent.
    EXPECT_LT(form.zoom().percent(), 100) << "a whole page fits a small window only below 100 %";
    EXPECT_GT(form.zoom().percent(), 10);
    EXPECT_EQ(form.currentPage(), 1);
    EXPECT_TRUE(button(form, "frSpeedButton1")->isChecked());
    EXPECT_FALSE(button(form, "frSpeedButton15")->isChecked());
}

TEST(PreviewWindow, PageButtons) {
    TFORMPRE form;
    form.setReport(listReport(200));
    const int count = form.pageCount();
    ASSERT_GT(count, 2);
    EXPECT_EQ(count, form.pages()->pageCount());
    EXPECT_EQ(form.currentPage(), 1);
    button(form, "frSpeedButton7")->click();
    EXPECT_EQ(form.currentPage(), count);
    // Next on the last page and previous on the first page leave the page unchanged.
    button(form, "frSpeedButton6")->click(); // already on the last page
    EXPECT_EQ(form.currentPage(), count);
    button(form, "frSpeedButton5")->click();
    EXPECT_EQ(form.currentPage(), count - 1);
    button(form, "frSpeedButton4")->click();
    EXPECT_EQ(form.currentPage(), 1);
    button(form, "frSpeedButton5")->click(); // already on the first page
    EXPECT_EQ(form.currentPage(), 1);
    button(form, "frSpeedButton6")->click();
    EXPECT_EQ(form.currentPage(), 2);
}

// Shown for real (not through the test hook): "退出" ends the modal loop with OK.
TEST(PreviewWindow, ExitClosesWithOk) {
    TFORMPRE form;
    // The click is queued on the event loop, so it runs inside the modal loop of showReport, which
    // also maximizes the window.
    QTimer::singleShot(0, &form, [&form] { button(form, "frSpeedButton11")->click(); });
    EXPECT_EQ(form.showReport(listReport(3)), QDialog::Accepted);
    EXPECT_TRUE(form.windowState() & Qt::WindowMaximized);
}

TEST(PreviewWindow, SaveAndOpenPreparedReport) {
    reporttest::ProgramFolder home;
    const QString path = home.path("saved.vrp");
    TFORMPRE first;
    first.setReport(listReport(30));
    // The save button asks for the file name, then writes the prepared report there.
    {
        // The hook stands in for the file dialog by selecting the path and accepting.
        ScopedModalHook answer([&](QDialog& d) {
            static_cast<QFileDialog&>(d).selectFile(path);
            return int(QDialog::Accepted);
        });
        button(first, "frSpeedButton9")->click();
    }
    TFORMPRE second;
    ASSERT_TRUE(second.openPreparedFile(path));
    EXPECT_EQ(second.report().html, first.report().html);
    EXPECT_EQ(second.pageCount(), first.pageCount());
}

TEST(PreviewWindow, OpeningSomethingElseIsReportedAndKeepsTheReport) {
    reporttest::ProgramFolder home;
    // A .vrp file whose content is not a prepared report.
    const QString other = home.addTemplate("other.vrp", "not a report");
    TFORMPRE form;
    form.setReport(listReport(3));
    const QString before = form.report().html;
    MessageRecorder messages;
    EXPECT_FALSE(form.openPreparedFile(other));
    // The failure is reported once, as an error, and the shown report stays as it was.
    ASSERT_EQ(messages.messages().size(), 1u);
    EXPECT_EQ(messages.messages()[0].kind, MessageKind::Error);
    EXPECT_EQ(form.report().html, before);
}

TEST(PreviewWindow, PageSetupChangesTheReportsPage) {
    TFORMPRE form;
    form.setReport(listReport(200));
    const int portraitPages = form.pageCount();
    ScopedModalHook answer([](QDialog& d) {
        // The hook answers the page setup dialog by switching the printer to landscape.
        auto& setup = dynamic_cast<QPageSetupDialog&>(d);
        setup.printer()->setPageOrientation(QPageLayout::Landscape);
        return int(QDialog::Accepted);
    });
    button(form, "frSpeedButton10")->click();
    EXPECT_EQ(form.report().pageLayout.orientation(), QPageLayout::Landscape);
    // A landscape page holds fewer rows, so the 200 rows need more pages.
    EXPECT_GT(form.pageCount(), portraitPages);
}
