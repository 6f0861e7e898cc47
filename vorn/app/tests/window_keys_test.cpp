// Every window of the program is workable by keyboard: Tab from its first field reaches every
// button and comes round again, Enter on a focused 保存 presses it, and the letter a caption shows
// presses its button with Alt.
#include "ledgero/dbutil.h"
#include "ledgero/scratch.h"
#include "shell_fixture.h"
#include "vorn/app/windows.h"
#include "vorn/shell/config.h"
#include "vorn/shell/data_module.h"
#include "vorn/shell/modal.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QApplication>
#include <QDialog>
#include <QKeySequence>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPointer>
#include <QSignalSpy>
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
        f.login("00");
        ledgero::run(vorn::VORN_DATA->AC_VORNFZ, ledgero::Sql("DROP TABLE CHUKU", {}));
        ledgero::scratch::createScratchDatabase(vorn::VORN_DATA->AC_VORNFZ);
        for (const auto& [key, value] :
             std::vector<std::pair<const char*, const char*>>{{"chuqsh", "0000000001"},
                                                              {"chujsh", "0000000100"},
                                                              {"chudq", "0000000001"},
                                                              {"ruqsh", "0000000001"},
                                                              {"rujsh", "0000000100"},
                                                              {"rudq", "0000000001"}})
            vorn::writeOption(f.folder(), key, value);
        vorn::registerWindows();
        f.main().show();
        QApplication::setActiveWindow(&f.main());
        EXPECT_TRUE(QTest::qWaitForWindowActive(&f.main()));
    }

    // Opens the window of `item` from the menu and runs `check` on it while it is open.
    void onWindow(const char* item, const std::function<void(QWidget&)>& check) {
        SCOPED_TRACE(item);
        bool ran = false;
        vorn::ScopedModalHook modal([&](QDialog& dialog) {
            if (ran)
                return int(QDialog::Rejected);
            ran = true;
            QWidget* before = QApplication::activeWindow();
            // A button the check presses may close the dialog, which then frees itself.
            QPointer<QDialog> alive(&dialog);
            dialog.show();
            QApplication::setActiveWindow(&dialog);
            check(dialog);
            // Closed, not just hidden: a modal window frees itself when it returns.
            if (alive && alive->isVisible())
                alive->done(QDialog::Rejected);
            QApplication::setActiveWindow(before);
            return int(QDialog::Rejected);
        });
        f.main().openMenuWindow(item);
        if (!ran) {
            QMdiSubWindow* sub = f.main().background()->activeSubWindow();
            QPointer<QWidget> window = sub ? sub->widget() : nullptr;
            for (QWidget* w : QApplication::topLevelWidgets())
                if (!window && w != &f.main() && w->isVisible() &&
                    (w->windowType() == Qt::Window || w->windowType() == Qt::Dialog))
                    window = w;
            ASSERT_TRUE(window && window != &f.main()) << "the menu item opens a window";
            if (!sub)
                QApplication::setActiveWindow(window);
            check(*window);
            if (window && !sub)
                window->close();
        }
        f.main().background()->closeAllSubWindows();
        for (int i = 0; i < 3; ++i) {
            QCoreApplication::processEvents();
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        }
        QApplication::setActiveWindow(&f.main());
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
        // Enter on the focused 保存 presses it.
        if (!save.isEmpty()) {
            ++saveButtons;
            onWindow(item, [&](QWidget& window) {
                auto* b = window.findChild<QAbstractButton*>(save);
                QSignalSpy clicked(b, &QAbstractButton::clicked);
                ASSERT_TRUE(tabTo(b));
                press(Qt::Key_Return);
                EXPECT_EQ(clicked.count(), 1) << "Enter on " << caption(b).toStdString();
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
