/*
 * Tests the goods picker TFORMSELECT that goodsPicker() returns: what showing it resets, how its
 * filter edits, sort menu, category box and stock box rebuild the list, which keys confirm or
 * cancel it and where they move the focus, and how it opens goods maintenance. SetUp registers a
 * factory under "sjcsh_mc" that builds a MaintenanceStandIn only while maintenanceWork is set, so
 * each test decides whether maintenance can open. listed() gives the bm of every listed row in
 * order, which is how filtering and sorting are checked.
 */
#include "picker_test_support.h"
#include "shell_fixture.h"
#include "vorn/pickers/goods_picker.h"
#include "vorn/pickers/picker_support.h"
#include "vorn/shell/config.h"
#include "vorn/shell/modal.h"
#include "vorn/shell/window_registry.h"
#include "vorn/widgets/datagrid.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <functional>
#include <gtest/gtest.h>

using namespace vorn;
using namespace pickertest;
using vorntest::ShellFixture;

namespace {

// What the goods maintenance window does while a test wants one; without, none is built.
std::function<void()> maintenanceWork;

// A type of its own, so the modal hook can tell the maintenance dialog from any other dialog.
class MaintenanceStandIn : public QDialog {};

// Registered before every test. The factory returns null while maintenanceWork is empty, and the
// picker must then do nothing.
void registerMaintenanceStandIn() {
    registerWindow("sjcsh_mc",
                   []() -> QWidget* { return maintenanceWork ? new MaintenanceStandIn : nullptr; });
}

QStringList listed() {
    return column(VORN_DATA->QMC);
}

} // namespace

class GoodsPicker : public ::testing::TestWithParam<std::string> {
protected:
    void SetUp() override { registerMaintenanceStandIn(); }
};
VORN_ENGINE_SUITE(GoodsPicker);

TEST_P(GoodsPicker, ShowingClearsMarksAndSortsNewestFirst) {
    ShellFixture f(GetParam());
    addSampleGoods(f.db());
    TFORMSELECT& picker = goodsPicker();
    // The global FORMSELECT points at the same kept picker.
    EXPECT_EQ(FORMSELECT, &picker);
    EXPECT_EQ(picker.windowTitle(), u("名称选择"));
    EXPECT_FALSE(picker.cbnot0->isEnabled());
    EXPECT_TRUE(picker.AL->isChecked());
    EXPECT_FALSE(picker.FL->isEnabled());

    // Marks left empty or unset are cleared to '0' as well, whichever rows the reset writes.
    f.db().exec("UPDATE mc SET xz = NULL WHERE bm = '001'");
    f.db().exec("UPDATE mc SET xz = '' WHERE bm = '002'");
    // Sort item 0 sets the key to "mc.mc", so the reset to "xgsj" on show can be seen.
    picker.sortItemClick(0);
    EXPECT_EQ(picker.Edit6->text(), "mc.mc");
    picker.show();
    EXPECT_EQ(f.db().scalar("SELECT count(*) FROM mc WHERE xz = '1'").toInt(), 0);
    EXPECT_EQ(f.db().scalar("SELECT count(*) FROM mc WHERE xz = '0'").toInt(),
              f.db().scalar("SELECT count(*) FROM mc").toInt());
    EXPECT_EQ(picker.Edit6->text(), "xgsj");
    EXPECT_TRUE(picker.SortItems[0]->isChecked()) << "the menu keeps its tick";
    // Newest xgsj first: 005 (202404...), 003, 002, 001, then 004 (202312...). 005 is listed even
    // though it was marked, because showing cleared its mark.
    EXPECT_EQ(listed(), (QStringList{"005", "003", "002", "001", "004"}));
    EXPECT_EQ(picker.currentRow(), 0);
    EXPECT_EQ(picker.currentRecord().value("bm").toString(), "005");
    picker.hide();

    // The picker is kept and run again for the next pick, which opens it anew.
    f.db().exec("UPDATE mc SET xz = '1' WHERE bm = '001'");
    picker.sortItemClick(0);
    picker.show();
    EXPECT_EQ(f.db().scalar("SELECT count(*) FROM mc WHERE xz = '1'").toInt(), 0);
    EXPECT_EQ(picker.Edit6->text(), "xgsj");
    picker.hide();
}

TEST_P(GoodsPicker, FiltersSortsAndStockBoxRebuildTheList) {
    ShellFixture f(GetParam());
    addSampleGoods(f.db());
    TFORMSELECT& picker = goodsPicker();
    picker.show();

    picker.edzjm->setText("am");
    // "AM" lists only 001: FFAM contains AM but does not begin with it.
    EXPECT_EQ(picker.edzjm->text(), "AM") << "filter edits take upper case";
    EXPECT_EQ(listed(), QStringList{"001"});
    picker.edzjm->clear();
    // No sample name contains a literal "%", so an empty list shows that it is not a wildcard.
    picker.edmc->setText("%");
    EXPECT_TRUE(listed().isEmpty());
    picker.edmc->clear();

    picker.categorySortClick();
    EXPECT_EQ(picker.Edit6->text(), "mcfl");
    picker.sortItemClick(2); // 规格
    EXPECT_EQ(picker.Edit6->text(), "mcfl,mc.gg");
    // Category ascending, with 004's empty category first, then specification descending within
    // each category: in 01, "5_x" before "0.25g"; in 02, "1g" before "10%溶液".
    EXPECT_EQ(listed(), (QStringList{"004", "003", "001", "005", "002"}));
    picker.categorySortClick();
    // The second category click drops mcfl, and the remaining key has no leading comma; only sort
    // item 2 stays ticked.
    EXPECT_EQ(picker.Edit6->text(), "mc.gg") << "no empty key in front";
    for (size_t i = 0; i < picker.SortItems.size(); ++i)
        EXPECT_EQ(picker.SortItems[i]->isChecked(), i == 2);

    // With AL ticked every category is listed; unticking it enables FL, and category 01 leaves 003
    // and 001.
    picker.AL->click();
    EXPECT_TRUE(picker.FL->isEnabled());
    picker.FL->setCurrentIndex(picker.FL->findData("01", Qt::UserRole));
    EXPECT_EQ(listed(), (QStringList{"003", "001"}));
    // Ticking AL again disables FL, clears its selection and lists all five goods.
    picker.AL->click();
    EXPECT_FALSE(picker.FL->isEnabled());
    EXPECT_EQ(picker.FL->currentIndex(), -1);
    EXPECT_EQ(listed().size(), 5);

    // In stock mode the rows are batches. The ticked box keeps P2 of 002 (3 in stock) and P1 of
    // 001 (5); unticked, P0 with none is listed as well.
    picker.StockMode = 1;
    picker.cbnot0->setEnabled(true);
    picker.cbnot0->click();
    EXPECT_EQ(listed(), (QStringList{"002", "001"})) << "batches with stock, gg descending";
    picker.cbnot0->click();
    EXPECT_EQ(listed().size(), 3);
    picker.hide();
}

// A batch's 入库日期 reads alike whichever engine stores it.
TEST_P(GoodsPicker, BatchDateShowsInOneFormOnEveryEngine) {
    ShellFixture f(GetParam());
    addSampleGoods(f.db());
    f.db().exec("UPDATE kucun SET RQ = :rq",
                {{":rq", ledgero::dateValue(QDateTime(QDate(2026, 12, 14), QTime(14, 51, 54)))}});
    TFORMSELECT& picker = goodsPicker();
    picker.StockMode = 1;
    picker.show();
    picker.cbnot0->setEnabled(true);
    picker.cbnot0->setChecked(true);
    // Rebuilt after the box is set, so the list shows batches when the rendered HTML is read.
    picker.RebuildList();
    ASSERT_FALSE(listed().isEmpty());
    const QString html = picker.dbmc->toHtml();
    EXPECT_TRUE(html.contains("<td>2026-12-14 14:51:54</td>")) << html.toStdString();
    picker.hide();
}

TEST_P(GoodsPicker, KeysConfirmCancelAndFocus) {
    ShellFixture f(GetParam());
    addSampleGoods(f.db());
    writeOption(f.folder(), "select", "2");
    TFORMSELECT& picker = goodsPicker();
    picker.show();
    QApplication::setActiveWindow(&picker);
    EXPECT_EQ(picker.focusWidget(), picker.edzjm) << "[option] select 2 starts in the mnemonic";

    // F4 in a filter edit moves the focus to the specification edit.
    QTest::keyClick(picker.edzjm, Qt::Key_F4);
    EXPECT_EQ(QApplication::focusWidget(), picker.edgg);
    picker.edgg->setText("G");
    QTest::keyClick(picker.edgg, Qt::Key_Tab);
    QApplication::processEvents();
    EXPECT_EQ(QApplication::focusWidget(), picker.dbmc) << "a filter typed, Tab goes to the list";
    picker.setCurrentRow(1);
    QTest::keyClick(picker.dbmc, Qt::Key_Return);
    EXPECT_EQ(picker.result(), QDialog::Accepted);
    EXPECT_FALSE(picker.isVisible());

    // Typed into a filter, Enter takes the row under the cursor without a trip to the list.
    picker.show();
    QApplication::setActiveWindow(&picker);
    picker.edgg->clear();
    picker.dbmc->setFocus();
    // F4 pressed in the list moves the focus back to a filter edit, where "G" is then typed.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_F4);
    QTest::keyClicks(QApplication::focusWidget(), "G");
    picker.setCurrentRow(1);
    const QString chosen = picker.currentRecord().value("bm").toString();
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    EXPECT_EQ(picker.result(), QDialog::Accepted);
    EXPECT_FALSE(picker.isVisible());
    // Enter from the filter accepts without changing the current row chosen before it.
    EXPECT_EQ(picker.currentRecord().value("bm").toString(), chosen);

    picker.show();
    QApplication::setActiveWindow(&picker);
    picker.dbmc->setFocus();
    // Escape and the cancel button reject; the OK button accepts.
    QTest::keyClick(picker.dbmc, Qt::Key_Escape);
    EXPECT_EQ(picker.result(), QDialog::Rejected);
    picker.show();
    picker.BUNO->click();
    EXPECT_EQ(picker.result(), QDialog::Rejected);
    picker.show();
    picker.BUYES->click();
    EXPECT_EQ(picker.result(), QDialog::Accepted);
}

TEST_P(GoodsPicker, MaintenanceOpensWhenBuiltAndTheListFollows) {
    ShellFixture f(GetParam());
    f.login("00");
    addSampleGoods(f.db());
    // Operator 01 is added so the test can log in as someone who lacks the maintenance right.
    f.db().exec("INSERT INTO PASS (BM, CZY, DW, PASSWORD1) VALUES ('01', 'Li', 'Shop', 'x')");
    TFORMSELECT& picker = goodsPicker();
    picker.edmc->setText(u("新"));
    picker.show();
    EXPECT_TRUE(listed().isEmpty());

    // maintenanceWork is still empty, so the factory builds no window and the list is not touched.
    picker.BitBtn1Click(); // not built yet: nothing happens
    EXPECT_TRUE(listed().isEmpty());

    int shown = 0;
    // The work adds 006 with a name containing "新" and its mark set to 1. It can only be listed if
    // the picker clears marks before rebuilding.
    maintenanceWork = [&] {
        addGoods(f.db(), "006", u("新品"), "XP", "1", "7001", "", "", QString("1"), "202405010000", 1);
    };
    ScopedModalHook hook([&](QDialog& d) {
        // Any dialog other than the maintenance window is rejected without being counted.
        if (!dynamic_cast<MaintenanceStandIn*>(&d))
            return int(QDialog::Rejected);
        ++shown;
        EXPECT_EQ(d.parentWidget(), &picker);
        maintenanceWork();
        return int(QDialog::Accepted);
    });
    QApplication::setActiveWindow(&picker);
    picker.edmc->setFocus();
    // As operator 01, F8 opens nothing and reports the missing right.
    f.login("01");
    f.messages().clear();
    QTest::keyClick(picker.edmc, Qt::Key_F8);
    EXPECT_EQ(shown, 0) << "an operator without the menu item's right";
    EXPECT_EQ(f.messages().texts(), QStringList{noRightText()});
    f.login("00");
    QTest::keyClick(picker.edmc, Qt::Key_F8);
    // Cleared so that later tests get no maintenance window from the factory.
    maintenanceWork = nullptr;
    EXPECT_EQ(shown, 1);
    EXPECT_EQ(listed(), QStringList{"006"}) << "marks cleared, rebuilt with the picker's own filter";
    picker.hide();
}
