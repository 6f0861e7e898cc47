// Every window the menus and the tool bar open keeps what the clerk typed, chose and queried, and
// stays where the clerk moved it, through maximize, restore, minimize and restore, and a turn to
// another window and back: placing the window and emptying its fields belong to its opening alone.
#include "menu_window.h"
#include "shell_fixture.h"
#include "vorn/accounts/tests/accounts_fixture.h"
#include "vorn/app/windows.h"
#include "vorn/pickers/tests/code_choice.h"
#include "vorn/shell/menu_table.h"
#include "vorn/shell/modal.h"
#include "vorn/shell/window_registry.h"
#include "vorn/widgets/buttonedit.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QAbstractSpinBox>
#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPushButton>
#include <QTest>
#include <functional>
#include <gtest/gtest.h>
#include <map>

using namespace vorn;
using vorntest::child;
using vorntest::ShellFixture;

namespace {

void settle() {
    for (int i = 0; i < 3; ++i)
        QCoreApplication::processEvents();
}

bool insideItemView(const QWidget* w) {
    for (const QWidget* p = w->parentWidget(); p; p = p->parentWidget())
        if (qobject_cast<const QAbstractItemView*>(p))
            return true;
    return false;
}

// What the clerk sees of every control of the window, by the control's place among its siblings.
std::map<QString, QString> visibleState(QWidget& window) {
    std::map<QString, QString> state;
    const std::function<void(QWidget*, const QString&)> walk = [&](QWidget* parent, const QString& path) {
        int n = 0;
        for (QObject* o : parent->children()) {
            auto* w = qobject_cast<QWidget*>(o);
            if (!w || w->isWindow() || !w->isVisibleTo(&window))
                continue;
            const QString at = path + "/" + w->metaObject()->className() + "#" + QString::number(n++) + ":" +
                               w->objectName();
            if (auto* e = qobject_cast<QLineEdit*>(w))
                state[at] = e->text();
            else if (auto* c = qobject_cast<QComboBox*>(w))
                state[at] =
                    QString("%1 %2 of %3").arg(c->currentIndex()).arg(c->currentText()).arg(c->count());
            else if (auto* s = qobject_cast<QAbstractSpinBox*>(w))
                state[at] = s->text();
            else if (auto* b = qobject_cast<QAbstractButton*>(w); b && b->isCheckable())
                state[at] = b->isChecked() ? "checked" : "unchecked";
            else if (auto* l = qobject_cast<QLabel*>(w))
                state[at] = l->text();
            else if (auto* v = qobject_cast<QAbstractItemView*>(w);
                     v && v->model() && !qobject_cast<QHeaderView*>(w)) {
                // The empty row a grid offers for entry while it has the focus holds nothing of the clerk's.
                const QAbstractItemModel* m = v->model();
                QStringList rows;
                for (int r = 0; r < m->rowCount(); ++r) {
                    QStringList cells;
                    for (int c = 0; c < m->columnCount(); ++c)
                        cells << m->index(r, c).data().toString();
                    if (!cells.join(QString()).isEmpty())
                        rows << cells.join('|');
                }
                state[at] = QString("%1 rows: ").arg(rows.size()) + rows.join(" / ");
            }
            if (!qobject_cast<QAbstractItemView*>(w) && !qobject_cast<QAbstractSpinBox*>(w) &&
                !qobject_cast<QComboBox*>(w))
                walk(w, at);
        }
    };
    walk(&window, QString());
    return state;
}

::testing::AssertionResult sameState(const std::map<QString, QString>& before,
                                     const std::map<QString, QString>& after) {
    QStringList changed;
    for (const auto& [at, shown] : before) {
        const auto now = after.find(at);
        if (now == after.end())
            changed << at + ": \"" + shown + "\" is gone";
        else if (now->second != shown)
            changed << at + ": \"" + shown + "\" became \"" + now->second + "\"";
    }
    for (const auto& [at, shown] : after)
        if (!before.count(at))
            changed << at + ": \"" + shown + "\" appeared";
    if (changed.isEmpty())
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << changed.join('\n').toStdString();
}

// The first field a clerk types into: an empty plain edit of the window's own, not a grid's editor,
// a spin box's or a combo box's.
QLineEdit* emptyField(QWidget& window) {
    for (QLineEdit* e : window.findChildren<QLineEdit*>())
        if (e->isVisibleTo(&window) && e->isEnabled() && !e->isReadOnly() && e->text().isEmpty() &&
            !e->validator() && e->inputMask().isEmpty() &&
            !qobject_cast<QAbstractSpinBox*>(e->parentWidget()) &&
            !qobject_cast<QComboBox*>(e->parentWidget()) && !insideItemView(e))
            return e;
    return nullptr;
}

// Types `text` into `field` over what it holds, and leaves it by Tab.
void typeInto(QLineEdit* field, const QString& text) {
    field->setFocus(Qt::TabFocusReason);
    field->selectAll();
    QTest::keyClicks(field, text);
    QTest::keyClick(field, Qt::Key_Tab);
    settle();
}

void click(QWidget& window, const char* button) {
    QTest::mouseClick(child<QAbstractButton>(window, button), Qt::LeftButton);
    settle();
}

// Takes the partner `code` through the edit's chooser.
void choosePartner(QWidget& window, const char* edit, const QString& code) {
    const ScopedModalHook picks = pickertest::pickerChooses(code);
    child<ButtonEdit>(window, edit)->button()->trigger();
    settle();
}

// What the clerk does in a window beyond typing into its first empty field: the partner and amount of
// an entry, the query or computation of a query window, the name of a code table.
const std::map<std::string, std::function<void(QWidget&)>>& clerkWork() {
    static const std::map<std::string, std::function<void(QWidget&)>> work = {
        {"sjlr_shoukuan",
         [](QWidget& w) {
             choosePartner(w, "edchukudanwei", "C001");
             typeInto(child<QLineEdit>(w, "eDjine"), "50");
         }},
        {"N4",
         [](QWidget& w) {
             choosePartner(w, "edrukudanwei", "S01");
             typeInto(child<QLineEdit>(w, "eDjine"), "50");
         }},
        {"NYSKCX",
         [](QWidget& w) {
             click(w, "SEQ");
             click(w, "Button1");
         }},
        {"N20",
         [](QWidget& w) {
             click(w, "SEQ");
             click(w, "Button1");
         }},
        {"N5", [](QWidget& w) { typeInto(child<QLineEdit>(w, "edmc"), "Shelf A"); }},
        {"nmcfl", [](QWidget& w) { typeInto(child<QLineEdit>(w, "Edit1"), "Screws"); }},
        {"N27", [](QWidget& w) { typeInto(child<QLineEdit>(w, "edmc"), "Eastern Works"); }},
        {"N51", [](QWidget& w) { click(w, "Button3"); }},
        {"NLRFX", [](QWidget& w) { click(w, "Button3"); }},
        {"N2", [](QWidget& w) { click(w, "Button3"); }},
        {"NSJCX_YUE", [](QWidget& w) { click(w, "Button3"); }},
    };
    return work;
}

// Every menu item that opens a window; the tool bar's buttons run some of these same items.
std::vector<const MenuEntry*> windowItems() {
    std::vector<const MenuEntry*> items;
    for (const MenuEntry& e : mainMenuEntries())
        if (e.openBy != OpenBy::None && hasWindow(e.name))
            items.push_back(&e);
    return items;
}

// Works in `window` as the clerk would, moves it a little, then maximizes and restores it, minimizes and
// restores it, turns to another window and comes back by `comeBack`: what it shows and its place stay.
void keepsThroughFrameChanges(ShellFixture& f, const char* item, QWidget& window,
                              const std::function<void()>& comeBack) {
    auto* sub = qobject_cast<QMdiSubWindow*>(window.parentWidget());
    QWidget& frame = sub ? static_cast<QWidget&>(*sub) : window;
    // The named work where the window has some, else the first empty field typed into.
    if (const auto work = clerkWork().find(item); work != clerkWork().end())
        work->second(window);
    else if (QLineEdit* field = emptyField(window))
        typeInto(field, "7");
    frame.move(frame.pos() + QPoint(9, 13));
    settle();
    const std::map<QString, QString> before = visibleState(window);
    const QPoint place = frame.pos();

    for (const auto& [away, what] : {std::pair{&QWidget::showMaximized, "after maximize and restore"},
                                     std::pair{&QWidget::showMinimized, "after minimize and restore"}}) {
        (frame.*away)();
        settle();
        frame.showNormal();
        settle();
        EXPECT_TRUE(sameState(before, visibleState(window))) << what;
        EXPECT_EQ(frame.pos(), place) << what;
    }

    f.main().openMenuWindow(std::string(item) == "N12" ? "MPLKC" : "N12");
    settle();
    comeBack();
    settle();
    EXPECT_TRUE(sameState(before, visibleState(window))) << "after another window and back";
    EXPECT_EQ(frame.pos(), place) << "after another window and back";
}

} // namespace

class WindowOpening : public ::testing::TestWithParam<std::string> {
protected:
    WindowOpening() : f(GetParam()) {
        accountstest::addCustomerBook(f.db());
        accountstest::addSupplierBook(f.db());
        vorntest::prepareEveryWindow(f);
        registerWindows();
        f.main().resize(1366, 768);
        f.main().show();
        QApplication::setActiveWindow(&f.main());
        EXPECT_TRUE(QTest::qWaitForWindowActive(&f.main()));
    }

    ShellFixture f;
};
VORN_ENGINE_SUITE(WindowOpening);

TEST_P(WindowOpening, WindowsKeepWhatTheClerkDidThroughMaximizeRestoreAndAnotherWindow) {
    const std::vector<const MenuEntry*> items = windowItems();
    ASSERT_GE(items.size(), 40u);
    for (const MenuEntry* e : items) {
        vorntest::onMenuWindow(f, e->name, [&](QWidget& window) {
            // Back by the menu item where the main window brings an open window forward, else by
            // activating it.
            const bool byMenu =
                qobject_cast<QMdiSubWindow*>(window.parentWidget()) || e->kind == WindowKind::Plain;
            keepsThroughFrameChanges(f, e->name, window, [&] {
                if (byMenu)
                    f.main().openMenuWindow(e->name);
                else
                    QApplication::setActiveWindow(&window);
            });
        });
    }

    // The tool bar's own window: the login of 重新登录, with the password typed.
    bool shown = false;
    {
        ScopedModalHook login([&](QDialog& dialog) {
            shown = true;
            dialog.show();
            QApplication::setActiveWindow(&dialog);
            keepsThroughFrameChanges(f, "ToolButton12", dialog,
                                     [&] { QApplication::setActiveWindow(&dialog); });
            dialog.hide();
            return int(QDialog::Accepted);
        });
        f.main().findChild<QAction*>("ToolButton12")->trigger();
    }
    EXPECT_TRUE(shown);
    f.main().background()->closeAllSubWindows();
    settle();
}
