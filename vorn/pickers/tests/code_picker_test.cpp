#include "picker_test_support.h"
#include "shell_fixture.h"
#include "vorn/pickers/code_picker.h"
#include "vorn/pickers/picker_support.h"
#include "vorn/shell/modal.h"
#include "vorn/shell/window_registry.h"
#include "vorn/widgets/datagrid.h"

#include <QApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <gtest/gtest.h>

using namespace vorn;
using namespace pickertest;
using vorntest::ShellFixture;

namespace {

QStringList names(const Tformxz& picker) {
    // The mc column of aqbiao, in the model's row order.
    return column(picker.aqbiao, "mc");
}

// The outbound handler window, while a test wants one.
std::function<void()> handlerWork;
// Empty dialogs whose type alone lets a hook's dynamic_cast check which registered window was
// opened.
class HandlerStandIn : public QDialog {};
// The customer window, opened under its menu item.
class CustomerStandIn : public QDialog {};

} // namespace

class CodePicker : public ::testing::TestWithParam<std::string> {
protected:
    void SetUp() override {
        // Yields no window while handlerWork is empty.
        registerWindow("Tformchukuren",
                       []() -> QWidget* { return handlerWork ? new HandlerStandIn : nullptr; });
        registerWindow("N28", []() -> QWidget* { return new CustomerStandIn; });
    }
};
VORN_ENGINE_SUITE(CodePicker);

TEST_P(CodePicker, NarrowsByNameAndMnemonicInAnyLetterCase) {
    ShellFixture f(GetParam());
    f.db().exec("INSERT INTO chukudanwei (mc, bm, zjm, dxdj) VALUES ('Alpha Trading', 'C1', 'ALPHA', '1'), "
                "(:beta, 'C2', 'BETA', '0'), ('O''Hara 100%', 'C3', 'OH', '0')",
                {{":beta", u("beta 公司")}});
    Tformxz picker(&f.main());
    // The table name is passed with surrounding blanks and is still accepted.
    picker.openTable(" chukudanwei ");
    EXPECT_EQ(picker.windowTitle(), u("项目选择窗口"));
    EXPECT_EQ(names(picker).size(), 3);
    EXPECT_EQ(picker.DBGridEh1->model()->headerData(0, Qt::Horizontal).toString(), u("名称"));

    struct Case {
        const char* name;
        const char* mnemonic;
        QStringList expected;
    };
    // Both edits narrow together. For "a"/"h", "beta 公司" holds an "a" but BETA has no "h", so it
    // drops out. "%", "'" and "_" are matched as plain characters, and no name holds "_".
    const std::vector<Case> cases = {
        {"", "lp", {"Alpha Trading"}},  // a mnemonic matches anywhere
        {"BETA", "", {u("beta 公司")}}, // names ignore letter case
        {"a", "h", {"Alpha Trading", "O'Hara 100%"}},
        {"%", "", {"O'Hara 100%"}},
        {"'", "", {"O'Hara 100%"}},
        {"_", "", {}},
        {"", "", {"Alpha Trading", "O'Hara 100%", u("beta 公司")}},
    };
    for (const Case& c : cases) {
        picker.edmc->setText(u(c.name));
        picker.edzjm->setText(u(c.mnemonic));
        QStringList got = names(picker);
        // The default sort is case-sensitive, which puts "O'Hara 100%" before "beta 公司" in the
        // last case.
        got.sort();
        EXPECT_EQ(got, c.expected) << c.name << "/" << c.mnemonic;
    }
    // A table the picker does not list is refused with an exception.
    EXPECT_THROW(picker.openTable("pass"), std::invalid_argument);

    // The clerk is told what is being chosen, never the table's internal name.
    const std::pair<const char*, const char*> captions[] = {
        {"chukudanwei", "购领单位"}, {"rukudanwei", "入库单位"}, {"chukuren", "出库经办人"},
        {"rukuren", "入库经办人"},   {"ckmc", "货位名称"},       {"mcfl", "名称分类"}};
    for (const auto& [table, caption] : captions) {
        picker.openTable(table);
        EXPECT_EQ(picker.edbiao->text(), u(caption)) << table;
    }
}

TEST_P(CodePicker, ReturnsTheChosenRowAndIgnoresOkOnAnEmptyList) {
    ShellFixture f(GetParam());
    f.db().exec("INSERT INTO chukuren (mc, bm, zjm) VALUES ('Wang', 'H1', 'WANG'), ('Li', 'H2', 'LI')");
    {
        ScopedModalHook hook([](QDialog& d) {
            auto& picker = dynamic_cast<Tformxz&>(d);
            // Lower-case "li" matches only the mnemonic LI, so OK returns the Li row.
            picker.edzjm->setText("li");
            picker.buok->click();
            return picker.result();
        });
        const std::optional<QSqlRecord> row = Tformxz::choose(&f.main(), "chukuren", true);
        ASSERT_TRUE(row);
        EXPECT_EQ(row->value("mc").toString(), "Li");
    }
    {
        // OK on an empty list leaves the dialog open, so the hook must cancel it. choose then
        // gives an empty optional.
        ScopedModalHook hook([](QDialog& d) {
            auto& picker = dynamic_cast<Tformxz&>(d);
            picker.edmc->setText("nobody");
            picker.buok->click();
            EXPECT_NE(picker.result(), QDialog::Accepted) << "OK on an empty list is ignored";
            picker.bucancel->click();
            return picker.result();
        });
        EXPECT_FALSE(Tformxz::choose(&f.main(), "chukuren"));
    }
    Tformxz picker(&f.main());
    picker.openTable("chukuren");
    // The picker is shown and made active so that focus moves and key clicks reach it.
    picker.show();
    QApplication::setActiveWindow(&picker);
    picker.edzjm->setFocus();
    QTest::keyClick(picker.edzjm, Qt::Key_Return);
    EXPECT_EQ(QApplication::focusWidget(), picker.DBGridEh1) << "Enter in an edit goes to the list";
    picker.DBGridEh1->setCurrentIndex(picker.DBGridEh1->model()->index(1, 0));
    QTest::keyClick(picker.DBGridEh1, Qt::Key_Return);
    EXPECT_EQ(picker.result(), QDialog::Accepted);
    EXPECT_EQ(picker.value("bm"), "H2");
}

TEST_P(CodePicker, EditOpensTheHandlerWindowOnlyForPersonAndPartnerTables) {
    ShellFixture f(GetParam());
    f.db().exec("INSERT INTO mcfl (MC, BM) VALUES ('Tablets', '01')");
    f.db().exec("INSERT INTO chukuren (mc, zjm) VALUES ('Wang', 'WANG')");
    int opened = 0;
    // The handler window adds a row while open; the test then checks when the picker sees it.
    handlerWork = [&] { f.db().exec("INSERT INTO chukuren (mc, zjm) VALUES ('Zhao', 'ZHAO')"); };
    ScopedModalHook hook([&](QDialog& d) {
        EXPECT_NE(dynamic_cast<HandlerStandIn*>(&d), nullptr);
        ++opened;
        handlerWork();
        return int(QDialog::Accepted);
    });

    Tformxz categories(&f.main());
    categories.openTable("mcfl");
    // Setting edzjm leaves mcfl's list unchanged.
    categories.edzjm->setText("X");
    EXPECT_EQ(names(categories), QStringList{"Tablets"}) << "categories have no mnemonic to narrow by";
    categories.buedit->click();
    EXPECT_EQ(opened, 0);

    Tformxz handlers(&f.main());
    handlers.openTable("chukuren", true);
    handlers.buedit->click();
    // Emptied so that later tests get no handler window from the factory.
    handlerWork = nullptr;
    EXPECT_EQ(opened, 1);
    EXPECT_EQ(names(handlers), QStringList{"Wang"}) << "the list is read again only when narrowed";
    handlers.edmc->setText("h");
    // "h" matches Zhao but not Wang, and reading Zhao at all shows that narrowing requeries.
    EXPECT_EQ(names(handlers), QStringList{"Zhao"});
}

TEST_P(CodePicker, EditOpensThePartnerWindowOnlyForOperatorsGrantedItsMenuItem) {
    ShellFixture f(GetParam());
    f.db().exec("INSERT INTO PASS (BM, CZY, DW, PASSWORD1) VALUES ('01', 'Li', 'Shop', 'x'), "
                "('02', 'Wu', 'Shop', 'x')");
    // Operator 01 holds the grant as lower-case "n28", while the window is registered as "N28".
    f.db().exec("INSERT INTO czyqx (czybm, menuname) VALUES ('01', 'SJCSH'), ('01', 'n28'), ('02', 'SJCSH')");
    int opened = 0;
    ScopedModalHook hook([&](QDialog& d) {
        EXPECT_NE(dynamic_cast<CustomerStandIn*>(&d), nullptr);
        ++opened;
        return int(QDialog::Accepted);
    });
    struct Case {
        const char* operatorCode; // empty: nobody logged in
        bool opens;
    };
    // The order matters: the empty case must run first, because a login is never undone between
    // iterations.
    for (const Case c : {Case{"", false}, Case{"02", false}, Case{"01", true}, Case{"00", true}}) {
        if (*c.operatorCode)
            f.login(c.operatorCode);
        // Cleared each time, so that only this click's messages are compared.
        f.messages().clear();
        opened = 0;
        Tformxz picker(&f.main());
        picker.openTable("chukudanwei");
        picker.buedit->click();
        EXPECT_EQ(opened, c.opens ? 1 : 0) << c.operatorCode;
        EXPECT_EQ(f.messages().texts(), c.opens ? QStringList{} : QStringList{noRightText()})
            << c.operatorCode;
    }
}
