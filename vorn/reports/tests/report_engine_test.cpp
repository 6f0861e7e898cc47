/*
 * Tests for the report engine, from finding and loading a template through filling it from
 * ReportData, taking its page layout, paging it into ReportPages, writing PDF and saving prepared
 * reports. Data reaches a template as variables and as named datasets of rows, which are built by
 * hand, read from a QStandardItemModel or read from a SQL query on each engine. The last two tests
 * check the templates shipped in VORN_MODEL_SOURCE_DIR: no two names differ only in case, and each
 * listed template parses and fills onto one page.
 */
#include "vorn/reports/report_engine.h"

#include "report_test_support.h"
#include "testdb.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPainter>
#include <QRegularExpression>
#include <QSqlQuery>
#include <QStandardItemModel>
#include <QTextDocument>
#include <gtest/gtest.h>

using namespace vorn;
using reporttest::ProgramFolder;

namespace {

// The template name only matters in error messages, as the faulty-template test checks.
QString fill(const QString& text, const ReportData& data) {
    return fillTemplate(text, data, "t");
}

} // namespace

TEST(ReportTemplates, FoundWithoutRegardToCaseAndOnlyInTheFolder) {
    ProgramFolder home;
    home.addTemplate("KCMX.html", "x");
    home.addTemplate("kcJE.html", "y");
    // Each lookup returns the file's own spelling, whatever case was asked for.
    EXPECT_EQ(findTemplate(home.model(), "kcmx"), home.model() + "KCMX.html");
    EXPECT_EQ(findTemplate(home.model(), "KCJE"), home.model() + "kcJE.html");
    // A prefix of a file name is no match.
    EXPECT_EQ(findTemplate(home.model(), "kc"), QString());
    // A name that leaves the folder finds nothing, even when the path would lead back to an
    // existing file.
    EXPECT_EQ(findTemplate(home.model(), "../model/kcmx"), QString());
    EXPECT_EQ(loadTemplate(home.model(), "Kcmx"), "x");
    // modelFolder resolves to the model folder that ProgramFolder set up.
    EXPECT_EQ(modelFolder(), home.model());
}

TEST(ReportTemplates, MissingTemplateThrowsWithItsName) {
    ProgramFolder home;
    try {
        loadTemplate(home.model(), "nosuch");
        FAIL() << "no error";
    } catch (const ReportError& e) {
        // The message names the file with its .html extension.
        EXPECT_TRUE(e.message().contains("nosuch.html")) << e.message().toStdString();
    }
}

TEST(ReportFill, VariablesDatasetsAndTheirHelpers) {
    ReportData data;
    // The title's characters come out HTML-escaped: <, >, & and ' each become an entity, as the
    // expected text shows.
    data.variables = {{"dw", "单位:个"}, {"title", "<清单> & 'x'"}};
    data.rows() = {{{"bm", "A1"}, {"名称", "苹果"}}, {{"bm", "B2"}, {"名称", "梨"}}};
    data.datasets["aqkc"] = {{{"ssje", 12.5}}};
    // rows_count gives the number of rows, rows_first opens a section on the first row only, and
    // the inverted empty section prints its body because nothing named empty is given.
    const QString out =
        fill("{{dw}}|{{title}}|{{#rows}}[{{bm}}:{{名称}}]{{/rows}}|{{rows_count}}|"
             "{{#rows_first}}{{bm}}{{/rows_first}}|{{#aqkc}}{{ssje}}{{/aqkc}}|{{^empty}}none{{/empty}}",
             data);
    // Traced: two rows give [A1:苹果][B2:梨] and a count of 2, the first row gives A1, and the aqkc
    // dataset's single row gives 12.5.
    EXPECT_EQ(out, "单位:个|&lt;清单&gt; &amp; &#39;x&#39;|[A1:苹果][B2:梨]|2|A1|12.5|none");
}

// PostgreSQL hands field names back in lower case, SQLite as written: templates must not care.
TEST(ReportFill, NamesIgnoreLetterCase) {
    ReportData data;
    data.variables = {{"HJJE", "10"}};
    data.datasets["Rows"] = {{{"number1", "ch0000000001"}, {"SHOUJIA", 3.0}}};
    // A dotted name such as ROWS_FIRST.Number1 reaches a field of the first row, and 3.0 prints as
    // 3.
    EXPECT_EQ(fill("{{hjje}} {{#ROWS}}{{NUMBER1}} {{shoujia}}{{/ROWS}} {{ROWS_FIRST.Number1}}", data),
              "10 ch0000000001 3 ch0000000001");
}

struct ValueCase {
    const char* name;
    QVariant value;
    QString text;
};

// Lets gtest name a failing case by its name instead of printing the QVariant.
void PrintTo(const ValueCase& c, std::ostream* os) {
    *os << c.name;
}

class ReportValueText : public ::testing::TestWithParam<ValueCase> {};

TEST_P(ReportValueText, PrintsAsExpected) {
    ReportData data;
    data.variables = {{"v", GetParam().value}};
    EXPECT_EQ(fill("{{v}}", data), GetParam().text);
}

INSTANTIATE_TEST_SUITE_P(
    Values, ReportValueText,
    ::testing::Values(ValueCase{"null", QVariant(), ""},
                      ValueCase{"nullDouble", QVariant(QMetaType::fromType<double>()), ""},
                      ValueCase{"sumNoise", 0.1 + 0.2, "0.3"}, ValueCase{"negativeZero", -0.0, "0"},
                      ValueCase{"money", 1234567.89, "1234567.89"}, ValueCase{"integer", 42, "42"},
                      ValueCase{"midnight", QDateTime(QDate(2024, 3, 5), QTime(0, 0)), "2024-03-05"},
                      ValueCase{"dateTime", QDateTime(QDate(2024, 3, 5), QTime(8, 30, 1)),
                                "2024-03-05 08:30:01"},
                      ValueCase{"storedDateText", QString("2024-03-05 00:00:00"), "2024-03-05"},
                      ValueCase{"storedDateTimeText", QString("2024-03-05 08:30:01"), "2024-03-05 08:30:01"},
                      ValueCase{"date", QDate(2024, 3, 5), "2024-03-05"}),
    [](const ::testing::TestParamInfo<ValueCase>& i) { return i.param.name; });

// A dataset's numbers print by the kind of the grid column that lists them, names without regard to case.
TEST(ReportFill, FieldsPrintByTheKindOfTheirColumn) {
    ReportData data;
    data.rows() = {{{"JE", 74.4},
                    {"dj", 1.23456},
                    {"sl", 3.0},
                    {"ssje", QString("50")}, // a driver's decimal text
                    {"plain", 0.1 + 0.2},
                    {"code", QString("00012")}}};
    // Kinds are keyed by dataset and field name, both matched without regard to case.
    data.kinds["ROWS"] = {{"je", NumberKind::Money},
                          {"DJ", NumberKind::FineMoney},
                          {"sl", NumberKind::Quantity},
                          {"ssje", NumberKind::Money},
                          {"code", NumberKind::Plain}};
    // Money gives two decimals (74.4 to 74.40, text "50" to 50.00), FineMoney four (1.23456 to
    // 1.2346) and Quantity prints 3.0 as 3. A field with no kind prints as in ReportValueText
    // (0.3), Plain keeps the leading zeros of "00012", and rows_first uses the rows' kinds too.
    EXPECT_EQ(fill("{{#rows}}{{je}} {{dj}} {{sl}} {{ssje}} {{plain}} {{code}}{{/rows}} "
                   "{{#rows_first}}{{je}}{{/rows_first}}",
                   data),
              "74.40 1.2346 3 50.00 0.3 00012 74.40");
}

TEST(ReportFill, FaultyTemplateIsRefusedWithTheParserMessage) {
    // A section opened inside the paragraph and never closed.
    const QString bad = "<p>{{#rows}}{{bm}}</p>";
    EXPECT_FALSE(templateError(bad).isEmpty());
    EXPECT_TRUE(templateError("{{#rows}}{{bm}}{{/rows}}").isEmpty());
    try {
        fillTemplate(bad, {}, "kcmx");
        FAIL() << "no error";
    } catch (const ReportError& e) {
        EXPECT_TRUE(e.message().contains("kcmx")) << e.message().toStdString();
        // The fill error carries both the template's name and templateError's own message.
        EXPECT_TRUE(e.message().contains(templateError(bad))) << e.message().toStdString();
    }
}

TEST(ReportPageLayout, TakenFromTheTemplate) {
    struct Case {
        QString html;
        QPageSize::PageSizeId size;
        QPageLayout::Orientation orientation;
    };
    const Case cases[] = {
        {"<html><body>x</body></html>", QPageSize::A4, QPageLayout::Portrait},
        {"<meta name=\"page\" content=\"A4 landscape\">", QPageSize::A4, QPageLayout::Landscape},
        {"<META NAME='page' CONTENT='a5'>", QPageSize::A5, QPageLayout::Portrait},
        {"<meta name=\"page\" content=\"Letter landscape\">", QPageSize::Letter, QPageLayout::Landscape},
        {"<meta name=\"page\" content=\"nonsense\">", QPageSize::A4, QPageLayout::Portrait},
    };
    for (const Case& c : cases) {
        const QPageLayout layout = templatePageLayout(c.html);
        EXPECT_EQ(layout.pageSize().id(), c.size) << c.html.toStdString();
        EXPECT_EQ(layout.orientation(), c.orientation) << c.html.toStdString();
    }
}

TEST(ReportRowsFrom, ModelUsesHeaderTextsAndDisplayedValues) {
    QStandardItemModel model(2, 2);
    model.setHorizontalHeaderLabels({"名称", "数量"});
    model.setItem(0, 0, new QStandardItem("苹果"));
    model.setItem(0, 1, new QStandardItem("3"));
    model.setItem(1, 0, new QStandardItem("梨"));
    // Rows take their keys from the header labels, not from column numbers.
    const ReportRows rows = rowsFromModel(model);
    ASSERT_EQ(rows.size(), 2);
    EXPECT_EQ(rows[0].value("名称").toString(), "苹果");
    EXPECT_EQ(rows[0].value("数量").toString(), "3");
    EXPECT_EQ(rows[1].value("名称").toString(), "梨");
    // The cell that was never set reads as null.
    EXPECT_TRUE(rows[1].value("数量").isNull());
}

class ReportRowsFromQuery : public ::testing::TestWithParam<std::string> {};
VORN_ENGINE_SUITE(ReportRowsFromQuery);

// The same template prints the same text from either engine, whatever case the field names come back in
// and however the dates are stored.
TEST_P(ReportRowsFromQuery, FillsTheSameOnEveryEngine) {
    vorntest::TestDb t(GetParam());
    // dateValue stores the midnight date-time in each engine's own form.
    t.exec("INSERT INTO chuku (NUMBER1, 名称, 数量, SHOUJE, 日期) VALUES (:n, :m, :q, :a, :d)",
           {{":n", "ch0000000007"},
            {":m", "苹果"},
            {":q", 2.0},
            {":a", 7.5},
            {":d", ledgero::dateValue(QDateTime(QDate(2024, 5, 6), QTime(0, 0)))}});
    QSqlQuery q = ledgero::run(t.db(), "SELECT NUMBER1, 名称, 数量, SHOUJE, 日期 FROM chuku ORDER BY ID");
    ReportData data;
    data.rows() = rowsFromQuery(q);
    ASSERT_EQ(data.rows().size(), 1);
    // The field asked as ShouJe still matches, 2.0 prints as 2, and the stored midnight date
    // prints as the date alone.
    EXPECT_EQ(fill("{{#rows}}{{NUMBER1}} {{名称}} {{数量}} {{ShouJe}} {{日期}}{{/rows}}", data),
              "ch0000000007 苹果 2 7.5 2024-05-06");
}

// 200 rows give several pages; the table's header row is drawn again at the top of every page, between
// the page painter's title and its page number.
TEST(ReportPagesLayout, LongListRepeatsItsHeaderOnEveryPage) {
    ReportData data;
    // numberedRows gives rows whose codes run R001 to R200, checked below.
    data.rows() = reporttest::numberedRows(200);
    data.variables = {{"title", "清单"}};
    PreparedReport report{fill(reporttest::kListTemplate, data), templatePageLayout("")};
    const ReportPages pages(report);
    const int count = pages.pageCount();
    ASSERT_GT(count, 2);
    // The painter's page count agrees with the QTextDocument's own pagination.
    EXPECT_EQ(count, pages.document().pageCount());
    EXPECT_EQ(pages.title(), "测试清单");

    QStringList everything;
    for (int i = 0; i < count; ++i) {
        // A paint device that records each drawn piece of text in order.
        reporttest::TextRecordingPage page;
        {
            QPainter painter(&page);
            pages.paintPage(painter, i);
        }
        const QStringList texts = page.texts();
        // On every page the title is drawn first and the page number last, and the header cell 名称码
        // occurs exactly once, so the repeated header is never doubled.
        EXPECT_EQ(texts.first(), "测试清单") << "page " << i + 1;
        EXPECT_EQ(texts.last(), ReportPages::pageNumberText(i + 1, count)) << "page " << i + 1;
        EXPECT_EQ(texts.count("名称码"), 1) << "page " << i + 1;
        EXPECT_TRUE(texts.contains("数量")) << "page " << i + 1;
        everything << texts;
    }
    // Over all pages each row is drawn once, so none is lost or repeated at a page break.
    EXPECT_EQ(everything.count("R001"), 1);
    EXPECT_EQ(everything.count("R200"), 1);
}

// A list whose figures do not fit the page's width prints them whole, each on one line, the page
// painted smaller to hold the table rather than cut at its edge.
TEST(ReportPagesLayout, FiguresTooWideForThePagePrintWholeOnOneLine) {
    const QString figure = "-123456789012.34";
    QString cells;
    // Twelve sixteen-character figures in one full-width row are wider than an A4 page.
    for (int c = 0; c < 12; ++c)
        cells += "<td align=\"right\">" + figure + "</td>";
    const QPageLayout layout = templatePageLayout("");
    const ReportPages pages(
        PreparedReport{"<table width=\"100%\" border=\"1\"><tr>" + cells + "</tr></table>", layout});
    // A scale below 1 means the page is drawn shrunk to hold the table's width.
    EXPECT_LT(pages.scale(), 1);
    // Recording at the printable area's size in pixels at 96 dpi gives the bounds the figures must
    // stay within.
    const QRect printable = layout.paintRectPixels(96);
    reporttest::TextRecordingPage page(printable.width(), printable.height());
    {
        QPainter painter(&page);
        pages.paintPage(painter, 0);
    }
    int whole = 0;
    for (const vorntest::PaintedText& p : page.painted()) {
        // The page number is skipped; every other text must be a whole figure.
        if (p.text.startsWith(QStringLiteral("第")))
            continue;
        EXPECT_EQ(p.text, figure) << "no figure broken into pieces";
        // Half a pixel of tolerance allows for rounding of the scaled positions.
        EXPECT_GE(p.rect.left(), -0.5);
        EXPECT_LE(p.rect.right(), printable.width() + 0.5) << "nor cut at the page's edge";
        whole += p.text == figure;
    }
    EXPECT_EQ(whole, 12);
}

TEST(ReportPdf, WritesOnePdfPagePerReportPage) {
    ProgramFolder home;
    ReportData data;
    data.rows() = reporttest::numberedRows(200);
    PreparedReport report{fill(reporttest::kListTemplate, data), templatePageLayout("")};
    const QString path = home.path("list.pdf");
    writePdf(report, path);
    QFile pdf(path);
    ASSERT_TRUE(pdf.open(QIODevice::ReadOnly));
    // Latin-1 maps each byte to one character, so the binary PDF can be searched as text.
    const QString bytes = QString::fromLatin1(pdf.readAll());
    EXPECT_TRUE(bytes.startsWith("%PDF"));
    // [^s] excludes the /Type /Pages tree, so only the page objects are counted.
    static const QRegularExpression pageObject("/Type\\s*/Page[^s]");
    EXPECT_EQ(bytes.count(pageObject), ReportPages(report).pageCount());
}

TEST(ReportPdf, UnwritablePathIsAnError) {
    PreparedReport report{"<p>x</p>", templatePageLayout("")};
    EXPECT_THROW(writePdf(report, "/nonexistent-folder/x.pdf"), ReportError);
}

TEST(PreparedReportFile, KeepsTheHtmlAndThePage) {
    ProgramFolder home;
    PreparedReport report{"<p>出库单 &amp; 1</p>",
                          QPageLayout(QPageSize(QPageSize::A5), QPageLayout::Landscape,
                                      QMarginsF(7, 8, 9, 10), QPageLayout::Millimeter)};
    const QString path = home.path("a.vrp");
    savePreparedReport(report, path);
    const PreparedReport back = loadPreparedReport(path);
    EXPECT_EQ(back.html, report.html);
    EXPECT_EQ(back.pageLayout.pageSize().id(), QPageSize::A5);
    EXPECT_EQ(back.pageLayout.orientation(), QPageLayout::Landscape);
    EXPECT_EQ(back.pageLayout.margins(QPageLayout::Millimeter), QMarginsF(7, 8, 9, 10));
}

TEST(PreparedReportFile, OtherFilesAreRefused) {
    ProgramFolder home;
    const QString notReport = home.addTemplate("x.html", "<p>x</p>");
    // Valid JSON with another format value is refused, just as HTML and a missing file are.
    const QString otherJson = home.addTemplate("y.vrp", R"({"format":"other","html":"x"})");
    EXPECT_THROW(loadPreparedReport(notReport), ReportError);
    EXPECT_THROW(loadPreparedReport(otherJson), ReportError);
    EXPECT_THROW(loadPreparedReport(home.path("missing.vrp")), ReportError);
}

// Every template a window names is shipped, parses, and prints the rows it is given.
TEST(ShippedTemplates, NamesDifferingOnlyInCaseShareOneFile) {
    // The outbound document prints "CHUKUDAN", the outbound record query reprints "chukudan".
    EXPECT_EQ(QFileInfo(findTemplate(VORN_MODEL_SOURCE_DIR, "chukudan")).fileName(), "CHUKUDAN.html");
    // Both spellings resolve to the one file, so the two windows share one template.
    EXPECT_EQ(QFileInfo(findTemplate(VORN_MODEL_SOURCE_DIR, "CHUKUDAN")).fileName(), "CHUKUDAN.html");
    EXPECT_EQ(QFileInfo(findTemplate(VORN_MODEL_SOURCE_DIR, "kcje")).fileName(), "kcJE.html");
    QStringList lower;
    for (const QString& file : QDir(VORN_MODEL_SOURCE_DIR).entryList(QDir::Files))
        lower << file.toLower();
    const qsizetype all = lower.size();
    lower.removeDuplicates();
    // Two file names that differ only in case would collapse into one entry here.
    EXPECT_EQ(lower.size(), all) << "two shipped templates would answer to one name";
}

TEST(ShippedTemplates, EveryNameIsThereAndFills) {
    const QStringList names{"CHUKUDAN", "RUKUDAN1", "kcmx",  "kcJE",  "KC",    "chuku",  "chukudan", "ruku",
                            "YUE",      "SHOUKUAN", "YSKQM", "YFKQM", "YFKMX", "rukuhz", "lr"};
    // Every template prints at least one of these fields of its rows.
    ReportRow row;
    for (const char* field :
         {"名称", "名称码", "NUMBER1", "金额", "shouje", "数量3", "rq", "单位编码", "时间"})
        row.insert(QString::fromUtf8(field), QStringLiteral("〇印〇"));
    ReportData data;
    data.rows() = {row};
    for (const QString& name : names) {
        const QString text = loadTemplate(VORN_MODEL_SOURCE_DIR, name);
        EXPECT_EQ(templateError(text), "") << name.toStdString();
        const ReportPages pages(prepareReport(VORN_MODEL_SOURCE_DIR, name, data));
        // One row must fit one page, and each template must give its pages a title.
        EXPECT_EQ(pages.pageCount(), 1) << name.toStdString();
        EXPECT_FALSE(pages.title().isEmpty()) << name.toStdString();
        EXPECT_TRUE(pages.document().toPlainText().contains("〇印〇")) << name.toStdString();
    }
}
