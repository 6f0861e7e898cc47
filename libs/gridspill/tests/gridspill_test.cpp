/*
 * Checks gridspill's export end to end. Each test puts a small QStandardItemModel, or a query
 * model over an in-memory SQLite table, into a QTableView and writes it with writeXlsx or the
 * ExportToExcel entry points. readSheet turns the result's first sheet into rows of typed cell
 * texts, while zipEntry gives raw XML for styles, sheet names and widths. Modal dialogs are
 * answered by answerNext's polling timer, and UrlCatcher takes the desktop's place for file URLs.
 * Each test writes into its own QTemporaryDir from the fixture.
 */
#include "gridspill/gridspill.h"
#include "ledgero/dbutil.h"
#include "watchdog.h"
#include "xlsx_peek.h"

#include <QApplication>
#include <QDesktopServices>
#include <QFileDialog>
#include <QHeaderView>
#include <QLineEdit>
#include <QMessageBox>
#include <QRegularExpression>
#include <QSortFilterProxyModel>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QSqlQueryModel>
#include <QStandardItemModel>
#include <QTableView>
#include <QTemporaryDir>
#include <QTimer>
#include <chrono>
#include <functional>
#include <gtest/gtest.h>
#include <limits>
#include <map>
#include <string>
#include <vector>

using vorntest::zipEntry;

namespace {

using Sheet = std::vector<std::vector<std::string>>;

// The first sheet of an .xlsx as rows of "s:text" (string), "n:number", "b:0/1" or "" (no cell).
Sheet readSheet(const QString& path) {
    // Column letters read as base 26 with A = 1, so "AB" is column 28 and "B3" lands in
    // sheet[2][1]; rows and cells grow as needed, leaving "" where no cell was written.
    Sheet sheet;
    for (const auto& [ref, value] : vorntest::sheetCells(path)) {
        int col = 0, i = 0;
        for (; i < ref.size() && ref[i].isLetter(); ++i)
            col = col * 26 + (ref[i].unicode() - 'A' + 1);
        const int row = ref.mid(i).toInt() - 1;
        if (sheet.size() <= static_cast<size_t>(row))
            sheet.resize(row + 1);
        auto& cells = sheet[row];
        if (cells.size() < static_cast<size_t>(col))
            cells.resize(col);
        cells[col - 1] = value.toStdString();
    }
    return sheet;
}

// Calls `answer` with the next modal dialog of that class once it is showing.
template <class Dialog> void answerNext(std::function<void(Dialog*)> answer) {
    // Polls every 10 ms, re-arming itself until a dialog of that class is the active modal widget.
    // It must be called before the call that opens the dialog, because that call blocks in the
    // dialog's event loop, where the timer fires.
    QTimer::singleShot(10, [answer] {
        if (auto* dialog = qobject_cast<Dialog*>(QApplication::activeModalWidget()))
            answer(dialog);
        else
            answerNext<Dialog>(answer);
    });
}

// Stands in for the desktop's application, so the test sees which file would be opened.
class UrlCatcher : public QObject {
    Q_OBJECT
public:
    // As the handler for the file scheme, this object receives QDesktopServices::openUrl calls in
    // its open slot instead of an application; the destructor removes the handler.
    UrlCatcher() { QDesktopServices::setUrlHandler("file", this, "open"); }
    ~UrlCatcher() override { QDesktopServices::unsetUrlHandler("file"); }
    QList<QUrl> opened;
public slots:
    void open(const QUrl& url) { opened << url; }
};

// Goods rows as a grid shows them: codes with leading zeros, Chinese names, numbers and a date.
std::unique_ptr<QStandardItemModel> goodsModel() {
    // Six columns and three rows, each value stored as DisplayRole with its own QVariant type. The
    // values are text codes with leading zeros, ints, doubles and dates, with an invalid QVariant
    // as the second row's date.
    auto model = std::make_unique<QStandardItemModel>(0, 6);
    model->setHorizontalHeaderLabels({"编码", "名称", "数量", "单价", "日期", "备注"});
    const auto add = [&](QVariantList values) {
        QList<QStandardItem*> items;
        for (const QVariant& v : values) {
            auto* item = new QStandardItem;
            item->setData(v, Qt::DisplayRole);
            items << item;
        }
        model->appendRow(items);
    };
    add({"00012", "苹果", 10, 2.5, QDate(2024, 1, 31), "hidden"});
    add({"00007", "香蕉", 5, 1.25, QVariant(), "x"});
    add({"1E5", "梨", 15, 3.0, QDate(2024, 2, 1), "y"});
    return model;
}

} // namespace

class Gridspill : public ::testing::Test {
protected:
    // Paths inside a fresh temporary folder, removed along with the fixture.
    QString file(const QString& name = "grid.xlsx") const { return dir.filePath(name); }
    QTemporaryDir dir;
};

// Sorting by quantity descending gives rows 15, 10, 5; column 5 is hidden, and moving section 3 to
// visual 0 puts the price first. The footer list is by logical column: entry 0 is invalid, so the
// cell under the code column, second on screen, stays empty, and the date column has no entry at
// all. "1E5" stays text and dates come back as day serials.
TEST_F(Gridspill, SheetHoldsVisibleColumnsInScreenOrderWithTypedCells) {
    auto model = goodsModel();
    QSortFilterProxyModel proxy;
    proxy.setSourceModel(model.get());
    proxy.sort(2, Qt::DescendingOrder); // by quantity
    QTableView view;
    view.setModel(&proxy);
    view.setColumnHidden(5, true);
    view.horizontalHeader()->moveSection(3, 0); // price first
    view.setProperty(gridspill::kFooterProperty, QVariantList{QVariant(), "合计", 30, 6.75});
    view.setCurrentIndex(proxy.index(1, 1));

    QString error;
    ASSERT_TRUE(gridspill::writeXlsx(view, file(), &error)) << error.toStdString();
    const Sheet expected = {
        {"s:单价", "s:编码", "s:名称", "s:数量", "s:日期"},
        {"n:3", "s:1E5", "s:梨", "n:15", "n:45323"},
        {"n:2.5", "s:00012", "s:苹果", "n:10", "n:45322"},
        {"n:1.25", "s:00007", "s:香蕉", "n:5"},
        {"n:6.75", "", "s:合计", "n:30"},
    };
    EXPECT_EQ(readSheet(file()), expected);
    EXPECT_EQ(view.currentIndex(), proxy.index(1, 1)) << "the grid's current row stays";
}

// Only columns 0 and 2 remain and row 1 is hidden; moving row 2 to the top gives the order 1E5,
// 00012. Without a footer property there is no fourth row.
TEST_F(Gridspill, HiddenRowsAreLeftOutAndAGridWithoutFooterHasNoFooterRow) {
    auto model = goodsModel();
    QTableView view;
    view.setModel(model.get());
    for (int c : {1, 3, 4, 5})
        view.setColumnHidden(c, true);
    view.setRowHidden(1, true);
    view.verticalHeader()->moveSection(2, 0);
    ASSERT_TRUE(gridspill::writeXlsx(view, file()));
    EXPECT_EQ(readSheet(file()), (Sheet{{"s:编码", "s:数量"}, {"s:1E5", "n:15"}, {"s:00012", "n:10"}}));
}

// Only the code column remains, so the two title lines, the renamed caption and the three codes
// take one row each; the sheet's name is checked in workbook.xml.
TEST_F(Gridspill, OptionsNameTheSheetPutTitleLinesAboveTheHeaderAndRenameCaptions) {
    auto model = goodsModel();
    QTableView view;
    view.setModel(model.get());
    for (int c = 1; c < model->columnCount(); ++c)
        view.setColumnHidden(c, true);
    gridspill::SheetOptions options;
    options.sheetName = "YUE";
    options.titleLines = {"盘点库存", "打印日期：2024-01-31"};
    options.captions = {{"编码", "商品编码"}};
    ASSERT_TRUE(gridspill::writeXlsx(view, file(), options));
    EXPECT_EQ(readSheet(file()), (Sheet{{"s:盘点库存"},
                                        {"s:打印日期：2024-01-31"},
                                        {"s:商品编码"},
                                        {"s:00012"},
                                        {"s:00007"},
                                        {"s:1E5"}}));
    EXPECT_TRUE(zipEntry(file(), "xl/workbook.xml").contains("name=\"YUE\""));
}

// One model row with a column per case, so the sheet holds only the header and that row. Empty
// text, a null double and NaN leave no cell; noon is half a day past its date and 06:00 a quarter
// day; 1800-01-01 becomes text and "=1+1" stays a string.
TEST_F(Gridspill, EachKindOfValueBecomesItsKindOfCell) {
    const struct {
        QVariant value;
        std::string cell;
    } cases[] = {
        {QVariant::fromValue<qlonglong>(123456789012), "n:123456789012"},
        {-0.5, "n:-0.5"},
        {QString("0012"), "s:0012"},
        {QString("=1+1"), "s:=1+1"},
        {QString(""), ""},
        {QVariant(QMetaType(QMetaType::Double)), ""},
        {std::numeric_limits<double>::quiet_NaN(), ""},
        {true, "b:1"},
        {QDateTime(QDate(2024, 1, 31), QTime(12, 0)), "n:45322.5"},
        {QTime(6, 0), "n:0.25"},
        {QDate(1800, 1, 1), "s:1800-01-01"},
    };
    QStandardItemModel model(1, std::size(cases));
    for (size_t c = 0; c < std::size(cases); ++c)
        model.setData(model.index(0, static_cast<int>(c)), cases[c].value, Qt::DisplayRole);
    QTableView view;
    view.setModel(&model);
    ASSERT_TRUE(gridspill::writeXlsx(view, file()));
    const Sheet sheet = readSheet(file());
    ASSERT_EQ(sheet.size(), 2u);
    for (size_t c = 0; c < std::size(cases); ++c)
        EXPECT_EQ(c < sheet[1].size() ? sheet[1][c] : "", cases[c].cell)
            << cases[c].value.toString().toStdString();
}

// Only column 3 has "0.00". Row 1's price is set as text and must still arrive as a number, and
// the footer makes a fifth row. D2 to D5 all carry a style, while C2, a quantity in a General
// column outside the footer, carries none.
TEST_F(Gridspill, NumbersKeepTheFormatTheGridShowsThemIn) {
    auto model = goodsModel();
    model->setData(model->index(1, 3), QString("1.25"), Qt::DisplayRole); // a driver's decimal text
    QTableView view;
    view.setModel(model.get());
    view.setProperty(gridspill::kNumberFormatsProperty,
                     QVariantList{"General", "General", "General", "0.00"});
    view.setProperty(gridspill::kFooterProperty, QVariantList{QVariant(), QVariant(), 30, 6.75});
    ASSERT_TRUE(gridspill::writeXlsx(view, file()));
    const Sheet sheet = readSheet(file());
    ASSERT_EQ(sheet.size(), 5u);
    EXPECT_EQ(sheet[2][3], "n:1.25") << "a number in a money column, though the model gave text";
    EXPECT_EQ(sheet[4][3], "n:6.75");
    EXPECT_TRUE(zipEntry(file(), "xl/styles.xml").contains("formatCode=\"0.00\""));
    // Every money cell, the footer's too, carries a style; the quantities keep the general one.
    const QByteArray cells = zipEntry(file(), "xl/worksheets/sheet1.xml");
    for (const char* ref : {"D2", "D3", "D4", "D5"})
        EXPECT_TRUE(QRegularExpression(QString("<c r=\"%1\" s=\"\\d+\"").arg(ref)).match(cells).hasMatch())
            << ref;
    EXPECT_FALSE(QRegularExpression("<c r=\"C2\" s=").match(cells).hasMatch());
}

// Figures too wide for their grid's columns are shown whole in the sheet: the column is wide enough
// for them, and a long number of a column without a format gets one of its own, where Excel's general
// format would show it in powers of ten.
TEST_F(Gridspill, FiguresTooWideForTheirColumnsShowWhole) {
    // Each row holds one figure in both columns: column A is "0.00", column B General, and the
    // footer repeats the large figure. In column B the two long figures get fixed formats of their
    // own, with 2 and 0 decimals, while 12.5 keeps General.
    const double figures[] = {-123456789012.34, 246913578024680.00, 12.5};
    QStandardItemModel model(3, 2);
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 2; ++c)
            model.setData(model.index(r, c), figures[r], Qt::DisplayRole);
    QTableView view;
    view.setModel(&model);
    view.setProperty(gridspill::kNumberFormatsProperty, QVariantList{"0.00", "General"});
    view.setProperty(gridspill::kFooterProperty, QVariantList{figures[1], figures[1]});
    ASSERT_TRUE(gridspill::writeXlsx(view, file()));

    const QString sheet = QString::fromUtf8(zipEntry(file(), "xl/worksheets/sheet1.xml"));
    const QString styles = QString::fromUtf8(zipEntry(file(), "xl/styles.xml"));
    // Each cell's number format, through its style.
    QStringList formatOfStyle;
    // Maps each style index to a format code through the <xf> list in cellXfs: a custom numFmt's
    // code, "General" for id 0, the bare id otherwise.
    const QString xfs = styles.section("<cellXfs", 1).section("</cellXfs>", 0, 0);
    for (auto it = QRegularExpression("<xf numFmtId=\"(\\d+)\"").globalMatch(xfs); it.hasNext();) {
        const QString id = it.next().captured(1);
        const QRegularExpressionMatch code =
            QRegularExpression("<numFmt numFmtId=\"" + id + "\" formatCode=\"([^\"]+)\"").match(styles);
        formatOfStyle << (code.hasMatch() ? code.captured(1) : id == "0" ? "General" : id);
    }
    // A cell without an s attribute captures nothing, which reads as style 0.
    const auto formatOf = [&](const QString& ref) {
        const QRegularExpressionMatch m =
            QRegularExpression("<c r=\"" + ref + "\"(?: s=\"(\\d+)\")?").match(sheet);
        return m.hasMatch() ? formatOfStyle.value(m.captured(1).toInt()) : QString("<no cell>");
    };
    // The width of the <col> entry for one 1-based column, 0 when it has none.
    const auto widthOf = [&](int column) {
        const QRegularExpressionMatch m =
            QRegularExpression(QString("<col min=\"%1\" max=\"%1\" width=\"([0-9.]+)\"").arg(column))
                .match(sheet);
        return m.hasMatch() ? m.captured(1).toDouble() : 0.0;
    };
    const struct {
        const char* ref;
        const char* format;
        const char* shown; // as that format shows the cell
    } cells[] = {
        {"A2", "0.00", "-123456789012.34"},
        {"A3", "0.00", "246913578024680.00"},
        {"A4", "0.00", "12.50"},
        {"A5", "0.00", "246913578024680.00"},
        {"B2", "0.00", "-123456789012.34"},
        {"B3", "0", "246913578024680"},
        {"B4", "General", "12.5"},
        {"B5", "0", "246913578024680"},
    };
    for (const auto& c : cells) {
        SCOPED_TRACE(c.ref);
        EXPECT_EQ(formatOf(c.ref), c.format);
        // Each column must be wider than the text its format shows for the figure.
        EXPECT_GT(widthOf(c.ref[0] - 'A' + 1), QString(c.shown).size()) << "the column holds it whole";
    }
    EXPECT_GE(widthOf(1), view.columnWidth(0) / 7.0) << "never narrower than the grid shows it";
}

// A sum such as 74.4 comes out as 74.40000000000001; the cell holds what the column shows, spelled as
// short as the value allows.
TEST_F(Gridspill, NumbersAreRoundedToTheDecimalsTheirColumnShows) {
    // Each case gets its own column with its own format and also appears in the footer, so the row
    // path and the footer path must round alike. "0.00##" shows up to four decimals, so 1.23456
    // becomes 1.2346 while 0.125 stays 0.125; "abc" stays text.
    const struct {
        const char* format;
        QVariant value;
        std::string cell;
    } cases[] = {
        {"0.00", 74.40000000000001, "n:74.4"},
        {"0.00", 2.4351, "n:2.44"},
        {"0.00", QString("3.456"), "n:3.46"},
        {"0.0000", 3.70368, "n:3.7037"},
        {"0.00", QString("abc"), "s:abc"},
        {"General", 1.23456, "n:1.23456"},
        {"General", 74.4, "n:74.4"},
        {"0.00##", 1.23456, "n:1.2346"},
        {"0.00##", 0.125, "n:0.125"},
        // Half up on the decimal the value reads as, as SQL's ROUND and the grid do.
        {"0.00", 2.675, "n:2.68"},
        {"0.00", -1.005, "n:-1.01"},
        {"0.00", 999.995, "n:1000"},
        {"0.0000", 1.00005, "n:1.0001"},
        // Cents beyond fifteen significant digits stay, as typed or summed.
        {"0.00", 12345678901234.56, "n:12345678901234.56"},
        {"0.00", -12345678901234.56, "n:-12345678901234.56"},
        {"0.00", 6172839450617.28 + 6172839450617.28, "n:12345678901234.56"},
        {"0.00", QString("12345678901234.56"), "n:12345678901234.56"},
        {"0.00##", 12345678901234.56, "n:12345678901234.56"},
        {"0.0000", 12345678901234.56, "n:12345678901234.56"},
        {"0.00", 99999999999999.98, "n:99999999999999.98"},
        {"0.00", 9999999999999998.0, "n:9999999999999998"},
    };
    QStandardItemModel model(1, std::size(cases));
    QVariantList formats, footer;
    for (size_t c = 0; c < std::size(cases); ++c) {
        model.setData(model.index(0, static_cast<int>(c)), cases[c].value, Qt::DisplayRole);
        formats << cases[c].format;
        footer << cases[c].value;
    }
    QTableView view;
    view.setModel(&model);
    view.setProperty(gridspill::kNumberFormatsProperty, formats);
    view.setProperty(gridspill::kFooterProperty, footer);
    ASSERT_TRUE(gridspill::writeXlsx(view, file()));
    const Sheet sheet = readSheet(file());
    // The header, the one row and the footer.
    ASSERT_EQ(sheet.size(), 3u);
    for (size_t c = 0; c < std::size(cases); ++c) {
        SCOPED_TRACE(cases[c].value.toString().toStdString());
        EXPECT_EQ(c < sheet[1].size() ? sheet[1][c] : "", cases[c].cell) << "row";
        EXPECT_EQ(c < sheet[2].size() ? sheet[2][c] : "", cases[c].cell) << "footer";
    }
}

// Fills an in-memory SQLite table with 600 zero-padded codes, 00000 to 00599, so the query model
// needs more than one fetch.
TEST_F(Gridspill, LazyModelIsExportedWholeAndOneThatNeverRanAsAnEmptySheet) {
    QSqlDatabase db = ledgero::addSqlite("gridspill_lazy", ":memory:");
    {
        ASSERT_TRUE(ledgero::openSqlite(db, ledgero::SqliteJournal::Rollback));
        QSqlQuery q(db);
        q.exec("CREATE TABLE t (bm TEXT, sl REAL)");
        db.transaction();
        q.prepare("INSERT INTO t VALUES (:bm, :sl)");
        for (int i = 0; i < 600; ++i) {
            q.bindValue(":bm", QString("%1").arg(i, 5, 10, QChar('0')));
            q.bindValue(":sl", i / 2.0);
            q.exec();
        }
        db.commit();
        QSqlQueryModel model;
        model.setQuery("SELECT bm, sl FROM t ORDER BY bm", db);
        ASSERT_TRUE(model.canFetchMore()) << "the driver hands rows out in batches";
        QTableView view;
        view.setModel(&model);
        ASSERT_TRUE(gridspill::writeXlsx(view, file()));
        const Sheet sheet = readSheet(file());
        // The header plus all 600 rows.
        ASSERT_EQ(sheet.size(), 601u);
        EXPECT_EQ(sheet[1], (std::vector<std::string>{"s:00000", "n:0"}));
        EXPECT_EQ(sheet[600], (std::vector<std::string>{"s:00599", "n:299.5"}));

        // Behind a filter that hides the whole first batch, the later rows still come.
        model.setQuery("SELECT bm, sl FROM t ORDER BY bm", db);
        // Re-running the query leaves only the first batch fetched. The filter keeps codes 00500
        // to 00599, none of them in that batch, so only rowsHeld's count of the source's rows lets
        // fetchAll go on; 100 rows and the header make 101.
        QSortFilterProxyModel late;
        late.setSourceModel(&model);
        late.setFilterRegularExpression("^005");
        late.setFilterKeyColumn(0);
        view.setModel(&late);
        ASSERT_TRUE(gridspill::writeXlsx(view, file()));
        ASSERT_EQ(readSheet(file()).size(), 101u);
    }
    // A grid whose query never ran is an empty sheet, written at once: such a model says it has more
    // rows for ever.
    vorntest::Watchdog watchdog(std::chrono::seconds(120));
    watchdog.step("export of a model that never ran");
    QSqlQueryModel never;
    QTableView view;
    view.setModel(&never);
    ASSERT_TRUE(gridspill::writeXlsx(view, file()));
    // Not even a header row: a model that never ran has no columns.
    EXPECT_EQ(readSheet(file()).size(), 0u);
    watchdog.done();
    // The handle is dropped, and the block's query, model and view are gone, before
    // removeDatabase, so no object still uses the connection.
    db = QSqlDatabase();
    QSqlDatabase::removeDatabase("gridspill_lazy");
}

TEST_F(Gridspill, UnwritablePathIsReported) {
    auto model = goodsModel();
    QTableView view;
    view.setModel(model.get());
    QString error;
    // The folder nosuch does not exist, so the workbook cannot be saved there.
    EXPECT_FALSE(gridspill::writeXlsx(view, dir.filePath("nosuch/grid.xlsx"), &error));
    EXPECT_FALSE(error.isEmpty());
}

TEST_F(Gridspill, ExportAsksForAFileWritesItAndOpensIt) {
    auto model = goodsModel();
    QTableView view;
    view.setModel(model.get());
    UrlCatcher desktop;
    // Should the dialog not take the typed name, the file lands here and not in the real home.
    struct HomeGuard {
        // HOME is restored when the test ends, whatever its outcome.
        QByteArray saved = qgetenv("HOME");
        ~HomeGuard() { qputenv("HOME", saved); }
    } home;
    // HOME, the folder used when there is no documents folder, now points into the temporary
    // folder.
    qputenv("HOME", dir.path().toUtf8());

    // Typed into the name field, as a user would; the field takes a whole path.
    const auto saveAs = [](const QString& path) {
        // The dialog's child named fileNameEdit takes the whole path, and accepting makes that
        // path the selection.
        answerNext<QFileDialog>([path](QFileDialog* dialog) {
            auto* name = dialog->findChild<QLineEdit*>("fileNameEdit");
            ASSERT_NE(name, nullptr);
            name->setText(path);
            static_cast<QDialog*>(dialog)->accept();
        });
    };
    // Typed without a suffix: the dialog's default suffix must make it goods.xlsx, and exactly
    // that file must reach the desktop handler.
    saveAs(file("goods"));
    ExportToExcel(&view);
    ASSERT_EQ(desktop.opened, QList<QUrl>{QUrl::fromLocalFile(file("goods.xlsx"))}) << "the suffix is added";
    // Header and three rows.
    EXPECT_EQ(readSheet(file("goods.xlsx")).size(), 4u);

    QString shown;
    saveAs("/proc/goods.xlsx"); // a folder that exists and takes no new file, even for root
    // Answers the warning box the failed export shows and keeps its text.
    answerNext<QMessageBox>([&](QMessageBox* box) {
        shown = box->text();
        box->accept();
    });
    ExportToExcelDBGrideh(&view);
    EXPECT_TRUE(shown.startsWith("导出失败")) << shown.toStdString();
    EXPECT_EQ(desktop.opened.size(), 1) << "a failed export opens nothing";
}

#include "gridspill_test.moc"
