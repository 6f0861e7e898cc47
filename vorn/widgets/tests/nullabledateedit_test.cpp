#include "vorn/widgets/nullabledateedit.h"

#include <QApplication>
#include <QLineEdit>
#include <QSignalSpy>
#include <QTest>
#include <gtest/gtest.h>

TEST(NullableDateEdit, EmptiesAndRefills) {
    vorn::NullableDateEdit edit;
    EXPECT_TRUE(edit.isNull()) << "a new editor is empty";
    EXPECT_EQ(edit.text(), QString());
    EXPECT_FALSE(edit.date().isValid());

    QSignalSpy changed(&edit, &vorn::NullableDateEdit::nullableDateChanged);
    edit.setDate(QDate(2024, 3, 5));
    EXPECT_FALSE(edit.isNull());
    EXPECT_EQ(edit.date(), QDate(2024, 3, 5));
    EXPECT_EQ(edit.text(), QStringLiteral("2024-03-05"));
    ASSERT_EQ(changed.count(), 1);
    EXPECT_EQ(changed.at(0).at(0).toDate(), QDate(2024, 3, 5));

    edit.clear();
    EXPECT_TRUE(edit.isNull());
    EXPECT_EQ(edit.text(), QString());
    ASSERT_EQ(changed.count(), 2);
    EXPECT_FALSE(changed.at(1).at(0).toDate().isValid());

    edit.setDate(QDate(2024, 3, 5));
    edit.setDate(QDate());
    EXPECT_TRUE(edit.isNull()) << "an invalid date empties the editor";
}

TEST(NullableDateEdit, KeysEmptyAndStartTheDate) {
    QWidget window;
    auto* edit = new vorn::NullableDateEdit(&window);
    auto* other = new QLineEdit(&window);
    other->move(0, 40);
    window.show();
    QApplication::setActiveWindow(&window);
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    edit->setFocus();

    edit->setDate(QDate(2023, 12, 31));
    QTest::keyClick(edit, Qt::Key_Delete);
    EXPECT_TRUE(edit->isNull());
    EXPECT_EQ(edit->text(), QString());

    // Leaving an empty editor keeps it empty instead of restoring the last date.
    other->setFocus();
    EXPECT_TRUE(edit->isNull());
    edit->interpretText();
    EXPECT_TRUE(edit->isNull());

    edit->setFocus();
    QTest::keyClick(edit, Qt::Key_Backspace);
    EXPECT_TRUE(edit->isNull());
    QTest::keyClick(edit, Qt::Key_Up);
    EXPECT_EQ(edit->date(), QDate::currentDate()) << "stepping an empty editor starts at today";

    edit->clear();
    QTest::keyClicks(edit, QStringLiteral("2021"));
    other->setFocus();
    EXPECT_EQ(edit->date().year(), 2021) << "digits typed into an empty editor start the year";
}
