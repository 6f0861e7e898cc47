/*
 * These tests cover the code-table maintenance windows built on CodeTableWindow: customers,
 * suppliers, both handler tables, locations and categories. codeRowRefusal is checked directly for
 * empty fields, taken codes, look-alike codes and blanks around a code. The windows are then
 * driven through saving, editing, deleting behind a confirmation, keeping lookup flags nobody
 * chose, and round-tripping every stored value unchanged. Other tests check that handlers have no
 * code box, that the picker opens partner windows modally, that menu items open child windows only
 * once, and which field has the first focus. Most typing goes through real key and input-method
 * events, so the boxes' own filtering and upper-casing take part. Each test runs once per engine
 * given as the parameter.
 */
#include "ledgero/utf8.h"
#include "masterdata_test_support.h"
#include "vorn/masterdata/code_table_window.h"
#include "vorn/masterdata/code_tables.h"
#include "vorn/masterdata/windows.h"
#include "vorn/pickers/code_lookup.h"
#include "vorn/pickers/code_picker.h"
#include "vorn/shell/modal.h"
#include "vorn/widgets/datagrid.h"

#include <QApplication>
#include <QComboBox>
#include <QInputMethodEvent>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPushButton>
#include <QSqlQueryModel>
#include <QSqlRecord>
#include <QTest>
#include <gtest/gtest.h>

using namespace vorn;
using namespace vorn::masterdata;
using mdtest::MasterDataFixture;
using vorntest::press;
using vorntest::type;

namespace {

// These are the two refusal texts that many cases below expect.
const QString kEmpty = u("名称、助记码、编码均不可为空！");
const QString kEdgeBlanks = u("编码前后不可有空格！");

// The values are read from the window's list model in its displayed order.
QStringList listColumn(const CodeTableWindow& w, const char* field) {
    QStringList out;
    for (int r = 0; r < w.list()->rowCount(); ++r)
        out << w.list()->record(r).value(field).toString();
    return out;
}

int rowOf(const CodeTableWindow& w, const QString& name) {
    // A name that no row holds gives -1.
    return listColumn(w, "mc").indexOf(name);
}

// Types `text` into the focused widget: plain keys, and what an input method commits for the
// full-width forms and the ideographic blank.
void typeText(const QString& text) {
    for (const QChar c : text) {
        QWidget* focused = QApplication::focusWidget();
        ASSERT_NE(focused, nullptr);
        // ASCII characters go in as key clicks. Any other character is sent as an input-method
        // commit, one event per character; for example, "ｃ１" becomes two commits.
        if (c.unicode() < 0x80) {
            QTest::keyClick(focused, c.toLatin1());
        } else {
            QInputMethodEvent commit;
            commit.setCommitString(QString(c));
            QCoreApplication::sendEvent(focused, &commit);
        }
    }
}

} // namespace

class CodeTables : public ::testing::TestWithParam<std::string> {
protected:
    // The window registrations are made before every test.
    void SetUp() override { masterdata::registerWindows(); }
};
VORN_ENGINE_SUITE(CodeTables);

TEST_P(CodeTables, EntriesAreRefusedWhenEmptyOrTheirCodeIsTaken) {
    MasterDataFixture f(GetParam());
    f.db().exec(
        "INSERT INTO chukudanwei (mc, bm, zjm, dxdj) VALUES ('A', 'C1', 'A', '1'), ('B', 'C2', 'B', '0')");
    f.db().exec("INSERT INTO rukudanwei (mc, bm, zjm) VALUES ('S', 'S1', 'S')");
    f.db().exec("INSERT INTO mcfl (MC, BM) VALUES ('Tablets', '01')");
    const int c1 = f.db().scalar("SELECT id FROM chukudanwei WHERE bm = 'C1'").toInt();
    // An entry whose first field is empty is a new row; c1Id makes the entry an edit of customer
    // C1 itself.
    const QString c1Id = QString::number(c1);

    struct Case {
        CodeTable table;
        CodeRowEntry entry;
        QString refusal; // empty: may be saved
    };
    const std::vector<Case> cases = {
        {CodeTable::Customers, {"", "New", "N", "C1", "0"}, u("单位编码重复！")},
        {CodeTable::Customers, {"", "New", "N", " c1 ", "0"}, u("单位编码重复！")}, // blanks and case aside
        {CodeTable::Customers, {c1Id, "A", "A", "C1", "1"}, ""},                    // keeps its own code
        {CodeTable::Customers, {c1Id, "A", "A", "C2", "1"}, u("单位编码重复！")},   // takes another's
        {CodeTable::Customers, {"", "New", "", "C9", "0"}, kEmpty},
        {CodeTable::Customers, {"", "", "N", "C9", "0"}, kEmpty},
        {CodeTable::Customers, {"", "New", "N", "", "0"}, kEmpty},
        {CodeTable::Customers, {"", " ", " ", "C9", ""}, ""}, // blank names count as typed
        {CodeTable::Customers, {"", "New", "N", " C9", ""}, kEdgeBlanks},
        {CodeTable::Suppliers, {"", "New", "N", "S1", ""}, u("编码重复！")},
        {CodeTable::Locations, {"", "New", "N", "S1", ""}, ""}, // codes are per table
        {CodeTable::OutboundHandlers, {"", "Wang", "W", "", ""}, ""},
        {CodeTable::OutboundHandlers, {"", "Wang", "", "", ""}, kEmpty},
        {CodeTable::Categories, {"", "Caps", "", "01", ""}, u("编码重复！")},
        {CodeTable::Categories, {"", "Caps", "", "", ""}, u("名称、编码不可为空")},
    };
    for (const Case& c : cases) {
        const CodeTableMember& m = codeTableMember(c.table);
        const std::optional<CodeRowRefusal> refusal = codeRowRefusal(f.db().db(), m, c.entry);
        // No refusal means the entry may be saved, and it is compared as an empty string.
        EXPECT_EQ(refusal ? refusal->message : QString(), c.refusal)
            << m.className << " " << c.entry.code.toStdString();
    }
    // saveCodeRow refuses the taken-code entry by throwing, and the customer count stays at the
    // two rows inserted.
    EXPECT_THROW(saveCodeRow(f.db().db(), codeTableMember(CodeTable::Customers), cases[0].entry),
                 std::invalid_argument);
    EXPECT_EQ(f.db().scalar("SELECT count(*) FROM chukudanwei").toInt(), 2);
}

TEST_P(CodeTables, CustomerWindowSavesChangesAndDeletesOnlyAfterTheQuestion) {
    MasterDataFixture f(GetParam());
    f.login("00");
    f.db().exec("INSERT INTO chukudanwei (mc, bm, zjm, dxdj) VALUES ('Beta', 'C2', 'BETA', '0'), "
                "('Alpha', 'C1', 'ALPHA', '1')");
    Tformchukudanwei w;
    w.show();
    EXPECT_EQ(w.windowTitle(), u("购领单位维护"));
    // Beta was inserted first, yet C1 is listed first: the list follows code order.
    EXPECT_EQ(listColumn(w, "bm"), (QStringList{"C1", "C2"}));
    EXPECT_EQ(listColumn(w, "dxdj1"), (QStringList{u("是"), u("否")}));
    EXPECT_EQ(w.DBPLFA->model()->headerData(2, Qt::Horizontal).toString(), u("定向单价"));

    // A new customer whose name holds a quote.
    w.edmc->setText("O'Neil");
    w.edzjm->setText("oneil");
    w.edbm->setText("c3");
    w.DBLookupCombobox1->setCurrentIndex(w.DBLookupCombobox1->findData("1"));
    w.bsave->click();
    EXPECT_TRUE(f.messages().texts().isEmpty());
    EXPECT_EQ(
        f.db().scalar("SELECT mc || '/' || zjm || '/' || dxdj FROM chukudanwei WHERE bm = 'C3'").toString(),
        "O'Neil/ONEIL/1");
    EXPECT_TRUE(w.edmc->text().isEmpty()) << "saving clears the entry";

    // Another customer's code is refused, on a new row and on a changed one.
    w.edmc->setText("Gamma");
    w.edzjm->setText("G");
    w.edbm->setText("C1");
    w.bsave->click();
    // Loading Beta fills the boxes from its row; changing its code to C3, now taken by O'Neil, is
    // refused like the new Gamma row.
    w.DBPLFADblClick(rowOf(w, "Beta"));
    EXPECT_EQ(w.edbm->text(), "C2");
    EXPECT_EQ(lookupCode(w.DBLookupCombobox1), "0");
    w.edbm->setText("C3");
    w.bsave->click();
    EXPECT_EQ(f.messages().texts(), (QStringList{u("单位编码重复！"), u("单位编码重复！")}));
    f.messages().clear();
    // An empty code gives the empty-field refusal; C4 is free, so Beta is saved with it.
    w.edbm->setText("");
    w.bsave->click();
    EXPECT_EQ(f.messages().texts(), QStringList{kEmpty});
    f.messages().clear();
    w.edbm->setText("C4");
    w.bsave->click();
    EXPECT_EQ(f.db().scalar("SELECT count(*) FROM chukudanwei WHERE bm = 'C4' AND mc = 'Beta'").toInt(), 1);

    // Delete: No only clears; Yes without a row says so and keeps the entry; Yes deletes.
    w.DBPLFADblClick(rowOf(w, "Alpha"));
    f.messages().answerNext(false);
    w.bdelete->click();
    EXPECT_TRUE(w.edid->text().isEmpty());
    w.edmc->setText("typed");
    f.messages().answerNext(true);
    w.bdelete->click();
    EXPECT_EQ(w.edmc->text(), "typed");
    w.DBPLFADblClick(rowOf(w, "Alpha"));
    f.messages().answerNext(true);
    w.bdelete->click();
    const QStringList texts = f.messages().texts();
    ASSERT_EQ(texts.size(), 4);
    EXPECT_EQ(texts[0], u("除非特别需要，请不要删除，\n\n确实要删除吗？"));
    EXPECT_EQ(f.messages().messages()[0].caption, u("确认"));
    EXPECT_EQ(texts[2], u("没有选择要删除的行！"));
    EXPECT_EQ(f.db().scalar("SELECT count(*) FROM chukudanwei WHERE bm = 'C1'").toInt(), 0);
    EXPECT_EQ(rowOf(w, "Alpha"), -1);
}

TEST_P(CodeTables, ARenamedCustomerKeepsTheFixedPriceFlagNobodyChose) {
    MasterDataFixture f(GetParam());
    f.login("00");
    f.db().exec("INSERT INTO chukudanwei (mc, bm, zjm, dxdj) VALUES ('Alpha', 'C1', 'A', '2'), "
                "('Beta', 'C2', 'B', '1'), ('Gamma', 'C3', 'G', '')");
    Tformchukudanwei w;
    w.show();
    // Key presses below reach only widgets of the active window.
    QApplication::setActiveWindow(&w);
    ASSERT_TRUE(QTest::qWaitForWindowActive(&w));
    struct Case {
        const char* code;
        const char* chosen; // the flag's name chosen in the lookup; nullptr: left alone
        const char* stored;
    };
    const std::vector<Case> cases = {
        {"C1", nullptr, "2"}, // a flag the lookup lacks
        {"C2", nullptr, "1"},
        {"C3", nullptr, ""},
        {"C1", "否", "0"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.code);
        const int row = listColumn(w, "bm").indexOf(c.code);
        ASSERT_GE(row, 0);
        const QString name = w.list()->record(row).value("mc").toString();
        // A click and then a double click at the centre of the row's first cell open the row the
        // way a user does.
        const QPoint at = w.DBPLFA->visualRect(w.DBPLFA->model()->index(row, 0)).center();
        QTest::mouseClick(w.DBPLFA->viewport(), Qt::LeftButton, {}, at);
        QTest::mouseDClick(w.DBPLFA->viewport(), Qt::LeftButton, {}, at);
        ASSERT_EQ(QApplication::focusWidget(), w.edmc);
        // Appending x to the name marks the row as changed while its flag is left as stored.
        press(Qt::Key_End);
        type("x");
        if (c.chosen) {
            w.DBLookupCombobox1->setFocus(Qt::TabFocusReason);
            // Each Down press steps the lookup by one entry, bounded by its count, until the
            // wanted name shows.
            for (int i = 0;
                 i < w.DBLookupCombobox1->count() && w.DBLookupCombobox1->currentText() != u(c.chosen); ++i)
                press(Qt::Key_Down);
            ASSERT_EQ(w.DBLookupCombobox1->currentText(), u(c.chosen));
        }
        w.bsave->click();
        EXPECT_TRUE(f.messages().texts().isEmpty());
        EXPECT_EQ(f.db()
                      .scalar("SELECT mc || '/' || dxdj FROM chukudanwei WHERE bm = :bm", {{":bm", c.code}})
                      .toString(),
                  name + "x/" + c.stored);
    }
}

TEST_P(CodeTables, HandlersGetNoCodeAndSuppliersRefuseTakenCodes) {
    MasterDataFixture f(GetParam());
    f.db().exec("INSERT INTO rukudanwei (mc, bm, zjm) VALUES ('Supplier', 'S1', 'S')");
    Tformrukuren handlers;
    handlers.show();
    // Handlers have no code box and a two-column list. A name alone is refused; once a mnemonic is
    // typed, the row saves with an empty or NULL code, which COALESCE turns into "".
    EXPECT_FALSE(handlers.edbm->isVisible());
    EXPECT_EQ(handlers.DBPLFA->model()->columnCount(), 2);
    handlers.edmc->setText("Wang");
    handlers.bsave->click();
    EXPECT_EQ(f.messages().texts(), QStringList{kEmpty});
    handlers.edzjm->setText("w");
    handlers.bsave->click();
    EXPECT_EQ(
        f.db().scalar("SELECT COALESCE(bm, '') || '/' || zjm FROM rukuren WHERE mc = 'Wang'").toString(),
        "/W");

    f.messages().clear();
    Tformrukudanwei suppliers;
    suppliers.show();
    suppliers.edmc->setText("Other");
    suppliers.edzjm->setText("O");
    suppliers.edbm->setText("S1");
    suppliers.bsave->click();
    EXPECT_EQ(f.messages().texts(), QStringList{u("编码重复！")});
    // A supplier code box takes at most six characters.
    EXPECT_EQ(suppliers.edbm->maxLength(), 6);
}

TEST_P(CodeTables, CategoryButtonsFollowTheEntryAndCodesFitTheGoodsRow) {
    MasterDataFixture f(GetParam());
    f.login("00");
    f.db().exec("INSERT INTO mcfl (MC, BM) VALUES ('Tablets', '01'), ('Drops', '02')");
    Tform_mcfl w;
    w.show();
    EXPECT_EQ(w.edmc->objectName(), "Edit1");
    EXPECT_EQ(w.edbm->objectName(), "Edit2");
    EXPECT_EQ(w.edid->objectName(), "Edit3");
    EXPECT_EQ(w.edbm->maxLength(), 2);
    // Each digit is 1 or 0 for the save, delete and clear buttons, in that order.
    const auto enabled = [&] {
        return QString("%1%2%3")
            .arg(w.bsave->isEnabled())
            .arg(w.bdelete->isEnabled())
            .arg(w.bclear->isEnabled());
    };
    EXPECT_EQ(enabled(), "000");
    // Text set from code leaves the buttons disabled. Typed text enables save and clear, while
    // delete waits until a row is loaded.
    w.edmc->setText("Ignored"); // set from code, not typed
    EXPECT_EQ(enabled(), "000");
    w.edmc->clear();
    QTest::keyClicks(w.edmc, "Caps");
    EXPECT_EQ(enabled(), "101");
    // The category code box holds two characters, so the typed x is dropped.
    QTest::keyClicks(w.edbm, "03x");
    EXPECT_EQ(w.edbm->text(), "03");
    w.bsave->click();
    EXPECT_EQ(f.db().scalar("SELECT MC FROM mcfl WHERE BM = '03'").toString(), "Caps");
    EXPECT_EQ(enabled(), "000");

    // Loading a stored row enables all three buttons, and a save or a delete disables them again.
    w.DBPLFADblClick(0);
    EXPECT_EQ(enabled(), "111");
    EXPECT_EQ(w.edbm->text(), "01");
    w.edbm->setText("02");
    w.bsave->click();
    EXPECT_EQ(f.messages().texts(), QStringList{u("编码重复！")});
    f.messages().answerNext(true);
    w.bdelete->click();
    EXPECT_EQ(f.db().scalar("SELECT count(*) FROM mcfl WHERE MC = 'Tablets'").toInt(), 0);
    EXPECT_EQ(enabled(), "000");
}

TEST_P(CodeTables, PickerEditOpensThePartnerWindowsModallyAndReturnClosesThem) {
    MasterDataFixture f(GetParam());
    f.login("00");
    QStringList opened;
    // The hook records each modal window's class, closes it with its close button and returns its
    // result.
    ScopedModalHook hook([&](QDialog& d) {
        opened << d.metaObject()->className();
        auto& w = dynamic_cast<CodeTableWindow&>(d);
        w.show();
        w.bclose->click();
        EXPECT_FALSE(w.isVisible());
        return w.result();
    });
    // Of the five tables, only the four partner tables open a window; ckmc opens none.
    for (const char* table : {"chukudanwei", "rukudanwei", "chukuren", "rukuren", "ckmc"}) {
        Tformxz picker(&f.main());
        picker.openTable(table);
        picker.buedit->click();
    }
    EXPECT_EQ(opened, (QStringList{"vorn::masterdata::Tformchukudanwei", "vorn::masterdata::Tformrukudanwei",
                                   "vorn::masterdata::Tformchukuren", "vorn::masterdata::Tformrukuren"}));
}

TEST_P(CodeTables, MenuItemsOpenLocationsCategoriesAndPricesAsChildWindowsOnce) {
    MasterDataFixture f(GetParam());
    f.login("00");
    // N5 is triggered twice, yet only three child windows exist, so the second trigger opens no
    // new one.
    for (const char* item : {"N5", "nmcfl", "N29", "N5"})
        f.main().menuAction(item)->trigger();
    QStringList classes;
    for (QMdiSubWindow* sub : f.main().background()->subWindowList())
        classes << sub->widget()->metaObject()->className();
    EXPECT_EQ(classes, (QStringList{"vorn::masterdata::Tformhwmc", "vorn::masterdata::Tform_mcfl",
                                    "vorn::masterdata::Tform_dwdj"}));

    auto* locations = qobject_cast<CodeTableWindow*>(f.main().background()->subWindowList()[0]->widget());
    ASSERT_NE(locations, nullptr);
    EXPECT_EQ(locations->windowTitle(), u("货位名称维护"));
    locations->bclose->click();
    // The deferred deletion runs here, so the closed window's MDI frame is removed too.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QCoreApplication::processEvents();
    EXPECT_EQ(f.main().background()->subWindowList().size(), 2) << "its frame goes along";
}

TEST_P(CodeTables, TheSupplierWindowOpensWithItsFirstFieldFocused) {
    MasterDataFixture f(GetParam());
    f.login("00");
    f.main().show();
    f.main().openMenuWindow("N27");
    CodeTableWindow* w = nullptr;
    // The supplier window opened from N27 is a free top-level window, so it is found among the
    // visible top-level widgets rather than among the sub-windows.
    for (QWidget* top : QApplication::topLevelWidgets())
        if (top->isVisible() && qobject_cast<CodeTableWindow*>(top))
            w = qobject_cast<CodeTableWindow*>(top);
    ASSERT_NE(w, nullptr);
    EXPECT_TRUE(QTest::qWaitForWindowActive(w)) << "the supplier window comes to the front";
    EXPECT_EQ(QApplication::focusWidget(), w->edmc) << "typing starts in the name";
    w->close();
}

namespace {

// Every column of every row of the code tables, NULL told apart from an empty text.
std::string storedCodeRows(MasterDataFixture& f) {
    QStringList out;
    for (const char* table : {"chukudanwei", "rukudanwei", "chukuren", "rukuren", "ckmc", "mcfl"}) {
        QSqlQuery q =
            ledgero::run(f.db().db(), ledgero::Sql(QString("SELECT * FROM ") + table + " ORDER BY id", {}));
        while (q.next()) {
            const QSqlRecord r = q.record();
            QStringList fields;
            for (int i = 0; i < r.count(); ++i)
                fields << r.fieldName(i).toLower() + "=" +
                              (r.isNull(i) ? "NULL" : "'" + r.value(i).toString() + "'");
            out << QString(table) + ": " + fields.join(" ");
        }
    }
    return out.join("\n").toStdString();
}

// How many of the partners' sales, receipts, purchases and payments join a partner.
QString joinedPartnerRows(MasterDataFixture& f) {
    // The four counts join each transaction table to partner codes, so any change to a stored code
    // lowers a count.
    return f.db()
        .scalar("SELECT (SELECT count(*) FROM chuku a JOIN chukudanwei b ON a.LLM = b.bm) || '/' ||"
                " (SELECT count(*) FROM shoukuan a JOIN chukudanwei b ON a.dan_wei = b.bm) || '/' ||"
                " (SELECT count(*) FROM ruku a JOIN rukudanwei b ON a.LYM = b.bm) || '/' ||"
                " (SELECT count(*) FROM fukuan a JOIN rukudanwei b ON a.DW = b.bm)")
        .toString();
}

void doubleClickRow(CodeTableWindow& w, int row) {
    const QPoint at = w.DBPLFA->visualRect(w.DBPLFA->model()->index(row, 0)).center();
    QTest::mouseClick(w.DBPLFA->viewport(), Qt::LeftButton, {}, at);
    QTest::mouseDClick(w.DBPLFA->viewport(), Qt::LeftButton, {}, at);
}

} // namespace

TEST_P(CodeTables, ARowOpenedAndSavedUnchangedKeepsEveryStoredValue) {
    MasterDataFixture f(GetParam());
    f.login("00");
    // Rows as an import or older data leave them: codes and names longer than the boxes take,
    // lower-case codes and mnemonics, a code ending in a blank, NULL columns.
    const QString longName = u("华东医药股份有限公司杭州分公司第一营业部东区二号门市部（零售）");
    // The long name is longer than 30 characters, and the check below shows it whole in the name
    // box.
    ASSERT_GT(longName.size(), 30);
    f.db().exec("INSERT INTO chukudanwei (mc, bm, zjm, dxdj) VALUES (:n, 'C000001', 'abc', NULL), "
                "('Beta', 'c02 ', 'bt', '1')",
                {{":n", longName}});
    f.db().exec("INSERT INTO rukudanwei (mc, bm, zjm) VALUES (:n, 'S000001', 'sup')", {{":n", longName}});
    f.db().exec("INSERT INTO ckmc (mc, bm, zjm) VALUES ('Shelf', 'LOC1234', 'sh')");
    f.db().exec("INSERT INTO mcfl (MC, BM) VALUES (:n, 'abc')", {{":n", longName}});
    f.db().exec("INSERT INTO chukuren (mc, bm, zjm) VALUES ('Wang', NULL, 'hz')");
    f.db().exec("INSERT INTO rukuren (mc, bm, zjm) VALUES (:n, 'r1', 'lz')", {{":n", longName}});
    f.db().exec("INSERT INTO chuku (LLM, NUMBER1) VALUES ('C000001', '0000000001'), ('c02 ', '0000000002')");
    f.db().exec("INSERT INTO shoukuan (dan_wei, jin_e) VALUES ('C000001', 10), ('c02 ', 20)");
    f.db().exec("INSERT INTO ruku (LYM, NUMBER1) VALUES ('S000001', '0000000003')");
    f.db().exec("INSERT INTO fukuan (DW, JE) VALUES ('S000001', 30)");
    const std::string before = storedCodeRows(f);
    ASSERT_EQ(joinedPartnerRows(f).toStdString(), "2/2/1/1");

    struct Case {
        CodeTable table;
        QString name; // the row double-clicked, and what the name box shows
        QString mnemonic;
        QString code;
    };
    const std::vector<Case> cases = {
        {CodeTable::Customers, longName, "abc", "C000001"}, {CodeTable::Customers, "Beta", "bt", "c02 "},
        {CodeTable::Suppliers, longName, "sup", "S000001"}, {CodeTable::Locations, "Shelf", "sh", "LOC1234"},
        {CodeTable::Categories, longName, "", "abc"},       {CodeTable::OutboundHandlers, "Wang", "hz", ""},
        {CodeTable::InboundHandlers, longName, "lz", ""},
    };
    // Each case opens one row and saves it unchanged; no message may appear, and every stored
    // column must equal the snapshot taken before.
    for (const Case& c : cases) {
        const CodeTableMember& m = codeTableMember(c.table);
        SCOPED_TRACE(std::string(m.className) + " " + c.code.toStdString());
        CodeTableWindow w(c.table);
        w.show();
        QApplication::setActiveWindow(&w);
        ASSERT_TRUE(QTest::qWaitForWindowActive(&w));
        const int row = rowOf(w, c.name);
        ASSERT_GE(row, 0);
        doubleClickRow(w, row);
        ASSERT_EQ(QApplication::focusWidget(), w.edmc);
        EXPECT_EQ(w.edmc->text().toStdString(), c.name.toStdString()) << "shown whole";
        // The mnemonic and code boxes are checked only for tables that have them.
        if (m.hasMnemonic)
            EXPECT_EQ(w.edzjm->text().toStdString(), c.mnemonic.toStdString());
        if (m.hasCode)
            EXPECT_EQ(w.edbm->text().toStdString(), c.code.toStdString());
        QTest::mouseClick(w.bsave, Qt::LeftButton);
        EXPECT_TRUE(f.messages().texts().isEmpty()) << f.messages().texts().join("\n").toStdString();
        f.messages().clear();
        EXPECT_EQ(storedCodeRows(f), before);
    }
    EXPECT_EQ(joinedPartnerRows(f).toStdString(), "2/2/1/1");

    // A field typed into is upper-cased and held to the box again; the fields left alone stay.
    CodeTableWindow w(CodeTable::Customers);
    w.show();
    QApplication::setActiveWindow(&w);
    ASSERT_TRUE(QTest::qWaitForWindowActive(&w));
    doubleClickRow(w, rowOf(w, "Beta"));
    w.edzjm->setFocus(Qt::TabFocusReason);
    press(Qt::Key_End);
    type("x");
    // Typing into the mnemonic upper-cases all of it, so "bt" plus x becomes BTX. The code 'c02 '
    // and the flag stay as stored, and the other customer's NULL flag is untouched.
    EXPECT_EQ(w.edzjm->text().toStdString(), "BTX");
    QTest::mouseClick(w.bsave, Qt::LeftButton);
    EXPECT_EQ(f.db()
                  .scalar("SELECT bm || '/' || zjm || '/' || dxdj FROM chukudanwei WHERE mc = 'Beta'")
                  .toString()
                  .toStdString(),
              "c02 /BTX/1");
    EXPECT_EQ(f.db().scalar("SELECT count(*) FROM chukudanwei WHERE dxdj IS NULL").toInt(), 1);
    EXPECT_EQ(joinedPartnerRows(f).toStdString(), "2/2/1/1");
    w.edmc->setFocus(Qt::TabFocusReason);
    type("New");
    w.edbm->setFocus(Qt::TabFocusReason);
    type("c000009");
    // For a new row, the seven typed characters are cut to the six the box takes and upper-cased.
    EXPECT_EQ(w.edbm->text().toStdString(), "C00000") << "a new code gets the box's limit and upper case";
}

// A new code is typed into the window's code box. One that only looks different from a stored code
// (blanks around it, letter case, full-width forms) is refused as a duplicate, also against codes
// stored so by an import; blanks alone are no code, and blanks around a new code are refused. A row
// opened and saved keeps the code it has.
TEST_P(CodeTables, LookAlikeAndBlankCodesAreRefusedWithAMessage) {
    MasterDataFixture f(GetParam());
    f.login("00");
    f.db().exec(u("INSERT INTO chukudanwei (mc, bm, zjm, dxdj) VALUES ('A', 'C1', 'A', '0'), "
                  "('B', 'Ｃ２', 'B', '0'), ('C', 'c3 ', 'C', '0')"));
    f.db().exec(u("INSERT INTO rukudanwei (mc, bm, zjm) VALUES ('S', 'S1', 'S')"));
    f.db().exec(u("INSERT INTO ckmc (mc, bm, zjm) VALUES ('L', 'K1', 'L')"));
    f.db().exec(u("INSERT INTO mcfl (MC, BM) VALUES ('Tablets', '01')"));
    const QString customerTaken = u("单位编码重复！"), taken = u("编码重复！");
    struct Case {
        const char* window; // the menu item or picker table the window belongs to
        const char* code;   // typed
        QString refusal;    // empty: saved
    };
    const std::vector<Case> cases = {
        {"customers", "C1", customerTaken},
        {"customers", " c1", customerTaken},
        {"customers", "C1 ", customerTaken},
        {"customers", "C1　", customerTaken}, // an ideographic blank
        {"customers", "ｃ１", customerTaken}, // full-width
        {"customers", "C2", customerTaken},   // a full-width code stored
        {"customers", "C3", customerTaken},   // a code stored with a trailing blank
        {"customers", "      ", kEmpty},      // six blanks
        {"customers", "　　", kEmpty},
        {"customers", "C9 ", kEdgeBlanks},
        {"customers", " C9", kEdgeBlanks},
        {"customers", "C9", ""},
        {"suppliers", "Ｓ１", taken},
        {"suppliers", "S1 ", taken},
        {"suppliers", "   ", kEmpty},
        {"suppliers", "S2", ""},
        {"locations", "ｋ1", taken},
        {"locations", "K2", ""},
        {"categories", "０1", taken},
        {"categories", "  ", u("名称、编码不可为空")},
        {"categories", "02", ""},
    };
    const auto open = [](const std::string& window) -> std::unique_ptr<CodeTableWindow> {
        if (window == "customers")
            return std::make_unique<Tformchukudanwei>();
        if (window == "suppliers")
            return std::make_unique<Tformrukudanwei>();
        if (window == "locations")
            return std::make_unique<Tformhwmc>();
        return std::make_unique<Tform_mcfl>();
    };
    const auto count = [&](const std::string& window) {
        // This maps each window to the table it writes, so the row count before and after each
        // case can be compared.
        const char* table = window == "customers"   ? "chukudanwei"
                            : window == "suppliers" ? "rukudanwei"
                            : window == "locations" ? "ckmc"
                                                    : "mcfl";
        return f.db().scalar(QString("SELECT count(*) FROM ") + table).toInt();
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.window) + " '" + c.code + "'");
        f.messages().clear();
        const int before = count(c.window);
        std::unique_ptr<CodeTableWindow> w = open(c.window);
        w->show();
        QApplication::setActiveWindow(w.get());
        ASSERT_TRUE(QTest::qWaitForWindowActive(w.get()));
        w->edmc->setFocus(Qt::MouseFocusReason);
        type("New");
        // The category window has no visible mnemonic box, so one Tab reaches the code box.
        if (w->edzjm->isVisible()) {
            press(Qt::Key_Tab);
            type("n");
        }
        press(Qt::Key_Tab);
        ASSERT_EQ(QApplication::focusWidget(), w->edbm);
        typeText(QString::fromUtf8(c.code));
        w->bsave->click();
        // A refused code produces exactly its message and adds no row; an accepted one adds one
        // row and no message.
        EXPECT_EQ(f.messages().texts(), c.refusal.isEmpty() ? QStringList{} : QStringList{c.refusal});
        EXPECT_EQ(count(c.window), before + (c.refusal.isEmpty() ? 1 : 0));
    }

    // The customer stored with a trailing blank is renamed; its code stays as it is.
    Tformchukudanwei w;
    w.show();
    QApplication::setActiveWindow(&w);
    ASSERT_TRUE(QTest::qWaitForWindowActive(&w));
    f.messages().clear();
    // Customer C is stored with code 'c3 '; renaming it and saving keeps that code exactly,
    // trailing blank included.
    w.DBPLFADblClick(rowOf(w, "C"));
    w.edmc->setFocus(Qt::MouseFocusReason);
    press(Qt::Key_End);
    type("x");
    w.bsave->click();
    EXPECT_TRUE(f.messages().texts().isEmpty());
    EXPECT_EQ(f.db().scalar("SELECT count(*) FROM chukudanwei WHERE mc = 'Cx' AND bm = 'c3 '").toInt(), 1);
}
