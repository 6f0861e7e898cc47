// Every window of the program is workable by keyboard: Tab from its first field reaches every
// button and comes round again, Space on a focused 保存 presses it (Enter too, outside the windows
// where Enter moves on), and the letter a caption shows presses its button with Alt.
#include "ledgero/dbutil.h"
#include "ledgero/scratch.h"
#include "menu_window.h"
#include "shell_fixture.h"
#include "vorn/app/windows.h"
#include "vorn/masterdata/stocktake_buffer.h"
#include "vorn/masterdata/stocktake_entry.h"
#include "vorn/pickers/code_picker.h"
#include "vorn/pickers/goods_picker.h"
#include "vorn/shell/config.h"
#include "vorn/shell/data_module.h"
#include "vorn/shell/formkeys.h"
#include "vorn/shell/modal.h"
#include "vorn/stock/inbound_document.h"
#include "vorn/stock/outbound_document.h"
#include "vorn/stock/payment_dialog.h"
#include "vorn/stock/staging_grid.h"
#include "vorn/stock/tests/buy_test_support.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QApplication>
#include <QDialog>
#include <QKeySequence>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPointer>
#include <QSignalSpy>
#include <QSqlTableModel>
#include <QTest>
#include <functional>
#include <gtest/gtest.h>
#include <set>

using vorntest::press;
using vorntest::ShellFixture;

namespace {

// The windows as the menu opens them: in the MDI area, as a modal dialog, or on their own.
const char* const kMenuItems[] = {
    // entry windows
    "sjlr_chuku", "sjlr_ruku", "sjlr_shoukuan", "N4", "NQCYSK", "N8", "NSKXG", "N28", "N27", "N5", "nmcfl",
    "sjcsh_mc", "N29", "N18", "N52", "N2", "N46", "N49", "NXX", "PASS", "N24", "N56", "NIMGSELECT", "AAAAAA1",
    "N6", "N33",
    // queries
    "N11", "N12", "N47", "N51", "NYSKCX", "N20", "nyfkcx", "N16", "NLRFX", "N37", "jbsjcx_danjia", "MPLKC",
    "NCKPR", "N_SJCX_RUKU", "NSJCX_YUE", "N53"};

// The windows where Enter moves to the next control and never presses a button.
const std::set<std::string> kEnterMovesOn = {"sjcsh_mc",    "sjlr_chuku", "sjlr_ruku", "N52",
                                             "N_SJCX_RUKU", "nyfkcx",     "N47"};

bool inside(const QWidget* w, const QWidget& window) {
    return w && (w == &window || window.isAncestorOf(w));
}

// The buttons a clerk works with; a grid's corner button is part of the grid.
std::vector<QAbstractButton*> buttonsOf(QWidget& window) {
    std::vector<QAbstractButton*> out;
    // A line edit's own icons (the date field's calendar arrow, opened by F4) are no stops of Tab.
    for (QAbstractButton* b : window.findChildren<QAbstractButton*>())
        if (b->isVisibleTo(&window) && b->isEnabled() && !b->isCheckable() &&
            !qobject_cast<QAbstractItemView*>(b->parentWidget()) && !b->inherits("QLineEditIconButton"))
            out.push_back(b);
    return out;
}

QString caption(const QAbstractButton* b) {
    return b->text().remove('&').remove(' ');
}

// Tab until `target` has the focus; false when it never does.
bool tabTo(QWidget* target) {
    for (int i = 0; i < 400 && QApplication::focusWidget() != target; ++i)
        press(Qt::Key_Tab);
    return QApplication::focusWidget() == target;
}

bool clickedSoon(QSignalSpy& spy) {
    // Alt+letter shows the button pressed for a moment before it clicks.
    for (int i = 0; i < 100 && spy.count() == 0; ++i)
        QTest::qWait(10);
    return spy.count() == 1;
}

} // namespace

class WindowKeys : public ::testing::TestWithParam<std::string> {
protected:
    WindowKeys() : f(GetParam()) {
        vorntest::prepareEveryWindow(f);
        vorn::registerWindows();
        f.main().show();
        QApplication::setActiveWindow(&f.main());
        EXPECT_TRUE(QTest::qWaitForWindowActive(&f.main()));
    }

    // Opens the window of `item` from the menu and runs `check` on it while it is open.
    void onWindow(const char* item, const std::function<void(QWidget&)>& check) {
        vorntest::onMenuWindow(f, item, check);
    }

    ShellFixture f;
};
VORN_ENGINE_SUITE(WindowKeys);

TEST_P(WindowKeys, EveryWindowIsWorkedByKeyboard) {
    int saveButtons = 0;
    int letterButtons = 0;
    for (const char* item : kMenuItems) {
        QString save;
        QStringList lettered;
        // Tab from the first field reaches every button and comes round to the first field.
        onWindow(item, [&](QWidget& window) {
            QWidget* const first = QApplication::focusWidget();
            ASSERT_TRUE(inside(first, window)) << "the window opens with the focus in it";
            std::set<QWidget*> visited{first};
            for (int i = 0; i < 400; ++i) {
                press(Qt::Key_Tab);
                QWidget* now = QApplication::focusWidget();
                ASSERT_TRUE(inside(now, window)) << "Tab stays in the window";
                if (now == first && visited.size() > 1)
                    break;
                visited.insert(now);
            }
            EXPECT_EQ(QApplication::focusWidget(), first) << "Tab comes round to the first field";
            for (QAbstractButton* b : buttonsOf(window)) {
                EXPECT_TRUE(visited.count(b)) << "Tab misses " << caption(b).toStdString();
                if (save.isEmpty() && caption(b).startsWith(QString::fromUtf8("保存")))
                    save = b->objectName();
                if (!QKeySequence::mnemonic(b->text()).isEmpty())
                    lettered << b->objectName();
            }
        });
        // Space on the focused 保存 presses it, and so does Enter where Enter does not move on.
        if (!save.isEmpty()) {
            ++saveButtons;
            const bool entersMoveOn = kEnterMovesOn.count(item) > 0;
            onWindow(item, [&](QWidget& window) {
                auto* b = window.findChild<QAbstractButton*>(save);
                QSignalSpy clicked(b, &QAbstractButton::clicked);
                ASSERT_TRUE(tabTo(b));
                press(entersMoveOn ? Qt::Key_Space : Qt::Key_Return);
                EXPECT_EQ(clicked.count(), 1)
                    << (entersMoveOn ? "Space on " : "Enter on ") << caption(b).toStdString();
            });
        }
        // Alt and the letter a caption shows press that button, each in a window of its own: 返回
        // closes it, 取消 empties it.
        for (const QString& name : lettered) {
            ++letterButtons;
            onWindow(item, [&](QWidget& window) {
                auto* b = window.findChild<QAbstractButton*>(name);
                QSignalSpy clicked(b, &QAbstractButton::clicked);
                const QKeyCombination letter = QKeySequence::mnemonic(b->text())[0];
                press(letter.key(), letter.keyboardModifiers());
                EXPECT_TRUE(clickedSoon(clicked)) << caption(b).toStdString();
            });
        }
    }
    EXPECT_GE(saveButtons, 10);
    EXPECT_GE(letterButtons, 10) << "the documents, the goods form and the stocktake show their letters";
}

namespace {

QString nameOf(const QWidget* w) {
    return w ? QString("%1 %2").arg(w->metaObject()->className(), w->objectName()) : QString("nothing");
}

// Walks `window` with Enter from the control that has the focus round its controls: Enter wherever it
// moves on, Tab past the grids and key fields whose Enter has a meaning of its own. Returns the
// controls Enter was pressed on.
std::set<QWidget*> walkWithEnter(QWidget& window) {
    auto* keys = window.findChild<vorn::EnterAsTab*>(QString(), Qt::FindDirectChildrenOnly);
    EXPECT_NE(keys, nullptr) << "the window moves on with Enter";
    if (!keys)
        return {};
    // A grid with its cell editors is one stop of the walk.
    const auto stop = [](QWidget* w) {
        for (QWidget* p = w; p; p = p->parentWidget())
            if (qobject_cast<QAbstractItemView*>(p))
                return p;
        return w;
    };
    QWidget* const first = stop(QApplication::focusWidget());
    EXPECT_TRUE(inside(first, window)) << "the window opens with the focus in it";
    std::set<QWidget*> entered;
    bool left = false;
    for (int i = 0; i < 300; ++i) {
        QWidget* const now = QApplication::focusWidget();
        if (!inside(now, window)) {
            ADD_FAILURE() << "the walk left the window from " << nameOf(now).toStdString();
            break;
        }
        if (keys->movesOnFrom(now)) {
            entered.insert(now);
            press(Qt::Key_Return);
            EXPECT_NE(QApplication::focusWidget(), now)
                << "Enter moves on from " << nameOf(now).toStdString();
        } else {
            press(Qt::Key_Tab);
        }
        left = left || stop(QApplication::focusWidget()) != first;
        if (left && stop(QApplication::focusWidget()) == first)
            return entered;
    }
    ADD_FAILURE() << "Enter does not come round to " << nameOf(first).toStdString();
    return entered;
}

// Enter was pressed on every button of the window that is a stop of its own (a button edit's button
// is reached by Tab from its edit, and Enter passes it by).
void expectPassed(QWidget& window, const std::set<QWidget*>& entered) {
    for (QAbstractButton* b : buttonsOf(window))
        if (b->focusPolicy() & Qt::TabFocus)
            EXPECT_TRUE(entered.count(b)) << "the walk passes " << caption(b).toStdString();
}

// What a walk must leave as it was: the staged lines and every posted row.
QList<int> rowCounts(vorntest::TestDb& db) {
    QList<int> counts;
    for (const char* table : {"chuku", "ruku", "kucunmx", "shoukuan", "fukuan", "pdyue", "mc", "kucun"})
        counts << db.scalar(QString("SELECT count(*) FROM ") + table).toInt();
    for (const char* staging : {"CHUKU", "RUKU", "YUE"})
        counts << selltest::stagedCount(vorn::VORN_DATA->AC_VORNFZ, staging);
    return counts;
}

} // namespace

// In the windows where Enter moves on, a clerk walking the form with Enter, lines staged, passes
// over 打印, 取消, 删除 and 保存 and comes round to where he started: nothing is printed, emptied,
// deleted or saved, and no dialog opens.
TEST_P(WindowKeys, EnterWalksRoundTheEnterAsTabWindowsWithoutPressingAButton) {
    selltest::addSample(f.db());
    buytest::addSupplier(f.db());
    vorn::writeOption(f.folder(), "chukudanwei", "C001");
    vorn::writeOption(f.folder(), "rukudanwei", "S01");
    QSqlDatabase& scratch = vorn::VORN_DATA->AC_VORNFZ;
    struct Case {
        const char* item;
        std::function<void(QWidget&)> stage; // lines staged in the open window
    };
    const Case cases[] = {
        {"sjlr_chuku",
         [&](QWidget& w) {
             selltest::stage(scratch, {1, 2});
             dynamic_cast<vorn::stock::TFormchukuS&>(w).TCHUKUTEMP->select();
         }},
        {"sjlr_ruku",
         [&](QWidget& w) {
             buytest::stageIn(scratch, {3});
             dynamic_cast<vorn::stock::TForm3&>(w).lines().reload();
         }},
        {"N52",
         [&](QWidget& w) {
             ledgero::run(scratch, ledgero::Sql(u("INSERT INTO YUE (名称码, 名称, 数量, 单价, 金额) "
                                                  "VALUES ('000001', 'A', 2, 1, 2)"),
                                                {}));
             dynamic_cast<vorn::masterdata::Tformyue&>(w).buffer()->reload();
         }},
        {"sjcsh_mc", {}},
        {"N_SJCX_RUKU", {}},
        {"nyfkcx", {}},
        {"N47", {}},
    };
    for (const Case& c : cases) {
        onWindow(c.item, [&](QWidget& window) {
            if (c.stage)
                c.stage(window);
            const QList<int> before = rowCounts(f.db());
            QStringList opened;
            vorn::ScopedModalHook dialogs([&](QDialog& d) {
                opened << d.metaObject()->className();
                return int(QDialog::Rejected);
            });
            f.messages().clear();
            std::set<QWidget*> entered = walkWithEnter(window);
            expectPassed(window, entered);
            EXPECT_EQ(opened, QStringList()) << "no dialog opens";
            EXPECT_EQ(f.messages().texts(), QStringList());
            EXPECT_EQ(rowCounts(f.db()), before) << "nothing saved, emptied or deleted";
            EXPECT_TRUE(window.isVisible());
        });
    }

    // The dialogs of those windows: the payment, the goods picker and the code-table picker.
    vorn::stock::Tform_sk payment;
    payment.AmountDue = 12;
    vorn::Tformxz partners;
    partners.openTable("chukudanwei");
    for (QDialog* dialog : std::initializer_list<QDialog*>{&payment, &vorn::goodsPicker(), &partners}) {
        SCOPED_TRACE(dialog->metaObject()->className());
        QSignalSpy finished(dialog, &QDialog::finished);
        dialog->show();
        QApplication::setActiveWindow(dialog);
        ASSERT_TRUE(QTest::qWaitForWindowActive(dialog));
        std::set<QWidget*> entered = walkWithEnter(*dialog);
        expectPassed(*dialog, entered);
        EXPECT_EQ(finished.count(), 0) << "neither confirmed nor cancelled";
        EXPECT_TRUE(dialog->isVisible());
        dialog->hide();
    }
}
