/*
 * Checks the shell's main window, login, rights, exit and option windows against each database
 * engine, with each parameterised test building a fresh ShellFixture for GetParam(). A test logs
 * in either directly with login() or through the password dialog. It then acts through menu
 * actions, tool buttons or the windows' click handlers. Questions are answered ahead of time
 * through answerNext, and the outcome is read back from the recorded message texts, database rows,
 * ini options and raw file bytes. The last tests cover connection settings without a fixture and
 * the paged goods list.
 */
#include "ledgero/ime.h"
#include "ledgero/utf8.h"
#include "open_watch.h"
#include "shell_fixture.h"
#include "vorn/shell/close_query.h"
#include "vorn/shell/config.h"
#include "vorn/shell/login.h"
#include "vorn/shell/menu_table.h"
#include "vorn/shell/operators.h"
#include "vorn/shell/options_window.h"
#include "vorn/shell/window_registry.h"
#include "vorn/shell/windows.h"

#include <QAbstractItemModelTester>
#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QComboBox>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QMdiSubWindow>
#include <QPointer>
#include <QProcess>
#include <QRadioButton>
#include <QScopeGuard>
#include <QSqlRecord>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>
#include <sys/stat.h>

using namespace vorn;
using vorntest::ShellFixture;

namespace {
// Input-method frameworks switch whatever holds the focus: the fake notes where the focus was.
class FocusNotingIme : public ledgero::ImeController {
public:
    QStringList installedInputMethods() override { return {"Pinyin"}; }
    void activate(const QString& name) override {
        // A record is kept of what the shell asked for, in call order, so tests can compare the
        // whole sequence as one joined string.
        calls << "activate " + name;
        // The focus is captured at the moment of switching, because a real input-method framework
        // would switch whatever widget holds it then.
        focusAtSwitch = QApplication::focusWidget();
        active = true;
    }
    bool inputMethodActive() override { return active; }
    void switchOff() override {
        calls << "off";
        active = false;
    }
    QStringList calls;
    // The QPointer becomes null if the noted widget is deleted, so a later check cannot touch a
    // freed widget.
    QPointer<QWidget> focusAtSwitch;
    bool active = false;
};
} // namespace

class Shell : public ::testing::TestWithParam<std::string> {
protected:
    // The windows are registered before any fixture is built, so menu triggers and hasWindow see
    // them.
    void SetUp() override { shell::registerWindows(); }
};
VORN_ENGINE_SUITE(Shell);

// A company or operator name holding markup shows in the status bar as stored; the file an <img> in it
// names is never read.
TEST_P(Shell, TheStatusBarShowsNamesAsStoredWithoutFollowingMarkup) {
    ShellFixture f(GetParam());
    QTemporaryDir dir;
    const QString picture = dir.filePath("p.png");
    vorntest::OpenWatch watch(picture);
    // Without an active watch the final "not opened" check would prove nothing.
    ASSERT_TRUE(watch.watching());
    const QString name = QString("<img src=\"%1\">Li").arg(picture);
    const QString company = QString("<b><img src=\"%1\">Shop</b>").arg(picture);
    f.db().exec("INSERT INTO PASS (BM, CZY, DW, PASSWORD1) VALUES ('01', :c, :d, 'x')",
                {{":c", name}, {":d", company}});
    f.login("01");
    f.main().show();
    QApplication::processEvents();
    for (QLabel* panel : {f.main().statusPanel(0), f.main().statusPanel(1)}) {
        // Laying out each label is the step at which rich text would load the picture, so the
        // watch is checked only after it.
        panel->adjustSize();
        EXPECT_EQ(panel->textFormat(), Qt::PlainText);
    }
    EXPECT_EQ(f.main().statusPanel(0)->text(), u("使用单位:") + company);
    EXPECT_EQ(f.main().statusPanel(1)->text(), u("操作员:") + name);
    EXPECT_FALSE(watch.opened()) << "the status bar read the file a name names";
}

TEST_P(Shell, RightsEnableExactlyTheGrantedItems) {
    ShellFixture f(GetParam());
    f.db().exec("INSERT INTO PASS (BM, CZY, DW, PASSWORD1) VALUES ('01', 'Li', 'Shop', 'x')");
    // The stored names 'sjcsh  ' and 'n17' still enable SJCSH and N17, so matching ignores case
    // and trailing blanks. XTWH, NXX and N12 are granted yet stay disabled.
    f.db().exec(
        "INSERT INTO czyqx (czybm, menuname) VALUES ('01', 'sjcsh  '), ('01', 'n17'), ('01', 'pass'), "
        "('01', 'xtwh'), ('01', 'NXX'), ('01', 'N12')");
    f.login("01");
    EXPECT_TRUE(f.main().menuAction("SJCSH")->isEnabled());
    EXPECT_TRUE(f.main().menuAction("N17")->isEnabled());
    EXPECT_TRUE(f.main().menuAction("PASS")->isEnabled());
    EXPECT_FALSE(f.main().menuAction("XTWH")->isEnabled()) << "系统维护 is the administrator's alone";
    EXPECT_FALSE(f.main().menuAction("NXX")->isEnabled()) << "系统维护 is the administrator's alone";
    EXPECT_FALSE(f.main().menuAction("N24")->isEnabled());
    EXPECT_FALSE(f.main().menuAction("N55")->isEnabled());
    EXPECT_FALSE(f.main().menuAction("N12")->isEnabled()) << "granted, but its window is not built";
    EXPECT_EQ(f.main().statusPanel(0)->text(), u("使用单位:Shop"));
    EXPECT_EQ(f.main().statusPanel(1)->text(), u("操作员:Li"));

    // Operator 00 is the administrator: each visible, non-separator entry is enabled exactly when
    // it opens nothing or its window is built, and it was not disabled at design.
    f.login("00");
    for (const MenuEntry& e : mainMenuEntries()) {
        QAction* a = f.main().menuAction(e.name);
        EXPECT_EQ(a->isVisible(), !e.hidden) << e.name;
        if (a->isSeparator() || e.hidden) // Qt reports hidden actions as disabled
            continue;
        const bool built = e.openBy == OpenBy::None || hasWindow(e.name);
        EXPECT_EQ(a->isEnabled(), built && !e.disabledAtDesign) << e.name;
    }
    EXPECT_EQ(f.main().CZY, u("系统管理员"));
}

TEST_P(Shell, MenuWindowsOpenOnceAndComeForward) {
    ShellFixture f(GetParam());
    f.login("00");
    f.main().menuAction("NXX")->trigger();
    f.main().menuAction("N24")->trigger();
    // Triggering NXX a second time adds no frame, leaving two, and brings the options window
    // forward as the active one.
    f.main().menuAction("NXX")->trigger();
    ASSERT_EQ(f.main().background()->subWindowList().size(), 2);
    EXPECT_EQ(f.main().background()->activeSubWindow()->widget()->windowTitle(), u("选项设置"));
}

TEST_P(Shell, TwoWrongPasswordsThenTheRightOneLogsIn) {
    ShellFixture f(GetParam());
    TPASSWORD login;
    login.show();
    ASSERT_EQ(login.DBLookupComboBox1->currentData().toString(), "00");
    // The first two passwords are wrong and each records one message; the third is accepted and
    // stored as the current user.
    for (const char* pw : {"bad", "worse", "123456"}) {
        login.Edit2->setText(pw);
        QTest::keyClick(login.Edit2, Qt::Key_Return);
    }
    EXPECT_EQ(login.result(), QDialog::Accepted);
    EXPECT_EQ(f.main().CZYBM, "00");
    EXPECT_EQ(readOption(f.folder(), "currentuser").value_or(""), "00");
    EXPECT_EQ(f.messages().texts(), QStringList({u("输入口令有误!"), u("输入口令有误!")}));
}

TEST_P(Shell, ThreeWrongPasswordsEndTheLoginAndTouchNothing) {
    ShellFixture f(GetParam());
    writeOption(f.folder(), "currentuser", "00");
    const QByteArray ini = f.fileBytes("vorn.ini");
    const QByteArray scratch = f.fileBytes("data/vornfz.db");
    TPASSWORD login;
    login.show();
    for (int i = 0; i < 3; ++i) {
        login.Edit2->setText("bad");
        // The third failure rejects the dialog, and the ini file and scratch database keep their
        // exact bytes.
        login.Button1Click();
    }
    EXPECT_EQ(login.result(), QDialog::Rejected);
    EXPECT_FALSE(login.isVisible());
    EXPECT_TRUE(f.main().CZYBM.isEmpty());
    EXPECT_EQ(f.messages().texts().last(), u("您输入三遍都不能通过,非法用户!"));
    EXPECT_EQ(f.fileBytes("vorn.ini"), ini);
    EXPECT_EQ(f.fileBytes("data/vornfz.db"), scratch);
}

TEST_P(Shell, EmptyEntryCountsAsSixBlanksAndUnknownRememberedUserChoosesNobody) {
    ShellFixture f(GetParam());
    // The stored digest is for six blanks, and the remembered user 77 matches no operator, so the
    // combo starts with nothing chosen.
    f.db().exec("UPDATE PASS SET PASSWORD1 = :d WHERE BM = '00'", {{":d", passwordDigest("      ")}});
    writeOption(f.folder(), "currentuser", "77");
    TPASSWORD login;
    EXPECT_EQ(login.DBLookupComboBox1->currentIndex(), -1);
    login.Button1Click();
    EXPECT_TRUE(f.main().CZYBM.isEmpty()) << "nobody was chosen";
    login.DBLookupComboBox1->setCurrentIndex(0);
    login.Edit2->clear();
    login.Button1Click();
    // An empty entry is turned into six blanks in the field itself, which then match the stored
    // digest.
    EXPECT_EQ(login.Edit2->text(), "      ");
    EXPECT_EQ(f.main().CZYBM, "00");
}

TEST_P(Shell, ConfirmedExitRestoresTheCleanScratchDatabase) {
    ShellFixture f(GetParam());
    f.login("00");
    {
        QSqlDatabase& scratch = VORN_DATA->AC_VORNFZ;
        QSqlQuery(scratch).exec("INSERT INTO CHUKU (bm) VALUES ('staged')");
    }
    // The staged row makes the working copy differ from the clean one, so the later equality shows
    // the exit restored it.
    ASSERT_NE(f.fileBytes("data/vornfz.db"), f.fileBytes("backup/vornfz.db"));

    f.main().menuAction("NXX")->trigger();
    // Answering No must leave both connections and the open options window as they were.
    f.messages().answerNext(false);
    EXPECT_FALSE(f.main().close());
    EXPECT_TRUE(VORN_DATA->AC_VORNZ.isOpen());
    EXPECT_TRUE(VORN_DATA->AC_VORNFZ.isOpen());
    EXPECT_EQ(f.main().background()->subWindowList().size(), 1) << "No must leave the open windows open";

    f.messages().answerNext(true);
    EXPECT_TRUE(f.main().close());
    EXPECT_EQ(f.messages().texts().last(), u("确实要退出吗？"));
    EXPECT_FALSE(VORN_DATA->AC_VORNFZ.isOpen());
    EXPECT_EQ(f.fileBytes("data/vornfz.db"), f.fileBytes("backup/vornfz.db"));
    // After the restore no journal and no .new file are left beside the working copy.
    EXPECT_FALSE(QFile::exists(f.folder() + "data/vornfz.db-journal"));
    EXPECT_FALSE(QFile::exists(f.folder() + "data/vornfz.db.new"));
}

// The scratch database holds the staged lines with their costs: under the usual umask it is readable by
// its owner only once the program has started, and again after the exit has copied the clean one,
// however readable the files were that it came from.
TEST_P(Shell, TheScratchDatabaseIsOwnerOnlyAfterStartAndExit) {
    // With umask 022 new files come out 0644, as the backup check shows. The scope guard puts the
    // test process's old mask back even when an assertion ends the test early.
    const mode_t savedMask = ::umask(022);
    const auto restore = qScopeGuard([savedMask] { ::umask(savedMask); });
    ShellFixture f(GetParam());
    const auto modeOf = [&f](const char* file) {
        struct stat st {};
        EXPECT_EQ(::stat(QFile::encodeName(f.folder() + file).constData(), &st), 0) << file;
        // Masking with 07777 drops the file-type bits; a regular file with mode 0100644 gives
        // 0644.
        return st.st_mode & 07777;
    };
    ASSERT_EQ(modeOf("backup/vornfz.db"), 0644u) << "made under the umask";
    EXPECT_EQ(modeOf("data/vornfz.db"), 0600u) << "after the start";

    f.login("00");
    f.messages().answerNext(true);
    ASSERT_TRUE(f.main().close());
    EXPECT_EQ(f.fileBytes("data/vornfz.db"), f.fileBytes("backup/vornfz.db"));
    EXPECT_EQ(modeOf("data/vornfz.db"), 0600u) << "after the exit";
}

TEST_P(Shell, ChildThatRefusesToCloseKeepsTheProgramOpen) {
    ShellFixture f(GetParam());
    f.login("00");
    struct Stubborn : QWidget, CloseQuery {
        // The child always refuses, so the exit stops before the exit question is asked.
        bool closeQuery() override { return false; }
    };
    f.main().background()->addSubWindow(new Stubborn)->show();
    EXPECT_FALSE(f.main().close());
    EXPECT_TRUE(f.messages().texts().isEmpty()) << "the exit question comes only after every child agreed";
    EXPECT_TRUE(VORN_DATA->AC_VORNZ.isOpen());
}

TEST_P(Shell, NoAtTheExitQuestionRunsNoWindowsClosingWork) {
    ShellFixture f(GetParam());
    f.login("00");
    struct Counting : QWidget, CloseQuery {
        int queries = 0;
        int closings = 0;
        // Every query accepts, while counting how often it was asked.
        bool closeQuery() override { return ++queries > 0; }
        void closeEvent(QCloseEvent* e) override {
            if (closeQueryAccepts(*this, e))
                ++closings;
        }
    };
    auto* child = new Counting;
    f.main().background()->addSubWindow(child)->show();
    f.messages().answerNext(false);
    EXPECT_FALSE(f.main().close());
    EXPECT_EQ(child->queries, 1);
    // A No at the exit question leaves the child queried once and its closing work never run.
    EXPECT_EQ(child->closings, 0);
    EXPECT_EQ(f.main().background()->subWindowList().size(), 1);
}

TEST_P(Shell, ChildThatClosesItselfTakesItsFrameAlong) {
    ShellFixture f(GetParam());
    f.login("00");
    const auto settle = [] {
        // Posted deferred deletes are sent both before and after handling events, since
        // processEvents alone does not run them outside an event loop.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QCoreApplication::processEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    };
    // Closed from inside (the options window's "取 消"), then by the clerk through the frame.
    f.main().menuAction("NXX")->trigger();
    ASSERT_EQ(f.main().background()->subWindowList().size(), 1);
    // Closing the inner widget must also remove its frame, leaving no QMdiSubWindow behind.
    f.main().background()->subWindowList().first()->widget()->close();
    settle();
    EXPECT_TRUE(f.main().background()->subWindowList().isEmpty());
    EXPECT_TRUE(f.main().findChildren<QMdiSubWindow*>().isEmpty());

    f.main().menuAction("NXX")->trigger();
    f.main().menuAction("N24")->trigger();
    // Closing the first frame from outside removes only that one of the two.
    f.main().background()->subWindowList().first()->close();
    settle();
    EXPECT_EQ(f.main().background()->subWindowList().size(), 1);
    EXPECT_EQ(f.main().findChildren<QMdiSubWindow*>().size(), 1);
}

TEST_P(Shell, ToolButtonsFollowTheirMenuItems) {
    ShellFixture f(GetParam());
    f.login("00");
    int checked = 0;
    for (const ToolButtonEntry& t : toolButtonEntries()) {
        // Only tool buttons tied to a menu item are checked; the enabled state must follow the
        // item both ways.
        if (!t.menuItem)
            continue;
        QAction* button = f.main().findChild<QAction*>(t.name);
        QAction* item = f.main().menuAction(t.menuItem);
        ASSERT_TRUE(button && item) << t.name;
        EXPECT_EQ(button->isEnabled(), item->isEnabled()) << t.name;
        item->setEnabled(true);
        EXPECT_TRUE(button->isEnabled()) << t.name;
        item->setEnabled(false);
        EXPECT_FALSE(button->isEnabled()) << t.name;
        ++checked;
    }
    // The count guards against the loop passing by finding fewer tied buttons than expected.
    EXPECT_EQ(checked, 5);
}

TEST_P(Shell, OptionsWindowWritesWhatIsSelected) {
    ShellFixture f(GetParam());
    f.login("00");
    {
        TFORM_XX w;
        for (const char* name : {"chuku0", "chuku1", "xj", "zp", "zh", "ruku0", "r1", "rbHuiYuan1"})
            EXPECT_FALSE(w.radio(name)->isChecked()) << name;
        EXPECT_TRUE(w.radio("rbHuiYuan0")->isChecked());
        w.Button1Click();
    }
    for (const char* key : {"xsjfx", "jsfs", "jhjfx", "select", "RukuRq", "ChukuRq"})
        EXPECT_EQ(readOption(f.folder(), key).value_or("missing"), "") << key;
    EXPECT_EQ(readOption(f.folder(), "HuiYuanJy").value_or(""), "0");

    // A stored value that no radio button stands for leaves the whole group unchecked, whereas
    // jsfs 2 checks zh.
    writeOption(f.folder(), "select", "01"); // not a listed value: nothing selected
    writeOption(f.folder(), "jsfs", "2");
    TFORM_XX w;
    EXPECT_FALSE(w.radio("r1")->isChecked());
    EXPECT_TRUE(w.radio("zh")->isChecked());
    w.radio("r3")->setChecked(true);
    w.radio("rbHuiYuan1")->setChecked(true);
    w.Button1Click();
    EXPECT_EQ(readOption(f.folder(), "select").value_or(""), "3");
    EXPECT_EQ(readOption(f.folder(), "HuiYuanJy").value_or(""), "1");
    EXPECT_EQ(f.messages().texts().last(), u("保存完毕"));
}

TEST_P(Shell, OperatorWindowGuardsTheAdministrator) {
    ShellFixture f(GetParam());
    f.login("00");
    TFORMCZY w;
    w.Edit1->setText("O'Brien");
    w.BuSAVEClick();
    // A name with a quote is stored as typed under the next code, 01.
    EXPECT_EQ(f.db().scalar("SELECT CZY FROM PASS WHERE BM = '01'").toString(), "O'Brien");
    w.Edit2->setText("00");
    w.BUDELETEClick();
    EXPECT_EQ(f.messages().texts().last(), u("系统管理员不能删除"));
    // The refused delete leaves both rows, the administrator and 01.
    EXPECT_EQ(f.db().scalar("SELECT count(*) FROM PASS").toInt(), 2);
}

TEST_P(Shell, OperatorsInputMethodSwitchesWhenTheAskingWindowHasTheFocus) {
    auto owned = std::make_unique<FocusNotingIme>();
    FocusNotingIme* ime = owned.get();
    ledgero::setImeController(std::move(owned));
    // The guard is declared before the fixture, so the fixture is destroyed while the fake is
    // still installed.
    const auto restore = qScopeGuard([] { ledgero::setImeController(nullptr); });
    const auto settle = [] {
        QCoreApplication::processEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    };
    ShellFixture f(GetParam());
    f.db().exec("UPDATE PASS SET IME = 'pinyin' WHERE BM = '00'");
    f.login("00");
    f.main().show();
    // The clerk works in another window while the operators window opens.
    QLineEdit elsewhere;
    elsewhere.show();
    elsewhere.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&elsewhere));
    f.main().menuAction("N24")->trigger();
    settle();
    // No switch may happen while another window is active, or the framework would switch that
    // window.
    EXPECT_EQ(ime->calls.join(", ").toStdString(), "") << "switching now would switch the other window";

    f.main().activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&f.main()));
    settle();
    QWidget* w = f.main().background()->activeSubWindow()->widget();
    ASSERT_TRUE(qobject_cast<TFORMCZY*>(w));
    // The switch comes once the main window is active again, with the focus inside the operators
    // window.
    EXPECT_EQ(ime->calls.join(", ").toStdString(), "activate Pinyin");
    EXPECT_TRUE(ime->focusAtSwitch && w->isAncestorOf(ime->focusAtSwitch))
        << "switched with the focus inside";

    w->close();
    settle();
    // Closing the operators window switches the input method off.
    EXPECT_EQ(ime->calls.join(", ").toStdString(), "activate Pinyin, off");
}

TEST_P(Shell, PasswordChangeChecksOldAndRepeatedEntries) {
    ShellFixture f(GetParam());
    f.login("00");
    TPASSWORDED w;
    EXPECT_EQ(w.Edit5->text(), u("系统管理员"));
    const struct {
        const char *oldPw, *new1, *new2, *message;
    } cases[] = {
        {"wrong", "a", "a", "输入的旧口令错误,不能完成口令设定!"},
        {"123456", "", "", "新密码不能为空！"},
        {"123456", "a", "b", "两遍输入的新口令不一致,不能完成口令设定!"},
        {"123456", "new", "new", "修改成功！"},
    };
    // The window is reused for every case in order; only the last case changes the stored digest.
    for (const auto& c : cases) {
        w.Edit2->setText(c.oldPw);
        w.Edit3->setText(c.new1);
        w.Edit4->setText(c.new2);
        w.Button1Click();
        EXPECT_EQ(f.messages().texts().last(), u(c.message));
    }
    EXPECT_EQ(f.db().scalar("SELECT PASSWORD1 FROM PASS WHERE BM = '00'").toString(), passwordDigest("new"));
}

TEST(Startup, NoIniGivesTheDefaults) {
    QTemporaryDir dir;
    const ConnectionSettings s = readConnectionSettings(dir.path() + "/");
    EXPECT_EQ(s.driver, "sqlite");
    EXPECT_EQ(s.database, "hoxe");
    EXPECT_EQ(s.user, "sa");
    EXPECT_TRUE(s.password.isEmpty());
    EXPECT_TRUE(s.server.isEmpty());
}

TEST(Startup, PasswordWithSemicolonReachesTheDriverIntact) {
    QTemporaryDir dir;
    ConnectionSettings s;
    s.driver = "postgresql";
    s.server = "db.example:5433";
    s.password = "a;b=c";
    QSqlDatabase db = businessConnection(s, dir.path() + "/", "semicolon");
    EXPECT_EQ(db.password(), "a;b=c");
    // "host:port" is split, so db.example:5433 becomes the host db.example and the port 5433.
    EXPECT_EQ(db.hostName(), "db.example");
    EXPECT_EQ(db.port(), 5433);
    // The handle is dropped before removeDatabase so the connection is no longer in use when it is
    // removed.
    db = QSqlDatabase();
    QSqlDatabase::removeDatabase("semicolon");
}

// The shared goods list reads a long list a page at a time on both engines, in the statement's order,
// with its bound values (a quote among them) as they stand, and lets a save run on the business
// connection while part of it is still unread.
TEST_P(Shell, GoodsListReadsLongListsAsTheGridsScroll) {
    ShellFixture f(GetParam());
    // Three full pages plus 17 rows make a last page that is only partly filled.
    const int total = 3 * GoodsListModel::kPage + 17;
    for (int i = 0; i < total; ++i)
        f.db().exec("INSERT INTO mc (bm, mc, xz) VALUES (:bm, :mc, '0')",
                    {{":bm", QString("g%1").arg(i, 4, 10, QChar('0'))}, {":mc", i == 5 ? "o'k" : "goods"}});
    GoodsListModel& list = *VORN_DATA->QMC;
    // The tester checks the model's contract on every change, and with Fatal any breach during
    // fetchMore ends the test.
    QAbstractItemModelTester tester(&list, QAbstractItemModelTester::FailureReportingMode::Fatal);
    VORN_DATA->requeryGoods(
        ledgero::Sql("SELECT bm, mc FROM mc WHERE bm LIKE :p ORDER BY bm DESC", {{":p", "g%"}}));
    EXPECT_EQ(list.record().fieldName(0), "bm");
    EXPECT_LT(list.rowCount(), total) << "the first page only";
    EXPECT_TRUE(list.canFetchMore());

    // The update runs on the business connection while most of the list is still unread, and it
    // must not be blocked.
    ledgero::run(VORN_DATA->AC_VORNZ, ledgero::Sql("UPDATE mc SET mc = 'sold' WHERE bm = 'g0000'", {}));
    while (list.canFetchMore())
        list.fetchMore();
    ASSERT_EQ(list.rowCount(), total);
    for (int row : {0, GoodsListModel::kPage - 1, GoodsListModel::kPage, total - 1})
        EXPECT_EQ(list.record(row).value("bm").toString(),
                  QString("g%1").arg(total - 1 - row, 4, 10, QChar('0')));
    EXPECT_EQ(list.data(list.index(total - 1, 0)).toString(), "g0000");

    // The bound value holding a quote must reach the query as it stands and match exactly one row.
    VORN_DATA->requeryGoods(ledgero::Sql("SELECT bm, mc FROM mc WHERE mc = :m", {{":m", "o'k"}}));
    ASSERT_EQ(list.rowCount(), 1);
    EXPECT_FALSE(list.canFetchMore());
    EXPECT_EQ(list.record(0).value("bm").toString(), "g0005");
    VORN_DATA->requeryGoods(ledgero::Sql("SELECT bm, mc FROM mc WHERE mc = 'sold'", {}));
    ASSERT_EQ(list.rowCount(), 1);
}
