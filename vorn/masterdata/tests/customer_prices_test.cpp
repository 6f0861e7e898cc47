/*
 * Tests the customer-specific price list and the window that edits it, each test running once per
 * string parameter handed to MasterDataFixture. addPrices seeds two customers, two goods and four
 * prices, one of them naming a customer code with no customer row. The list test feeds
 * customerPricesSql's statement for several customer and goods filters through requeryModel. The
 * window tests pick a customer through the modal code-table picker, list its prices, load a row by
 * double-click, then save or delete it. They check that refused prices leave the database
 * untouched and that unchanged prices keep every digit.
 */
#include "ledgero/utf8.h"
#include "masterdata_test_support.h"
#include "vorn/masterdata/customer_prices.h"
#include "vorn/masterdata/customer_prices_window.h"
#include "vorn/pickers/code_picker.h"
#include "vorn/shell/modal.h"
#include "vorn/widgets/buttonedit.h"
#include "vorn/widgets/numberformat.h"

#include <QAction>
#include <QApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QSqlQueryModel>
#include <QSqlRecord>
#include <QTest>
#include <gtest/gtest.h>

using namespace vorn;
using namespace vorn::masterdata;
using mdtest::MasterDataFixture;

namespace {

// c1 keeps prices for goods 001 and 002, c2 for 001; one row names a customer that is gone.
void addPrices(MasterDataFixture& f) {
    f.addGoods("001", "Aspirin");
    f.addGoods("002", "Balm");
    f.db().exec("INSERT INTO chukudanwei (mc, bm, zjm, dxdj) VALUES ('Alpha', 'C1', 'A', '1'), "
                "('Beta', 'C2', 'B', '1')");
    // The GONE row has no customer row, so the listing still shows it but with an empty customer
    // name: "/Balm" in the unfiltered case below.
    f.db().exec("INSERT INTO danjia (dw, bm, dj) VALUES ('C1', '001', 1.5), ('C1', '002', 2.5), "
                "('C2', '001', 3.5), ('GONE', '002', 4.5)");
}

// Builds one "customer name/goods name" entry per row, from the dwmc and mc columns, in the
// model's row order, so each expected list also fixes the order rows are listed in.
QStringList listed(const QSqlQueryModel* m) {
    QStringList out;
    for (int r = 0; r < m->rowCount(); ++r)
        out << m->record(r).value("dwmc").toString() + "/" + m->record(r).value("mc").toString();
    return out;
}

} // namespace

// The string parameter picks what MasterDataFixture is built with, so every test here repeats for
// each value VORN_ENGINE_SUITE supplies.
class CustomerPrices : public ::testing::TestWithParam<std::string> {};
VORN_ENGINE_SUITE(CustomerPrices);

TEST_P(CustomerPrices, ListedByCustomerAndGoods) {
    MasterDataFixture f(GetParam());
    addPrices(f);
    struct Case {
        const char* customer;
        const char* goods;
        QStringList expected;
    };
    // A blank goods code filters like an empty one. The customer code full of quotes lists
    // nothing, so the filter text is matched as a plain value and never read as part of the
    // statement.
    const std::vector<Case> cases = {
        {"", "", {"Alpha/Aspirin", "Alpha/Balm", "Beta/Aspirin", "/Balm"}},
        {"C1", " ", {"Alpha/Aspirin", "Alpha/Balm"}},
        {"", "001", {"Alpha/Aspirin", "Beta/Aspirin"}},
        {"C2", "001", {"Beta/Aspirin"}},
        {"C1' OR '1'='1", "", {}},
    };
    for (const Case& c : cases) {
        QSqlQueryModel m;
        requeryModel(&m, f.db().db(), customerPricesSql(c.customer, c.goods));
        EXPECT_EQ(listed(&m), c.expected) << c.customer << "/" << c.goods;
    }
}

TEST_P(CustomerPrices, WindowChangesAPriceRefusingTextsAndDeletesAtOnce) {
    MasterDataFixture f(GetParam());
    f.login("00");
    addPrices(f);
    Tform_dwdj w;
    w.show();
    EXPECT_EQ(w.windowTitle(), u("购货单位特定单价修改"));

    // The customer comes from the code-table picker.
    ScopedModalHook hook([](QDialog& d) {
        auto& picker = dynamic_cast<Tformxz&>(d);
        EXPECT_EQ(picker.edbiao->text(), u("购领单位"));
        picker.edmc->setText("alp");
        picker.buok->click();
        return picker.result();
    });
    w.edchukudanwei->button()->trigger();
    EXPECT_EQ(w.edchukudanwei->text(), "Alpha");
    EXPECT_EQ(w.edchukudanweibm->text(), "C1");
    w.Button2->click();
    EXPECT_EQ(listed(w.prices()), (QStringList{"Alpha/Aspirin", "Alpha/Balm"}));

    // With no row loaded, saving and deleting together raise exactly one message, the one saying
    // no row is selected to modify, so the delete alone stays silent.
    w.Button4->click();
    w.Button3->click();
    EXPECT_EQ(f.messages().texts(), QStringList{u("没有选中要修改的行。")})
        << "删除 without a row says nothing";
    f.messages().clear();

    // Row 1 is Alpha/Balm. The double-click fills the edit fields, and edid keeps the row's id so
    // the stored price can be read back by id.
    w.DBGridEh1DblClick(1);
    EXPECT_EQ(w.eddwmc->text(), "Alpha");
    EXPECT_EQ(w.edmc1->text(), "Balm");
    EXPECT_EQ(w.eddj->text(), "2.5");
    const QString balmId = w.edid->text();
    // Key clicks go to QApplication::focusWidget, so the window must be active before any typing.
    QApplication::setActiveWindow(&w);
    ASSERT_TRUE(QTest::qWaitForWindowActive(&w));
    // Each typed text is refused with the 单价： label followed by numberRefusal's text for it, and
    // the stored price stays 2.5 every time.
    for (const char* typed : {"inf", "-inf", "nan", "1e308", "123456789012345678901234567890", "abc"}) {
        SCOPED_TRACE(typed);
        w.eddj->setFocus();
        w.eddj->selectAll();
        for (const char* c = typed; *c; ++c)
            QTest::keyClick(QApplication::focusWidget(), *c);
        f.messages().clear();
        w.Button4->click();
        EXPECT_EQ(f.messages().texts(), QStringList{u("单价：") + numberRefusal(typed)});
        EXPECT_DOUBLE_EQ(f.db().scalar("SELECT dj FROM danjia WHERE id = :id", {{":id", balmId}}).toDouble(),
                         2.5);
    }
    EXPECT_EQ(w.edid->text(), balmId) << "the refused price stays to be corrected";
    // Surrounding blanks are accepted, giving 12.5. A successful save clears edid, leaving no row
    // loaded.
    w.eddj->setText(" 12.5 ");
    w.Button4->click();
    EXPECT_DOUBLE_EQ(f.db().scalar("SELECT dj FROM danjia WHERE id = :id", {{":id", balmId}}).toDouble(),
                     12.5);
    EXPECT_TRUE(w.edid->text().isEmpty());

    f.messages().clear();
    // Row 0 is Alpha/Aspirin. It goes at once with no question asked, leaving 3 of the 4 prices.
    w.DBGridEh1DblClick(0);
    w.Button3->click();
    EXPECT_TRUE(f.messages().texts().isEmpty()) << "deleted without a question";
    EXPECT_EQ(listed(w.prices()), QStringList{"Alpha/Balm"});
    EXPECT_EQ(f.db().scalar("SELECT count(*) FROM danjia").toInt(), 3);

    // Emptying the customer empties its code: every customer's prices are listed again.
    w.edchukudanwei->setText("  ");
    EXPECT_TRUE(w.edchukudanweibm->text().isEmpty());
    w.Button2->click();
    EXPECT_EQ(w.prices()->rowCount(), 3);
}

TEST_P(CustomerPrices, APriceSavedUntouchedKeepsEveryDigitAndOneTooLargeIsRefused) {
    MasterDataFixture f(GetParam());
    f.login("00");
    addPrices(f);
    // Row values chosen to catch lost digits: 16 significant digits, a large value with decimals,
    // a tiny value that could turn into an exponent, and NULL.
    f.db().exec("UPDATE danjia SET dj = 0.1234567890123456 WHERE dw = 'C1' AND bm = '001'");
    f.db().exec("UPDATE danjia SET dj = 123456789012.3456 WHERE dw = 'C1' AND bm = '002'");
    f.db().exec("UPDATE danjia SET dj = 0.00005 WHERE dw = 'C2'");
    f.db().exec("UPDATE danjia SET dj = NULL WHERE dw = 'GONE'");
    Tform_dwdj w;
    w.show();
    QApplication::setActiveWindow(&w);
    ASSERT_TRUE(QTest::qWaitForWindowActive(&w));
    w.Button2->click();
    // Reads back by id the stored price of the listed row, as numberText's exact text or "NULL".
    const auto stored = [&](int row) {
        const QVariant dj = f.db().scalar("SELECT dj FROM danjia WHERE id = :id",
                                          {{":id", w.prices()->record(row).value("id")}});
        return dj.isNull() ? QString("NULL") : numberText(dj.toDouble());
    };
    // Clicks, then double-clicks, the centre of the row's first cell, the same path a user's mouse
    // takes.
    const auto open = [&](int row) {
        const QPoint at = w.DBGridEh1->visualRect(w.DBGridEh1->model()->index(row, 0)).center();
        QTest::mouseClick(w.DBGridEh1->viewport(), Qt::LeftButton, {}, at);
        QTest::mouseDClick(w.DBGridEh1->viewport(), Qt::LeftButton, {}, at);
    };
    // Rows list as Alpha/Aspirin, Alpha/Balm, Beta/Aspirin and then the customerless row, matching
    // the order of the four updates above.
    const QStringList before{stored(0), stored(1), stored(2), stored(3)};
    EXPECT_EQ(before, (QStringList{"0.1234567890123456", "123456789012.3456", "0.00005", "NULL"}));
    for (int row = 0; row < 4; ++row) {
        open(row);
        // A NULL price opens as empty text, and saving that empty text unchanged keeps NULL.
        EXPECT_EQ(w.eddj->text().toStdString(), before[row] == "NULL" ? "" : before[row].toStdString());
        w.Button4->click();
        EXPECT_EQ(stored(row).toStdString(), before[row].toStdString());
    }
    EXPECT_TRUE(f.messages().texts().isEmpty());

    // 1e17, twenty nines and 1e308 each raise exactly one message containing 超出可保存的范围, and row 0
    // keeps its 16-digit value.
    for (const QString& text : {QString("100000000000000000"), QString(20, '9'), "1" + QString(308, '0')}) {
        SCOPED_TRACE(text.left(24).toStdString());
        open(0);
        w.eddj->setFocus();
        w.eddj->selectAll();
        vorntest::type(text.toLatin1().constData());
        w.Button4->click();
        ASSERT_EQ(f.messages().texts().size(), 1);
        EXPECT_TRUE(f.messages().texts()[0].contains(u("超出可保存的范围")))
            << f.messages().texts()[0].toStdString();
        EXPECT_EQ(stored(0), before[0]);
        f.messages().clear();
        w.Button5->click();
    }
}
