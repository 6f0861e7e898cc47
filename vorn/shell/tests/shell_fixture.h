#pragma once
// A program folder with a business database on the test's engine, the scratch database and its clean
// copy, the data module and the main window: what the shell's windows expect around them.
#include "testdb.h"
#include "vorn/shell/data_module.h"
#include "vorn/shell/main_window.h"
#include "vorn/shell/messages.h"
#include "vorn/shell/modal.h"

#include <QTableView>
#include <QTemporaryDir>
#include <QWidget>
#include <gtest/gtest.h>
#include <memory>
#include <stdexcept>
#include <string>

namespace vorntest {

class ShellFixture {
public:
    explicit ShellFixture(const std::string& engine);
    ~ShellFixture();

    QString folder() const { return dir_.path() + "/"; }
    TestDb& db() { return *db_; }
    vorn::Tfform1& main() { return *main_; }
    vorn::MessageRecorder& messages() { return *messages_; }
    // Logs the operator in without the dialog, as a good password does.
    void login(const QString& code);
    // Logs in again the way a clerk does: "重新登录" on the tool bar, the operator chosen in the login
    // dialog and the password typed into it. Open windows stay open.
    void relogin(const QString& code, const QString& password);
    // Grants operator `code` the main-menu items `items`, as the rights window stores them.
    void grant(const QString& code, const QStringList& items);
    QByteArray fileBytes(const QString& relative) const;

private:
    QTemporaryDir dir_;
    std::unique_ptr<TestDb> db_;
    std::unique_ptr<vorn::MessageRecorder> messages_;
    std::unique_ptr<vorn::TVORN_DATA> data_;
    std::unique_ptr<vorn::Tfform1> main_;
};

// A control of the window by its name; the test stops when the window has none.
template <class T> T* child(QWidget& window, const char* name) {
    T* c = window.findChild<T*>(name);
    if (!c)
        throw std::runtime_error(std::string("no control ") + name);
    return c;
}

// Keys go to whatever holds the focus, as the clerk's keyboard does: a lost focus fails the test.
void press(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier);
void type(const char* text);

// The clerk is back where a typed text was refused, once the events under way are handled: `field` has
// the focus and holds `typed`, all of it selected, so the next keys replace it.
::testing::AssertionResult backInRefused(const QWidget* field, const QString& typed);
// The same for a grid: `cell` is current and its editor, open again, has the focus holding `typed`.
::testing::AssertionResult backInRefusedCell(const QTableView& grid, const QModelIndex& cell,
                                             const QString& typed);

// A dialog answered by `inner`; afterwards the window that opened it is active again, as on a desktop
// once the dialog is gone.
vorn::ModalHook reactivating(vorn::ModalHook inner);

// The text a grid's cell shows, as its delegate draws it.
QString shownText(const QTableView& grid, int row, int column);

// Makes data/vornfz.db and backup/vornfz.db in `folder` (the clean copy holds one marker table).
void makeScratchFiles(const QString& folder);

} // namespace vorntest
