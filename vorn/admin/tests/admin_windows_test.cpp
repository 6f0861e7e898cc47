/*
 * Drives the administration windows inside the shell, as an operator would. Tests grant rights
 * from the tree and reload them at the next login, store each operator's input method and
 * background picture, and export and import the database from their windows. Each test builds a
 * ShellFixture for the engine parameter, logs in by code, and opens windows through menu actions
 * or directly. It then clicks their buttons and checks the fixture's captured messages and the
 * database. One test reuses windows left open across a relogin to show that the actions tried
 * recheck the current operator's rights. Tests that install a global clock, IME controller or
 * export probe restore it in a scope-exit struct, so a failing assertion cannot leak it into later
 * tests.
 */
#include "ledgero/ime.h"
#include "ledgero/newfunc.h"
#include "ledgero/scratch.h"
#include "ledgero/utf8.h"
#include "shell_fixture.h"
#include "vorn/admin/data_exchange.h"
#include "vorn/admin/data_exchange_windows.h"
#include "vorn/admin/operator_rights.h"
#include "vorn/admin/preference_windows.h"
#include "vorn/admin/windows.h"
#include "vorn/shell/config.h"
#include "vorn/shell/login.h"
#include "vorn/shell/menu_table.h"
#include "vorn/shell/modal.h"
#include "vorn/shell/operator_ime.h"
#include "vorn/shell/operators.h"
#include "vorn/shell/options_window.h"
#include "vorn/shell/rights.h"
#include "vorn/shell/window_registry.h"
#include "vorn/shell/windows.h"

#include <QAction>
#include <QComboBox>
#include <QDir>
#include <QFileDialog>
#include <QFileSystemModel>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMdiSubWindow>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalSpy>
#include <QSqlQuery>
#include <QTest>
#include <QTreeView>
#include <QTreeWidget>
#include <QTreeWidgetItemIterator>
#include <functional>
#include <gtest/gtest.h>
#include <optional>

using namespace vorn;
using vorntest::child;
using vorntest::ShellFixture;

namespace {

// Clicks through QTest with the left mouse button, so the button's own clicked connection runs
// exactly as it would for a user.
void click(QWidget& w, const char* button) {
    QTest::mouseClick(child<QPushButton>(w, button), Qt::LeftButton);
}

// Opens a menu item's window as the logged-in operator would and returns it.
template <class W> W* openFromMenu(ShellFixture& f, const char* item) {
    // The action must exist and be enabled, and a failed check names the menu item in its message.
    QAction* a = f.main().menuAction(item);
    EXPECT_TRUE(a && a->isEnabled()) << item;
    a->trigger();
    // The window is taken from the MDI area's active subwindow after the trigger. An item that
    // opens nothing, or opens a window of another type, therefore gives nullptr.
    QMdiSubWindow* sub = f.main().background()->activeSubWindow();
    return sub ? qobject_cast<W*>(sub->widget()) : nullptr;
}

// Deferred deletions are sent first, so windows closed with deleteLater are really gone from the
// MDI area's subwindow list before the remaining queued events run.
void settle() {
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QCoreApplication::processEvents();
}

// The names are sorted so comparisons do not depend on the order in which the engine returns rows.
QStringList rightsOf(ShellFixture& f, const QString& code) {
    QSqlQuery q = ledgero::run(f.db().db(),
                               ledgero::Sql("SELECT menuname FROM czyqx WHERE czybm = :c", {{":c", code}}));
    QStringList names;
    while (q.next())
        names << q.value(0).toString();
    names.sort();
    return names;
}

// The export template in the program folder, where the export window looks for it.
void makeExportTemplate(ShellFixture& f) {
    {
        // The connection lives in an inner block, so its QSqlDatabase handle is destroyed before
        // removeDatabase. Qt warns if a connection is removed while a handle to it still exists.
        QSqlDatabase tmpl = ledgero::connectSqlite("admin_template", f.folder() + "data/vorn_dmk.db",
                                                   ledgero::SqliteJournal::Rollback);
        ledgero::scratch::createExportTemplate(tmpl);
        tmpl.close();
    }
    QSqlDatabase::removeDatabase("admin_template");
}

// Input-method controller for the tests: it offers two installed methods and records each name it
// is asked to activate, so a test can see which method a window switched to.
class FakeIme : public ledgero::ImeController {
public:
    QStringList installedInputMethods() override { return {"Pinyin", u("五笔")}; }
    void activate(const QString& name) override { activated << name; }
    bool inputMethodActive() override { return false; }
    void switchOff() override {}
    QStringList activated;
};

} // namespace

class AdminWindows : public ::testing::TestWithParam<std::string> {
protected:
    // Both registries are filled before every test, so menu actions and createWindow find each
    // window by its menu name.
    void SetUp() override {
        shell::registerWindows();
        admin::registerWindows();
    }
};
VORN_ENGINE_SUITE(AdminWindows);

TEST_P(AdminWindows, StockRightsSaveElevenRowsReloadTickedAndApplyAtTheNextLogin) {
    // Every other item has a window too, so that only the rights decide what is enabled.
    for (const MenuEntry& e : mainMenuEntries())
        if (e.openBy != OpenBy::None && !hasWindow(e.name))
            registerWindow(e.name, [] { return new QWidget; });
    ShellFixture f(GetParam());
    // Operator 01 is the one granted rights. Code 00 is the administrator, who does the granting.
    f.db().exec("INSERT INTO PASS (BM, CZY, DW, PASSWORD1) VALUES ('01', 'Li', 'Shop', 'x')");
    f.login("00");
    auto* rights = openFromMenu<Tformczyqx>(f, "N56");
    ASSERT_NE(rights, nullptr);
    auto* dbczy = child<QComboBox>(*rights, "dbczy");
    // No operator is preselected when the rights window opens.
    EXPECT_EQ(dbczy->currentIndex(), -1);
    dbczy->setCurrentIndex(dbczy->findData("01"));
    // Ticking N55 alone is expected to save eleven rows: the stock list below.
    rights->nodeOf("N55")->setCheckState(0, Qt::Checked);
    click(*rights, "Button1");
    EXPECT_EQ(f.messages().texts(), QStringList{u("保存成功！")});
    settle();
    EXPECT_TRUE(f.main().background()->subWindowList().isEmpty()) << "the window closes after saving";

    // The list is in the tree's order, which CollectCheckedTree returns. The database comparison
    // uses a sorted copy because rightsOf sorts.
    const QStringList stock{"N55", "sjlr_ruku", "N_SJCX_RUKU",   "N19", "sjlr_chuku", "NCKPR",
                            "N21", "MPLKC",     "jbsjcx_danjia", "N29", "N12"};
    QStringList sorted = stock;
    sorted.sort();
    EXPECT_EQ(rightsOf(f, "01"), sorted);

    rights = openFromMenu<Tformczyqx>(f, "N56");
    ASSERT_NE(rights, nullptr);
    dbczy = child<QComboBox>(*rights, "dbczy");
    dbczy->setCurrentIndex(dbczy->findData("01"));
    EXPECT_EQ(rights->CollectCheckedTree(), stock);
    EXPECT_TRUE(f.main().menuAction("NXX")->isEnabled()) << "the administrator's menu is not touched";

    f.login("01");
    for (const MenuEntry& e : mainMenuEntries()) {
        QAction* a = f.main().menuAction(e.name);
        if (a->isSeparator() || e.hidden) // Qt reports hidden actions as disabled
            continue;
        // After 01 logs in, each visible, non-separator item is enabled exactly when it is among
        // the stock rights.
        EXPECT_EQ(a->isEnabled(), stock.contains(e.name)) << e.name;
    }
}

TEST_P(AdminWindows, TicksFollowTheTreeAndSystemMaintenanceIsNeverGranted) {
    ShellFixture f(GetParam());
    f.db().exec("INSERT INTO PASS (BM, CZY) VALUES ('01', 'Li')");
    // The stored rows include XTWH and a lowercase, blank-padded n24. Only N57 and sjlr_shoukuan
    // are expected to load as ticks.
    f.db().exec("INSERT INTO czyqx (czybm, menuname) VALUES ('01', 'XTWH'), ('01', 'n24  '), ('01', 'N57'), "
                "('01', 'sjlr_shoukuan')");
    f.login("00");
    Tformczyqx w;
    w.show();
    auto* dbczy = child<QComboBox>(w, "dbczy");
    dbczy->setCurrentIndex(dbczy->findData("01"));
    EXPECT_EQ(w.CollectCheckedTree(), QStringList({"N57", "sjlr_shoukuan"}))
        << "stored 系统维护 rows stay unticked";

    const auto tick = [&](const char* name, bool on) {
        w.nodeOf(name)->setCheckState(0, on ? Qt::Checked : Qt::Unchecked);
    };
    // Ticking a child ticks its parent. Unticking the only ticked child unticks the parent again.
    tick("sjlr_ruku", true);
    EXPECT_EQ(w.nodeOf("N55")->checkState(0), Qt::Checked);
    tick("sjlr_ruku", false);
    EXPECT_EQ(w.nodeOf("N55")->checkState(0), Qt::Unchecked);
    tick("sjlr_shoukuan", false);
    EXPECT_EQ(w.nodeOf("N57")->checkState(0), Qt::Unchecked);
    tick("N1", true); // a hidden submenu: its items and its parent follow
    EXPECT_EQ(w.CollectCheckedTree(), QStringList({"SJCSH", "N1", "N52", "N2", "NSJCX_YUE", "N53"}));

    // Ticking any of N24, XTWH or N33 must show this refusal exactly once and leave the ticked set
    // as it was.
    const QString refusal = u("‘系统维护’，不能授权,只有‘系统管理员’才有此权限！");
    for (const char* name : {"N24", "XTWH", "N33"}) {
        SCOPED_TRACE(name);
        f.messages().clear();
        tick(name, true);
        EXPECT_EQ(f.messages().texts(), QStringList{refusal}) << "shown once";
        EXPECT_EQ(w.CollectCheckedTree(), QStringList({"SJCSH", "N1", "N52", "N2", "NSJCX_YUE", "N53"}));
    }

    f.messages().clear();
    click(w, "Button1");
    // The save replaces 01's rows. The four stored rows, XTWH and the padded n24 among them, are
    // gone, and only the six ticked names remain.
    EXPECT_EQ(rightsOf(f, "01"), QStringList({"N1", "N2", "N52", "N53", "NSJCX_YUE", "SJCSH"}))
        << "the rows for 系统维护 went with the save";
}

TEST_P(AdminWindows, TheAdministratorAndNobodyAreRefused) {
    ShellFixture f(GetParam());
    f.db().exec("INSERT INTO PASS (BM, CZY) VALUES ('01', 'Li')");
    f.db().exec("INSERT INTO czyqx (czybm, menuname) VALUES ('01', 'N57')");
    f.login("00");
    Tformczyqx w;
    w.show();
    auto* dbczy = child<QComboBox>(w, "dbczy");
    // A tick with no operator chosen: the save is refused, and the single row inserted above is
    // still the only one.
    w.nodeOf("N16")->setCheckState(0, Qt::Checked);
    click(w, "Button1");
    EXPECT_EQ(f.messages().texts(), QStringList{u("请先选择操作员！")});
    EXPECT_EQ(f.db().scalar("SELECT count(*) FROM czyqx").toInt(), 1);

    dbczy->setCurrentIndex(dbczy->findData("01"));
    const QStringList loaded = w.CollectCheckedTree();
    f.messages().clear();
    // Choosing the administrator is refused and resets the selection to -1. The ticks loaded for
    // 01 stay, and no row is written for 00.
    dbczy->setCurrentIndex(dbczy->findData("00"));
    EXPECT_EQ(f.messages().texts(), QStringList{u("不能对系统管理员进行授权！")});
    EXPECT_EQ(dbczy->currentIndex(), -1);
    EXPECT_EQ(w.CollectCheckedTree(), loaded) << "the tree is not touched";
    EXPECT_EQ(f.db().scalar("SELECT count(*) FROM czyqx WHERE czybm = '00'").toInt(), 0);
}

TEST_P(AdminWindows, InputMethodIsStoredForTheOperatorAndUsedByWindowsOpenedLater) {
    // The fake controller is installed before the fixture is built, and Restore clears it at scope
    // exit even when an ASSERT returns early.
    auto owned = std::make_unique<FakeIme>();
    FakeIme* ime = owned.get();
    ledgero::setImeController(std::move(owned));
    struct Restore {
        ~Restore() { ledgero::setImeController(nullptr); }
    } restore;
    ShellFixture f(GetParam());
    // 01 stores 五笔, which FakeIme offers. 02 stores Sogou, which FakeIme does not list.
    f.db().exec("INSERT INTO PASS (BM, CZY, IME) VALUES ('01', 'Li', :i), ('02', 'Wang', 'Sogou')",
                {{":i", u("五笔")}});
    f.db().exec(
        "INSERT INTO czyqx (czybm, menuname) VALUES ('01', 'SJCSH'), ('01', 'N17'), ('01', 'NIMGSELECT')");
    f.login("02");
    {
        TFORMIME w;
        // 02's stored method is not installed, so nothing is selected, though both installed
        // methods are listed.
        EXPECT_EQ(child<QComboBox>(w, "ComboBox2")->currentIndex(), -1) << "not installed here";
        EXPECT_EQ(child<QComboBox>(w, "ComboBox2")->count(), 2);
    }
    f.login("01");
    auto* w = openFromMenu<TFORMIME>(f, "NIMGSELECT");
    ASSERT_NE(w, nullptr);
    auto* list = child<QComboBox>(*w, "ComboBox2");
    EXPECT_FALSE(list->isEditable());
    EXPECT_EQ(list->currentText(), u("五笔"));
    list->setCurrentIndex(list->findText("Pinyin"));
    // The save writes only 01's IME column and also sets the main window's edit_img_name. 02's
    // Sogou row is left untouched.
    click(*w, "Button1");
    EXPECT_EQ(f.messages().texts(), QStringList{u("本程序的汉字输入法已设置为:\n\nPinyin")});
    EXPECT_EQ(f.db().scalar("SELECT IME FROM PASS WHERE BM = '01'").toString(), "Pinyin");
    EXPECT_EQ(f.db().scalar("SELECT IME FROM PASS WHERE BM = '02'").toString(), "Sogou");
    EXPECT_EQ(f.main().edit_img_name, "Pinyin");
    settle();
    EXPECT_EQ(f.main().background()->subWindowList().size(), 1) << "the window stays open";
    // The next entry window asks for it when it opens and gets it with the focus.
    QLineEdit next;
    OpenOperatorIme(&next);
    next.show();
    next.activateWindow();
    // The window must really be active before setFocus, because Qt delivers focus events only to
    // the active window, and the activation is expected to follow the focus.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&next));
    next.setFocus();
    settle();
    EXPECT_EQ(ime->activated, QStringList{"Pinyin"});
}

TEST_P(AdminWindows, BackgroundChoiceIsStoredAndCancelStoresNothing) {
    ShellFixture f(GetParam());
    QTemporaryDir pictures;
    // A name with apostrophes and Chinese characters checks that the path is stored exactly as
    // chosen.
    const QString chosen = pictures.filePath("O'Brien's 图.png");
    f.db().exec("INSERT INTO PASS (BM, CZY, PIC, PicStat) VALUES ('01', 'Li', '/old.png', ''), "
                "('02', 'Wang', '/w.png', 'isCenter')");
    f.grant("01", {"AAAAAA1"});
    const struct {
        const char* code;
        const char* radio;
    } opening[] = {{"00", "RBls"}, {"01", "RBpp"}, {"02", "RBjz"}};
    for (const auto& o : opening) {
        f.login(o.code);
        Tform_xtzm w;
        EXPECT_TRUE(child<QRadioButton>(w, o.radio)->isChecked()) << o.code;
    }

    f.login("01");
    {
        Tform_xtzm w;
        w.show();
        EXPECT_EQ(child<QLineEdit>(w, "edbj")->text(), "/old.png");
        // The hook rejects the file dialog, so the path stays /old.png. Button3 then hides the
        // window without storing anything or showing a message.
        ScopedModalHook cancel([](QDialog&) { return int(QDialog::Rejected); });
        click(w, "Button1");
        EXPECT_EQ(child<QLineEdit>(w, "edbj")->text(), "/old.png");
        click(w, "Button3");
        EXPECT_FALSE(w.isVisible());
    }
    EXPECT_TRUE(f.messages().texts().isEmpty());
    EXPECT_EQ(f.db().scalar("SELECT PIC FROM PASS WHERE BM = '01'").toString(), "/old.png");

    Tform_xtzm w;
    w.show();
    {
        // The hook selects the file in the dialog before accepting it, so Button1 reads it back as
        // the chosen picture.
        ScopedModalHook choose([&](QDialog& d) {
            static_cast<QFileDialog&>(d).selectFile(chosen);
            return int(QDialog::Accepted);
        });
        click(w, "Button1");
    }
    EXPECT_EQ(child<QLineEdit>(w, "edbj")->text(), chosen);
    // Choosing RBjz is expected to store isCenter, the same value that opened 02's window on RBjz.
    child<QRadioButton>(w, "RBjz")->setChecked(true);
    click(w, "Button2");
    EXPECT_EQ(f.messages().texts(), QStringList{u("保存成功，新背景生效，需要重新启动程序。")});
    EXPECT_FALSE(w.isVisible());
    EXPECT_EQ(f.db().scalar("SELECT PIC FROM PASS WHERE BM = '01'").toString(), chosen);
    EXPECT_EQ(f.db().scalar("SELECT PicStat FROM PASS WHERE BM = '01'").toString(), "isCenter");
    EXPECT_EQ(f.db().scalar("SELECT PIC FROM PASS WHERE BM = '02'").toString(), "/w.png");
}

TEST_P(AdminWindows, ExportAndImportFromTheirWindows) {
    ShellFixture f(GetParam());
    makeExportTemplate(f);
    QTemporaryDir target;
    f.db().exec("INSERT INTO chukudanwei (id, mc) VALUES (1, 'a'), (2, 'b')");
    f.db().exec("INSERT INTO PASS (BM, CZY) VALUES ('01', 'Li')");
    // A fixed clock makes the file name predictable: 2024-03-05 09:07 gives 202403050907.db.
    ledgero::setClock([] { return QDateTime(QDate(2024, 3, 5), QTime(9, 7)); });
    struct Restore {
        ~Restore() { ledgero::setClock({}); }
    } restore;

    f.login("00");
    // The menu keeps both items hidden; their windows are there all the same.
    EXPECT_FALSE(f.main().menuAction("N6")->isVisible());
    EXPECT_FALSE(f.main().menuAction("N33")->isVisible());
    // createWindow builds each window by the name of its hidden menu item, and the casts check the
    // window types.
    std::unique_ptr<QWidget> made(createWindow("N6"));
    ASSERT_NE(qobject_cast<Tformvorn_sjdc*>(made.get()), nullptr);
    made.reset(createWindow("N33"));
    ASSERT_NE(qobject_cast<Tformvorn_sjdr*>(made.get()), nullptr);
    made.reset();
    Tformvorn_sjdc exporter;
    exporter.show();
    EXPECT_EQ(exporter.windowTitle(), u("数据导出"));
    exporter.chooseFolder(target.path());
    EXPECT_EQ(exporter.chosenFolder(), target.path());
    click(exporter, "Button1");
    const QString file = target.filePath("202403050907.db");
    EXPECT_EQ(f.messages().texts(), QStringList{u("导出成功!\n文件: ") + file});
    // A successful export disables Button1 in that window.
    EXPECT_FALSE(child<QPushButton>(exporter, "Button1")->isEnabled());
    ASSERT_TRUE(QFile::exists(file));

    f.db().exec("DELETE FROM chukudanwei");
    f.messages().clear();
    f.login("01");
    {
        // Operator 01 is refused the import with the no-right text, and the table emptied above
        // stays empty.
        Tformvorn_sjdr importer;
        importer.show();
        importer.chooseFolder(target.path());
        importer.chooseFile(file);
        click(importer, "Button1");
        EXPECT_EQ(f.messages().texts(), QStringList{noRightText()});
    }
    EXPECT_EQ(f.db().scalar("SELECT count(*) FROM chukudanwei").toInt(), 0);

    f.messages().clear();
    f.login("00");
    Tformvorn_sjdr importer;
    importer.show();
    EXPECT_EQ(importer.windowTitle(), u("数据导入"));
    EXPECT_EQ(child<QLabel>(importer, "Label1")->text(),
              u("请注意:导入只用来填充空的数据库,数据库中已有文件里的任何一行时,整个文件都不导入!"));
    importer.chooseFolder(target.path());
    // With a folder chosen but no file, the import asks for a file and changes nothing.
    click(importer, "Button1");
    EXPECT_EQ(f.messages().texts(), QStringList{u("请选择要导入的文件！")});
    f.messages().clear();
    importer.chooseFile(file);
    EXPECT_EQ(importer.chosenFile(), file);
    click(importer, "Button1");
    EXPECT_EQ(f.messages().texts(), QStringList{u("导入成功!")});
    EXPECT_FALSE(child<QPushButton>(importer, "Button1")->isEnabled());
    EXPECT_EQ(f.db().scalar("SELECT count(*) FROM chukudanwei").toInt(), 2);
    // PASS still holds its two rows, so the operators in the file were not added.
    EXPECT_EQ(f.db().scalar("SELECT count(*) FROM PASS").toInt(), 2);

    // Importing the same file again would repeat every identity: refused, nothing added.
    Tformvorn_sjdr again;
    again.show();
    again.chooseFolder(target.path());
    again.chooseFile(file);
    f.messages().clear();
    click(again, "Button1");
    // Exactly one message, of kind Error, naming the table and the first clashing id.
    ASSERT_EQ(f.messages().messages().size(), 1u);
    EXPECT_EQ(f.messages().messages()[0].kind, MessageKind::Error);
    EXPECT_EQ(f.messages().texts()[0], u("导入失败: 表chukudanwei: 本数据库已有编号id=1的行。"
                                         "导入只用来填充空的数据库：请先清空原数据库，再导入。"));
    EXPECT_EQ(f.db().scalar("SELECT count(*) FROM chukudanwei").toInt(), 2);
}

TEST_P(AdminWindows, WindowsTheAdministratorLeftOpenRefuseTheNextOperator) {
    ShellFixture f(GetParam());
    makeExportTemplate(f);
    QTemporaryDir target;
    f.db().exec("INSERT INTO PASS (BM, CZY, DW, PASSWORD1) VALUES ('01', 'Li', 'Shop', :d)",
                {{":d", passwordDigest("1")}});
    f.db().exec("INSERT INTO chukudanwei (id, mc) VALUES (1, 'a')");
    // This file is exported directly as the administrator. The listing taken afterwards shows
    // whether a refused export still added a file.
    const QString file = admin::exportDatabase(f.db().db(), "00", f.folder() + "data/vorn_dmk.db",
                                               target.path(), "202403050907");
    f.db().exec("DELETE FROM chukudanwei");
    const QStringList exported = QDir(target.path()).entryList(QDir::Files);

    f.login("00");
    auto* rights = openFromMenu<Tformczyqx>(f, "N56");
    auto* operators = openFromMenu<TFORMCZY>(f, "N24");
    auto* options = openFromMenu<TFORM_XX>(f, "NXX");
    ASSERT_TRUE(rights && operators && options);
    Tformvorn_sjdc exporter;
    exporter.show();
    exporter.chooseFolder(target.path());
    Tformvorn_sjdr importer;
    importer.show();
    importer.chooseFolder(target.path());
    importer.chooseFile(file);

    // relogin switches to 01 while the administrator's windows stay open. Each case below acts
    // through those same window objects.
    f.relogin("01", "1");
    auto* dbczy = child<QComboBox>(*rights, "dbczy");
    const struct {
        const char* what;
        std::function<void()> act;
    } cases[] = {
        {"rights for himself",
         [&] {
             dbczy->setCurrentIndex(dbczy->findData("01"));
             for (QTreeWidgetItemIterator it(child<QTreeWidget>(*rights, "fctv")); *it; ++it)
                 (*it)->setCheckState(0, Qt::Checked);
             ASSERT_FALSE(rights->CollectCheckedTree().isEmpty());
             f.messages().clear(); // the tree's own word on 系统维护
             click(*rights, "Button1");
         }},
        {"a new operator",
         [&] {
             QTest::keyClicks(operators->Edit1, "Zhao");
             click(*operators, "BuSAVE");
         }},
        {"deleting the administrator's deputy",
         [&] {
             click(*operators, "BUCANCEL");
             QListWidget* list = operators->DBLookupListBox1;
             const QList<QListWidgetItem*> li = list->findItems("Li", Qt::MatchExactly);
             ASSERT_EQ(li.size(), 1);
             list->setCurrentItem(li[0]);
             // The double click loads Li's record into the edit fields, and the check on Edit2
             // confirms that before the delete.
             emit list->itemDoubleClicked(li[0]);
             ASSERT_EQ(operators->Edit2->text(), "01");
             click(*operators, "BUDELETE");
         }},
        {"the options",
         [&] {
             options->radio("r3")->setChecked(true);
             click(*options, "Button1");
         }},
        {"an export", [&] { click(exporter, "Button1"); }},
        {"an import", [&] { click(importer, "Button1"); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        f.messages().clear();
        c.act();
        // Each case must produce exactly the no-right message, once.
        EXPECT_EQ(f.messages().texts(), QStringList{noRightText()});
    }
    // Nothing changed: 01 has no rights, PASS still has two operators, no select option was
    // written, no file was added, and no rows were imported.
    EXPECT_EQ(rightsOf(f, "01"), QStringList());
    EXPECT_EQ(f.db().scalar("SELECT count(*) FROM PASS").toInt(), 2);
    EXPECT_EQ(readOption(f.folder(), "select").value_or(""), "");
    EXPECT_EQ(QDir(target.path()).entryList(QDir::Files), exported);
    EXPECT_EQ(f.db().scalar("SELECT count(*) FROM chukudanwei").toInt(), 0);

    // Back at the desk, the administrator finds the same windows working.
    f.relogin("00", "123456");
    f.messages().clear();
    click(importer, "Button1");
    click(*rights, "Button1");
    // The messages come in click order, from the same windows that refused 01 a moment earlier.
    EXPECT_EQ(f.messages().texts(), QStringList({u("导入成功!"), u("保存成功！")}));
    EXPECT_EQ(f.db().scalar("SELECT count(*) FROM chukudanwei").toInt(), 1);
    EXPECT_FALSE(rightsOf(f, "01").isEmpty());
}

TEST_P(AdminWindows, TheExportOpensOnItsFolderClearsAKilledExportsLeftoversAndNamesItsFile) {
    // The program folder in a folder of its own, which no other test fills or empties while it is read.
    QTemporaryDir own;
    // TMPDIR points at a private folder only while the fixture is built, so the program folder
    // lands there. It is then restored exactly as it was, including unset.
    const std::optional<QByteArray> tmpdir =
        qEnvironmentVariableIsSet("TMPDIR") ? std::optional(qgetenv("TMPDIR")) : std::nullopt;
    qputenv("TMPDIR", QFile::encodeName(own.path()));
    ShellFixture f(GetParam());
    tmpdir ? qputenv("TMPDIR", *tmpdir) : qunsetenv("TMPDIR");
    makeExportTemplate(f);
    ledgero::setClock([] { return QDateTime(QDate(2024, 3, 5), QTime(9, 7)); });
    struct Restore {
        ~Restore() {
            ledgero::setClock({});
            admin::setExportProbe({});
        }
    } restore;
    f.login("00");

    // The folder tree opens on the program folder, in sight once the folders above it have been read.
    auto exporter = std::make_unique<Tformvorn_sjdc>();
    // The folder tree's QFileSystemModel loads folders asynchronously. The spy is created before
    // show so no directoryLoaded signal is missed.
    auto* tree = child<QTreeView>(*exporter, "dcml");
    auto* folders = qobject_cast<QFileSystemModel*>(tree->model());
    QSignalSpy read(folders, &QFileSystemModel::directoryLoaded);
    exporter->resize(420, 420);
    exporter->show();
    const QString programFolder = QDir::cleanPath(f.folder());
    QStringList above;
    // Collects every ancestor of the program folder. At the root, QFileInfo::path returns the root
    // again, which is already in the list, and that ends the loop.
    for (QString d = QFileInfo(programFolder).path(); !above.contains(d); d = QFileInfo(d).path())
        above << d;
    // Generous: on a busy machine the shared temporary folder above takes long to list.
    EXPECT_TRUE(QTest::qWaitFor(
        [&] {
            // Waits, for up to two minutes, until a directoryLoaded signal has been seen for each
            // ancestor.
            return std::all_of(above.begin(), above.end(), [&](const QString& d) {
                return std::any_of(read.begin(), read.end(), [&](const auto& args) { return args[0] == d; });
            });
        },
        120000))
        << above.join(", ").toStdString();
    settle();
    EXPECT_EQ(exporter->chosenFolder(), programFolder);
    // The current index, the program folder, must lie inside the viewport.
    EXPECT_TRUE(tree->viewport()->rect().contains(tree->visualRect(tree->currentIndex())))
        << "the program folder is out of sight";

    // An export killed midway leaves its passing file and journal; the files are copied as they lie.
    QTemporaryDir target;
    const QDir dir(target.path());
    // Look-alikes without a twelve-character token between dots, or with another suffix. The later
    // cleanup must leave all of them in place.
    for (const char* other : {"notes.part", "202403050906.db", "202403050906.abc.part", "x.part-journal"})
        QFile(dir.filePath(other)).open(QIODevice::WriteOnly);
    // A passing-file name of the same minute, with a twelve-character token, as a killed export
    // would leave it.
    const QString killed = "202403050907.0123456789ab.part";
    QStringList left;
    // While the export writes kucun, each of its own passing files is copied under the killed
    // name, as a process killed at that moment would leave it.
    admin::setExportProbe([&](const QString& table) {
        if (table != "kucun")
            return;
        for (const QString& name : dir.entryList({"*.????????????.part*"}, QDir::Files)) {
            // mid(indexOf(".part") + 5) keeps what follows ".part": nothing for the file,
            // "-journal" for its journal.
            const QString copy = killed + name.mid(name.indexOf(".part") + 5);
            QFile::copy(dir.filePath(name), dir.filePath(copy));
            left << copy;
        }
    });
    exporter->chooseFolder(target.path());
    click(*exporter, "Button1");
    admin::setExportProbe({});
    ASSERT_TRUE(left.contains(killed));
    if (!left.contains(killed + "-journal")) {
        // An export larger than SQLite's page cache has its journal on disk, and a kill leaves it too.
        QFile journal(dir.filePath(killed + "-journal"));
        ASSERT_TRUE(journal.open(QIODevice::WriteOnly));
        journal.write(QByteArray(512, '\0'));
        left << journal.fileName().section('/', -1);
    }
    const QString first = dir.filePath("202403050907.db");
    EXPECT_EQ(f.messages().texts(), QStringList{u("导出成功!\n文件: ") + first});
    for (const QString& name : left)
        EXPECT_TRUE(dir.exists(name)) << name.toStdString();

    // The next export clears them, and only them.
    f.messages().clear();
    // A fresh window's export finds 202403050907.db taken and so writes 202403050907_2.db.
    exporter = std::make_unique<Tformvorn_sjdc>();
    exporter->show();
    exporter->chooseFolder(target.path());
    click(*exporter, "Button1");
    EXPECT_EQ(f.messages().texts(), QStringList{u("导出成功!\n文件: ") + dir.filePath("202403050907_2.db")});
    // Only the killed export's leftovers are gone. The four look-alikes and both exports remain.
    EXPECT_EQ(dir.entryList(QDir::Files | QDir::Hidden, QDir::Name),
              (QStringList{"202403050906.abc.part", "202403050906.db", "202403050907.db", "202403050907_2.db",
                           "notes.part", "x.part-journal"}));
}
