#pragma once
// The ways a clerk takes one supplier in a narrowing supplier box (vorn/pickers/supplier_box.h) and
// leaves the box: keys go to whatever holds the focus, clicks to the list on show.
#include "shell_fixture.h"

#include <QAbstractItemView>
#include <QAbstractProxyModel>
#include <QApplication>
#include <QComboBox>
#include <QCompleter>
#include <QTest>
#include <gtest/gtest.h>
#include <vector>

namespace pickertest {

enum class SupplierList { Box, Narrowed };
enum class Taken { Keys, Click };
enum class Left { Tab, Enter };

struct SupplierChoice {
    const char* what;
    SupplierList list; // the box's own drop-down (F4), or the list that narrows while typing
    Taken taken;
    Left left;
};

inline std::vector<SupplierChoice> supplierChoices() {
    return {{"F4, arrows, Enter; Tab", SupplierList::Box, Taken::Keys, Left::Tab},
            {"F4, arrows, Enter; Enter", SupplierList::Box, Taken::Keys, Left::Enter},
            {"F4, click; Tab", SupplierList::Box, Taken::Click, Left::Tab},
            {"F4, click; Enter", SupplierList::Box, Taken::Click, Left::Enter},
            {"typed, arrows, Enter; Tab", SupplierList::Narrowed, Taken::Keys, Left::Tab},
            {"typed, arrows, Enter; Enter", SupplierList::Narrowed, Taken::Keys, Left::Enter},
            {"typed, click; Tab", SupplierList::Narrowed, Taken::Click, Left::Tab},
            {"typed, click; Enter", SupplierList::Narrowed, Taken::Click, Left::Enter}};
}

// A key as the keyboard sends it: to an open drop-down, which holds the keyboard while it shows, else
// to whatever has the focus.
inline void key(Qt::Key k) {
    if (QWidget* popup = QApplication::activePopupWidget()) {
        QTest::keyClick(popup->focusWidget() ? popup->focusWidget() : popup, k);
        QCoreApplication::processEvents();
    } else {
        vorntest::press(k);
    }
}

// The supplier code of the row a list view stands on, or of `row`.
inline QString codeIn(QAbstractItemView* view, QComboBox* box, const QModelIndex& row) {
    if (view == box->view())
        return box->itemData(row.row()).toString();
    const auto* proxy = qobject_cast<QAbstractProxyModel*>(view->model());
    const QModelIndex source = proxy ? proxy->mapToSource(row) : row;
    return source.siblingAtColumn(1).data().toString();
}

// With the focus in `box`: opens a list (the narrowed one by typing `typed`), takes the row of `code`
// there, then leaves the box.
inline void chooseSupplier(QComboBox* box, const QString& code, const char* typed, const SupplierChoice& c) {
    ASSERT_EQ(QApplication::focusWidget(), box) << "the box has the focus";
    QAbstractItemView* view = nullptr;
    if (c.list == SupplierList::Box) {
        vorntest::press(Qt::Key_F4);
        view = box->view();
    } else {
        vorntest::type(typed);
        view = box->completer()->popup();
    }
    ASSERT_TRUE(view->isVisible()) << "the list is on show";
    if (c.taken == Taken::Keys) {
        for (int i = 0; i < view->model()->rowCount() && codeIn(view, box, view->currentIndex()) != code; ++i)
            key(Qt::Key_Down);
        ASSERT_EQ(codeIn(view, box, view->currentIndex()), code) << "the arrows reach the row";
        key(Qt::Key_Return);
    } else {
        QModelIndex row;
        for (int r = 0; r < view->model()->rowCount() && !row.isValid(); ++r)
            if (codeIn(view, box, view->model()->index(r, 0)) == code)
                row = view->model()->index(r, 0);
        ASSERT_TRUE(row.isValid());
        const QPoint at = view->visualRect(row).center();
        QTest::mouseMove(view->viewport(), at);
        QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, at);
    }
    ASSERT_FALSE(view->isVisible()) << "the list has closed";
    ASSERT_EQ(QApplication::focusWidget(), box) << "the focus is back in the box";
    vorntest::press(c.left == Left::Tab ? Qt::Key_Tab : Qt::Key_Return);
    ASSERT_NE(QApplication::focusWidget(), box) << "the box is left";
}

} // namespace pickertest
