// Every print, preview and Excel export of the windows, pressed before anything was queried, returns
// at once: an empty sheet or page, or nothing to print, never a program that hangs.
#include "gridspill/gridspill.h"
#include "ledgero/dbutil.h"
#include "ledgero/scratch.h"
#include "ledgero/utf8.h"
#include "menu_window.h"
#include "shell_fixture.h"
#include "vorn/app/windows.h"
#include "vorn/reports/report_preview.h"
#include "vorn/shell/config.h"
#include "vorn/shell/data_module.h"
#include "vorn/stock/tests/query_test_support.h"
#include "vorn/widgets/datagrid.h"
#include "watchdog.h"

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QContextMenuEvent>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QPrintDialog>
#include <QPrintPreviewDialog>
#include <QPrinter>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

using vorntest::ShellFixture;

namespace {

// Answers what the grids and the export open of their own, as a clerk would: picks an item of a
// context menu, saves the export's file in `folder`, prints to a PDF file there, closes the print
// preview and confirms a message box. Ticks on while a dialog it answered runs a loop of its own.
class OwnDialogs : public QObject {
public:
    explicit OwnDialogs(const QString& folder) : folder_(folder) { tick(); }

    QString menuItem; // what the next context menu is answered with
    int files = 0, prints = 0, previews = 0, boxes = 0;

private:
    void tick() {
        QTimer::singleShot(5, this, [this] {
            tick();
            answer();
        });
    }

    void answer() {
        if (auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget())) {
            for (QAction* a : menu->actions())
                if (a->text() == menuItem) {
                    menu->setActiveAction(a);
                    QTest::keyClick(menu, Qt::Key_Return);
                    return;
                }
            ADD_FAILURE() << "the grid's menu has no " << menuItem.toStdString();
            menu->close();
            return;
        }
        QWidget* modal = QApplication::activeModalWidget();
        if (auto* files = qobject_cast<QFileDialog*>(modal)) {
            ++this->files;
            if (auto* name = files->findChild<QLineEdit*>("fileNameEdit"))
                name->setText(folder_ + QStringLiteral("/sheet%1.xlsx").arg(this->files));
            static_cast<QDialog*>(files)->accept();
        } else if (auto* print = qobject_cast<QPrintDialog*>(modal)) {
            ++prints;
            print->printer()->setOutputFormat(QPrinter::PdfFormat);
            print->printer()->setOutputFileName(folder_ + QStringLiteral("/print%1.pdf").arg(prints));
            print->done(QDialog::Accepted);
        } else if (auto* preview = qobject_cast<QPrintPreviewDialog*>(modal)) {
            ++previews;
            preview->reject();
        } else if (auto* box = qobject_cast<QMessageBox*>(modal)) {
            ++boxes;
            box->accept();
        }
    }

    QString folder_;
};

// What a press brought up: "sheet" (an export written and handed to the desktop), "preview" (a
// grid's print preview), "printer" (a grid's print dialog), "report" (the report preview), or the
// text of a message.
using Outcome = QStringList;

// The buttons and menu items of each window that print, preview or export (by object name), with
// what each brings up before anything was queried.
struct OutputControl {
    const char* name;
    Outcome outcome;
};
struct OutputWindow {
    const char* item;
    std::vector<OutputControl> controls;
};

std::vector<OutputWindow> outputWindows() {
    const Outcome sheet{"sheet"}, nothing{};
    return {
        {"sjlr_chuku", {{"N6", {u("没有内容")}}}},
        {"sjlr_ruku", {{"BUPRINT", {u("没有内容")}}}},
        {"sjcsh_mc", {{"bprn", sheet}, {"excel1", sheet}, {"BitBtn4", sheet}}},
        {"NSJCX_YUE", {{"bprn", nothing}, {"Nfast", nothing}, {"EXCEL1", sheet}}},
        {"N16", {{"BIPRINT", sheet}}},
        {"NLRFX", {{"bprn", nothing}}},
        {"nyfkcx", {{"Button2", nothing}}},
        {"N47", {{"Button2", nothing}, {"Button4", sheet}}},
        {"N11", {{"Button5", {"preview"}}}},
        {"N51", {{"bprn", nothing}, {"BitBtn1", sheet}}},
        {"NSKXG", {{"Button3", {"preview"}}}},
        {"NYSKCX", {{"BitBtn1", nothing}, {"BitBtn2", sheet}}},
        {"N20", {{"BitBtn1", nothing}}},
        {"N12", {{"Button3", nothing}, {"Button4", sheet}}},
        {"MPLKC", {{"BitBtn1", nothing}, {"exportExcel", sheet}}},
        {"NCKPR", {{"bprn", nothing}, {"BitBtn1", {u("没有输入出库单号码，不能以发货单格式打印")}}}},
        {"N_SJCX_RUKU", {{"bprn", nothing}}},
        // The grids of these windows print and export from their menus alone.
        {"N37", {}},
        {"jbsjcx_danjia", {}},
        {"N2", {}},
        {"N53", {}},
        {"N52", {}},
        {"NQCYSK", {}},
        {"N8", {}},
    };
}

// A grid's menu items and what each brings up.
const std::vector<OutputControl>& gridMenuItems() {
    static const std::vector<OutputControl> items = {
        {"打印...", {"printer"}}, {"打印预览", {"preview"}}, {"导出到Excel", {"sheet"}}};
    return items;
}

} // namespace

class WindowOutputs : public ::testing::TestWithParam<std::string> {
protected:
    WindowOutputs() : f(GetParam()) {
        vorntest::prepareEveryWindow(f);
        for (const QString& file : QDir(VORN_MODEL_SOURCE_DIR).entryList({"*.html"}, QDir::Files))
            querytest::shipTemplate(f.folder(), QFileInfo(file).completeBaseName());
        vorn::registerWindows();
        // The program hands the grids' export to the export library at start-up.
        vorn::setGridExcelExporter(&ExportToExcelDBGrideh);
        f.main().show();
        QApplication::setActiveWindow(&f.main());
    }
    ~WindowOutputs() override { vorn::setGridExcelExporter({}); }

    ShellFixture f;
};
VORN_ENGINE_SUITE(WindowOutputs);

TEST_P(WindowOutputs, EveryPrintPreviewAndExportBeforeAQueryReturnsAtOnce) {
    QTemporaryDir out;
    OwnDialogs dialogs(out.path());
    querytest::UrlCatcher desktop;
    // A press that hangs ends the test program with its name instead of hanging the run.
    vorntest::Watchdog watchdog(std::chrono::seconds(120));
    int reports = 0;
    // Runs `press` and tells what it brought up.
    const auto outcomeOf = [&](const std::function<void()>& press) {
        const qsizetype messages = f.messages().messages().size(), sheets = desktop.opened.size();
        const int previews = dialogs.previews, printers = dialogs.prints, shown = reports;
        int files = 0;
        {
            // The windows' own file dialogs and the report preview come through the modal hook.
            vorn::ScopedModalHook hook([&](QDialog& d) {
                if (auto* save = qobject_cast<QFileDialog*>(&d)) {
                    save->selectFile(out.path() + QStringLiteral("/own%1.xlsx").arg(++files + sheets));
                    return int(QDialog::Accepted);
                }
                if (qobject_cast<vorn::TFORMPRE*>(&d))
                    ++reports;
                return int(QDialog::Rejected);
            });
            press();
            QCoreApplication::processEvents();
        }
        Outcome outcome;
        for (qsizetype m = messages; m < qsizetype(f.messages().messages().size()); ++m)
            outcome << f.messages().messages()[size_t(m)].text;
        for (qsizetype s = sheets; s < desktop.opened.size(); ++s) {
            outcome << "sheet";
            EXPECT_GE(vorntest::sheetRowCount(desktop.opened[s].toLocalFile()), 0) << "a workbook";
        }
        for (int p = previews; p < dialogs.previews; ++p)
            outcome << "preview";
        for (int p = printers; p < dialogs.prints; ++p)
            outcome << "printer";
        for (int r = shown; r < reports; ++r)
            outcome << "report";
        return outcome;
    };
    int pressed = 0, grids = 0;
    for (const OutputWindow& w : outputWindows()) {
        vorntest::onMenuWindow(f, w.item, [&](QWidget& window) {
            for (const OutputControl& c : w.controls) {
                watchdog.step(std::string(w.item) + " " + c.name);
                auto* button = window.findChild<QAbstractButton*>(c.name);
                auto* action = window.findChild<QAction*>(c.name);
                ASSERT_TRUE(button || action) << "no control " << c.name;
                EXPECT_EQ(outcomeOf([&] {
                              if (button)
                                  QTest::mouseClick(button, Qt::LeftButton);
                              else
                                  action->trigger();
                          }),
                          c.outcome)
                    << c.name;
                ++pressed;
            }
            // Each grid's own menu, as a right click on its rows opens it.
            for (vorn::DataGrid* grid : window.findChildren<vorn::DataGrid*>()) {
                if (!grid->isVisible())
                    continue;
                ++grids;
                for (const OutputControl& item : gridMenuItems()) {
                    watchdog.step(std::string(w.item) + " " + grid->objectName().toStdString() + " " +
                                  item.name);
                    dialogs.menuItem = QString::fromUtf8(item.name);
                    EXPECT_EQ(outcomeOf([&] {
                                  const QPoint at = grid->viewport()->rect().center();
                                  QContextMenuEvent click(QContextMenuEvent::Mouse, at,
                                                          grid->viewport()->mapToGlobal(at));
                                  QApplication::sendEvent(grid->viewport(), &click);
                              }),
                              item.outcome)
                        << grid->objectName().toStdString() << " " << item.name;
                }
            }
            watchdog.done();
        });
    }
    EXPECT_EQ(pressed, 27);
    EXPECT_GE(grids, 20);
    EXPECT_EQ(dialogs.boxes, 0) << "no export failed";
}
