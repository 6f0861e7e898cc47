/*
 * Builds what the shell's windows expect around them in a test, and the helpers that drive and
 * check them through the keyboard focus. The ShellFixture constructor first lays out the scratch
 * database and its clean copy in the temporary folder, then builds the data module and the main
 * window in that order and publishes both through the globals vorn::VORN_DATA and vorn::fform1.
 * The destructor takes them down in the reverse order. The free helpers send keys to whatever
 * holds the focus, check that the focus came back to a refused field or grid editor with its text
 * selected, and wrap a modal hook so the opening window is active again afterwards.
 */
#include "shell_fixture.h"

#include "ledgero/dbutil.h"
#include "vorn/shell/login.h"
#include "vorn/shell/modal.h"
#include "vorn/widgets/datagrid.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTest>
#include <gtest/gtest.h>

namespace vorntest {

void makeScratchFiles(const QString& folder) {
    QDir().mkpath(folder + "data");
    QDir().mkpath(folder + "backup");
    const QString clean = folder + "backup/vornfz.db";
    {
        QSqlDatabase db = ledgero::connectSqlite("scratch_maker", clean, ledgero::SqliteJournal::Rollback);
        QSqlQuery(db).exec("CREATE TABLE CHUKU (bm TEXT)");
        db.close();
    }
    QSqlDatabase::removeDatabase("scratch_maker");
    // The working scratch file starts as a byte copy of the clean one, which the exit tests later
    // compare it against.
    QFile::copy(clean, folder + "data/vornfz.db");
}

ShellFixture::ShellFixture(const std::string& engine)
    : db_(std::make_unique<TestDb>(engine)), messages_(std::make_unique<vorn::MessageRecorder>(true)) {
    // The scratch files are made before the data module is built on the same folder.
    makeScratchFiles(folder());
    data_ = std::make_unique<vorn::TVORN_DATA>(folder(), db_->db());
    // The global is set before the connections open and before the main window is built.
    vorn::VORN_DATA = data_.get();
    if (!data_->openConnections())
        throw std::runtime_error("fixture connections did not open");
    data_->openGoodsList();
    main_ = std::make_unique<vorn::Tfform1>(folder());
    vorn::fform1 = main_.get();
}

ShellFixture::~ShellFixture() {
    // Resetting main_ before data_ takes them down in the reverse of their creation.
    main_.reset();
    data_.reset();
    // If the connection was left closed, it is reopened before db_ is destroyed with the remaining
    // members.
    if (!db_->db().isOpen())
        db_->db().open();
}

void ShellFixture::login(const QString& code) {
    main_->setCZYBM(code);
}

void ShellFixture::relogin(const QString& code, const QString& password) {
    QAction* button = main_->findChild<QAction*>("ToolButton12");
    ASSERT_NE(button, nullptr);
    // While the hook is installed, the password dialog shown by the tool button is answered here:
    // the operator is chosen by its stored code, the password typed, Return pressed, and the
    // dialog's own result handed back.
    vorn::ScopedModalHook answer([&](QDialog& d) {
        auto& dialog = dynamic_cast<vorn::TPASSWORD&>(d);
        dialog.DBLookupComboBox1->setCurrentIndex(dialog.DBLookupComboBox1->findData(code));
        QTest::keyClicks(dialog.Edit2, password);
        QTest::keyClick(dialog.Edit2, Qt::Key_Return);
        return dialog.result();
    });
    button->trigger();
    // A failed ASSERT here leaves only relogin, so the caller's test goes on unless it checks
    // HasFatalFailure.
    ASSERT_EQ(main_->CZYBM, code) << "the login was refused";
}

void ShellFixture::grant(const QString& code, const QStringList& items) {
    for (const QString& item : items)
        db_->exec("INSERT INTO czyqx (czybm, menuname) VALUES (:c, :m)", {{":c", code}, {":m", item}});
}

QByteArray ShellFixture::fileBytes(const QString& relative) const {
    QFile f(folder() + relative);
    f.open(QIODevice::ReadOnly);
    return f.readAll();
}

void press(Qt::Key key, Qt::KeyboardModifiers modifiers) {
    QWidget* focused = QApplication::focusWidget();
    ASSERT_NE(focused, nullptr) << "nothing has the keyboard focus";
    QTest::keyClick(focused, key, modifiers);
    // Work posted by the key is handled before the test looks at the result.
    QCoreApplication::processEvents();
}

namespace {

::testing::AssertionResult holdsSelected(const QWidget* focused, const QString& typed) {
    const auto* edit = qobject_cast<const QLineEdit*>(focused);
    if (!edit)
        return ::testing::AssertionFailure() << "the focus is on no text field";
    if (edit->text() != typed)
        return ::testing::AssertionFailure()
               << "it holds '" << edit->text().toStdString() << "', not '" << typed.toStdString() << "'";
    if (edit->selectedText() != typed)
        return ::testing::AssertionFailure() << "'" << edit->selectedText().toStdString() << "' is selected";
    return ::testing::AssertionSuccess();
}

QString nameOf(const QWidget* w) {
    return w ? QString::fromLatin1(w->metaObject()->className()) + " " + w->objectName() : QString("nothing");
}

} // namespace

::testing::AssertionResult backInRefused(const QWidget* field, const QString& typed) {
    // Events posted by the refusal, such as a deferred refocus, are handled before the focus is
    // read.
    QCoreApplication::processEvents();
    const QWidget* focused = QApplication::focusWidget();
    if (focused != field)
        return ::testing::AssertionFailure() << "the focus is on " << nameOf(focused).toStdString()
                                             << ", not on " << nameOf(field).toStdString();
    return holdsSelected(focused, typed);
}

::testing::AssertionResult backInRefusedCell(const QTableView& grid, const QModelIndex& cell,
                                             const QString& typed) {
    QCoreApplication::processEvents();
    if (grid.currentIndex() != cell)
        return ::testing::AssertionFailure()
               << "the current cell is " << grid.currentIndex().row() << "," << grid.currentIndex().column()
               << ", not " << cell.row() << "," << cell.column();
    const QWidget* focused = QApplication::focusWidget();
    // The grid itself having the focus does not count; it has to be an editor placed inside it.
    if (!focused || focused == &grid || !grid.isAncestorOf(focused))
        return ::testing::AssertionFailure()
               << "no editor of the grid has the focus: " << nameOf(focused).toStdString();
    return holdsSelected(focused, typed);
}

vorn::ModalHook reactivating(vorn::ModalHook inner) {
    return [inner](QDialog& dialog) {
        // The active window is taken before inner runs, since inner may show the dialog and make
        // it active. Hiding and then handling events lets the hide finish before the earlier
        // window is made active again.
        QWidget* before = QApplication::activeWindow();
        const int result = inner(dialog);
        dialog.hide();
        QCoreApplication::processEvents();
        QApplication::setActiveWindow(before);
        return result;
    };
}

QString shownText(const QTableView& grid, int row, int column) {
    const QModelIndex at = grid.model()->index(row, column);
    const auto* delegate = qobject_cast<const vorn::GridDelegate*>(grid.itemDelegateForIndex(at));
    // Without a GridDelegate on the cell, the model's display data stands for what is shown.
    return delegate ? delegate->cellText(at) : at.data().toString();
}

void type(const char* text) {
    for (const char* c = text; *c; ++c) {
        // The focus is looked up again for each character because a key can open an editor that
        // takes it, as the first key typed into a grid cell does.
        QWidget* focused = QApplication::focusWidget();
        ASSERT_NE(focused, nullptr) << "nothing has the keyboard focus";
        QTest::keyClick(focused, *c);
    }
}

} // namespace vorntest
