// With the real message box, as the clerk meets it: once the box is closed the clerk is back in the
// field or grid cell whose text was refused, the text selected, whatever had the focus when the box
// came up.
#include "vorn/shell/messages.h"
#include "vorn/widgets/datagrid.h"

#include <QApplication>
#include <QMessageBox>
#include <QPushButton>
#include <QStandardItemModel>
#include <QTest>
#include <QTimer>
#include <QVBoxLayout>
#include <functional>
#include <gtest/gtest.h>

namespace {

// Closes the next message box with its button once it is up, and tells whether one came. The window
// under it is active again afterwards, as a desktop makes it once the box is gone.
struct BoxCloser {
    QWidget* under;
    bool seen = false;
    void arm() {
        QTimer::singleShot(0, [this] { closeWhenUp(50); });
    }
    void closeWhenUp(int tries) {
        if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
            seen = true;
            box->buttons().constFirst()->click();
            QTimer::singleShot(0, [this] { QApplication::setActiveWindow(under); });
        } else if (tries > 0) {
            QTimer::singleShot(10, [this, tries] { closeWhenUp(tries - 1); });
        }
    }
};

// Takes numbers only and refuses anything else with the real error dialog, as the staging grids do.
class NumbersOnly : public QStandardItemModel {
public:
    using QStandardItemModel::QStandardItemModel;
    bool setData(const QModelIndex& index, const QVariant& value, int role = Qt::EditRole) override {
        bool ok = true;
        if (role == Qt::EditRole && value.typeId() == QMetaType::QString)
            value.toString().toDouble(&ok);
        if (!ok) {
            vorn::ErrorDialog(QStringLiteral("'%1' 不是有效的浮点数值").arg(value.toString()));
            return false;
        }
        return QStandardItemModel::setData(index, value, role);
    }
};

::testing::AssertionResult holdsSelected(const QString& typed) {
    // The box's window goes and the window under it comes back on the platform's own time.
    QTest::qWaitFor(
        [&] {
            auto* edit = qobject_cast<QLineEdit*>(QApplication::focusWidget());
            return edit && edit->selectedText() == typed;
        },
        2000);
    auto* edit = qobject_cast<QLineEdit*>(QApplication::focusWidget());
    if (!edit)
        return ::testing::AssertionFailure() << "the focus is on no text field";
    if (edit->text() != typed || edit->selectedText() != typed)
        return ::testing::AssertionFailure() << "'" << edit->text().toStdString() << "' with '"
                                             << edit->selectedText().toStdString() << "' selected";
    return ::testing::AssertionSuccess();
}

} // namespace

TEST(RefusedEntryWithTheRealBox, TheClerkIsBackInTheFieldAfterTheBox) {
    QWidget window;
    auto* layout = new QVBoxLayout(&window);
    auto* filter = new QLineEdit(&window); // a box above, where the focus must not land
    auto* amount = new QLineEdit(&window);
    auto* save = new QPushButton(QStringLiteral("保存"), &window);
    for (QWidget* w :
         {static_cast<QWidget*>(filter), static_cast<QWidget*>(amount), static_cast<QWidget*>(save)})
        layout->addWidget(w);
    QObject::connect(save, &QPushButton::clicked, [&] {
        vorn::refuseEntry(QStringLiteral("'2.675' 超出可保存的精度：最多 2 位小数"), amount);
    });
    window.show();
    QApplication::setActiveWindow(&window);
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    amount->setFocus();
    QTest::keyClicks(amount, QStringLiteral("2.675"));
    BoxCloser closer{&window};
    closer.arm();
    QTest::mouseClick(save, Qt::LeftButton);
    EXPECT_TRUE(closer.seen);
    EXPECT_TRUE(holdsSelected(QStringLiteral("2.675")));
    EXPECT_EQ(QApplication::focusWidget(), amount);
    QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("2.68"));
    EXPECT_EQ(amount->text(), QStringLiteral("2.68")) << "what is typed next replaces the refused text";
}

TEST(RefusedEntryWithTheRealBox, TheClerkIsBackInTheGridCellAfterTheBox) {
    struct Case {
        const char* how;
        Qt::Key key;
    };
    for (const Case& c : {Case{"Tab", Qt::Key_Tab}, Case{"Return", Qt::Key_Return}}) {
        SCOPED_TRACE(c.how);
        QWidget window;
        auto* layout = new QVBoxLayout(&window);
        auto* filter = new QLineEdit(&window);
        auto* grid = new vorn::DataGrid(&window);
        layout->addWidget(filter);
        layout->addWidget(grid);
        NumbersOnly model(1, 3);
        for (int column = 0; column < 3; ++column)
            model.setItem(0, column, new QStandardItem(QString::number(column)));
        grid->setModel(&model);
        window.show();
        QApplication::setActiveWindow(&window);
        ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
        const QModelIndex price = model.index(0, 1);
        grid->setFocus();
        grid->setCurrentIndex(price);
        for (const char* key = "1.2x"; *key; ++key) // the first key opens the cell's editor
            QTest::keyClick(QApplication::focusWidget(), *key);
        BoxCloser closer{&window};
        closer.arm();
        QTest::keyClick(QApplication::focusWidget(), c.key);
        QTest::qWaitFor([&] { return closer.seen; }, 2000);
        EXPECT_TRUE(closer.seen);
        EXPECT_TRUE(holdsSelected(QStringLiteral("1.2x")));
        EXPECT_EQ(grid->currentIndex(), price);
        EXPECT_TRUE(grid->isAncestorOf(QApplication::focusWidget())) << "in the cell's editor";
        QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("1.25"));
        EXPECT_TRUE(grid->commitEditing());
        EXPECT_EQ(price.data().toString(), QStringLiteral("1.25"));
    }
}
