#pragma once
// Opening a window from the main menu the way a clerk does, for the tests that go through every
// window: in the MDI area, as a modal dialog, or on its own.
#include "ledgero/dbutil.h"
#include "ledgero/scratch.h"
#include "shell_fixture.h"
#include "vorn/shell/config.h"
#include "vorn/shell/data_module.h"
#include "vorn/shell/modal.h"

#include <QApplication>
#include <QDialog>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPointer>
#include <functional>
#include <gtest/gtest.h>
#include <utility>
#include <vector>

namespace vorntest {

// The administrator logged in, an empty scratch database and both number ranges assigned, so that
// every window opens as on a shop's first day.
inline void prepareEveryWindow(ShellFixture& f) {
    f.login("00");
    ledgero::run(vorn::VORN_DATA->AC_VORNFZ, ledgero::Sql("DROP TABLE CHUKU", {}));
    ledgero::scratch::createScratchDatabase(vorn::VORN_DATA->AC_VORNFZ);
    for (const auto& [key, value] : std::vector<std::pair<const char*, const char*>>{{"chuqsh", "0000000001"},
                                                                                     {"chujsh", "0000000100"},
                                                                                     {"chudq", "0000000001"},
                                                                                     {"ruqsh", "0000000001"},
                                                                                     {"rujsh", "0000000100"},
                                                                                     {"rudq", "0000000001"}})
        vorn::writeOption(f.folder(), key, value);
}

// Opens the window of menu item `item` and runs `check` on it while it is open, then closes every
// window again. Dialogs the check opens through the modal hook are rejected unseen.
inline void onMenuWindow(ShellFixture& f, const char* item, const std::function<void(QWidget&)>& check) {
    SCOPED_TRACE(item);
    bool ran = false;
    bool opened = false; // a dialog after the window is one the check opens
    vorn::ScopedModalHook modal([&](QDialog& dialog) {
        if (ran || opened)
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
    opened = true;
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

} // namespace vorntest
