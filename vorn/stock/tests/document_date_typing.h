#pragma once
// The document date box as the clerk reaches it: by Tab from the number field, typing over the date
// it shows, and Tab on.
#include "ledgero/utf8.h"
#include "sell_test_support.h"
#include "shell_fixture.h"
#include "vorn/shell/messages.h"
#include "vorn/widgets/nullabledateedit.h"

#include <QApplication>
#include <gtest/gtest.h>

namespace selltest {

// Types `c.typed` into `box`: a text naming no day is refused with its message, and the box shows the
// moment taken, or `before` when the text was refused.
inline void typeDocumentDate(QWidget* numberField, vorn::NullableDateEdit* box,
                             vorn::MessageRecorder& messages, const TypedDocumentDate& c,
                             const QDateTime& before) {
    numberField->setFocus();
    vorntest::press(Qt::Key_Tab);
    ASSERT_EQ(QApplication::focusWidget(), static_cast<QWidget*>(box));
    messages.clear();
    vorntest::type(c.typed);
    vorntest::press(Qt::Key_Tab);
    const QStringList refusal{QString::fromUtf8("'%1' 不是有效的日期").arg(c.typed)};
    EXPECT_EQ(messages.texts(), c.moment.isValid() ? QStringList() : refusal);
    EXPECT_EQ(box->text(), (c.moment.isValid() ? c.moment : before).toString("yyyy-MM-dd HH:mm"))
        << "the box shows the day taken, or the day it showed before";
}

} // namespace selltest
