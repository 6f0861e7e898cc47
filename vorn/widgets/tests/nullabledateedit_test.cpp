/*
 * Tests a date editor that can hold no date. It starts empty and is emptied by clear, an invalid
 * date, Delete or a backspaced-away text, and it stays empty when left. Typed text with dashes,
 * slashes, dots or as eight digits becomes the day typed. Text that names no whole day is reported
 * through the refusal reporter that RefusalRecorder captures, and the earlier date is kept. With a
 * time of day in the display format it holds a moment. Each widget test shows and activates a
 * window with a second line edit so focus can leave the editor.
 */
#include "vorn/widgets/nullabledateedit.h"

#include <QApplication>
#include <QLineEdit>
#include <QSignalSpy>
#include <QTest>
#include <gtest/gtest.h>

namespace {

// Gives the date as yyyy-MM-dd text, or an empty string for an invalid date, so an expected
// no-date matches an empty editor's text and failures print readable values.
std::string day(const QDate& date) {
    return date.isValid() ? date.toString("yyyy-MM-dd").toStdString() : std::string();
}

// Keys go to whatever holds the focus, as the clerk's keyboard does.
void typeIntoFocus(const QString& text) {
    // Each character goes to whichever widget has focus at that press. toLatin1 gives zero for
    // characters outside Latin-1, so callers pass plain ASCII.
    for (const QChar c : text)
        QTest::keyClick(QApplication::focusWidget(), c.toLatin1());
}

// Keeps what date editors refuse while it lives.
struct RefusalRecorder {
    QStringList messages;
    // Installing the reporter here and clearing it in the destructor limits the capture to the
    // recorder's lifetime, so a recorder declared partway through a test only sees refusals made
    // after that point.
    RefusalRecorder() {
        vorn::setEntryRefusalReporter([this](const QString& message, QWidget*) { messages << message; });
    }
    // Resetting to an empty function leaves no callback writing into a destroyed recorder's list.
    ~RefusalRecorder() { vorn::setEntryRefusalReporter({}); }
};

} // namespace

TEST(NullableDateEdit, EmptiesAndRefills) {
    vorn::NullableDateEdit edit;
    EXPECT_TRUE(edit.isNull()) << "a new editor is empty";
    EXPECT_EQ(edit.text(), QString());
    EXPECT_FALSE(edit.date().isValid());

    // The spy is created after construction, so it counts only setDate and clear: 1 after the
    // first date, 2 after clear.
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
    // Setting a valid date first makes the invalid date a real change from a date to none, not a
    // no-op on an editor that is already empty.
    edit.setDate(QDate());
    EXPECT_TRUE(edit.isNull()) << "an invalid date empties the editor";
}

TEST(NullableDateEdit, KeysEmptyAndStartTheDate) {
    QWidget window;
    auto* edit = new vorn::NullableDateEdit(&window);
    auto* other = new QLineEdit(&window);
    // The line edit sits 40 pixels below the editor as a separate place for focus to go, which is
    // how leaving the editor is done in these tests.
    other->move(0, 40);
    window.show();
    // Focus moves and keystrokes act only in the active window, so the test waits for activation
    // before typing.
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
    // Asking the editor to reread its empty text must not bring back 2023-12-31 either.
    edit->interpretText();
    EXPECT_TRUE(edit->isNull());

    edit->setFocus();
    QTest::keyClick(edit, Qt::Key_Backspace);
    EXPECT_TRUE(edit->isNull());
    QTest::keyClick(edit, Qt::Key_Up);
    EXPECT_EQ(edit->date(), QDate::currentDate()) << "stepping an empty editor starts at today";

    // A year alone names no day: the editor stays empty rather than make up month and day.
    RefusalRecorder refused;
    // Clearing first means the four digits go into an empty editor, so the date left by the Up
    // step cannot complete them into a day.
    edit->clear();
    QTest::keyClicks(edit, QStringLiteral("2021"));
    other->setFocus();
    EXPECT_TRUE(edit->isNull());
    // The message quotes the text exactly as typed, and the next test builds its expected message
    // the same way for each case.
    EXPECT_EQ(refused.messages.join('|').toStdString(), "'2021' 不是有效的日期");
}

TEST(NullableDateEdit, TypedTextGivesTheDayTypedOrIsRefused) {
    enum class Leave { Tab, Enter };
    struct Case {
        QDate before; // what the editor holds when the clerk tabs into it
        const char* typed;
        Leave leave;
        QDate after;
        bool refused;
    };
    // held is the starting date in the cases that begin with one, and a refused text must leave it
    // unchanged.
    const QDate dec14(2026, 12, 14), held(2024, 3, 5);
    // Each row gives the starting date, the keys typed, the key that leaves, the date expected
    // afterwards and whether a refusal is reported. Refused rows expect the starting date back, so
    // an editor that started empty stays empty.
    const Case cases[] = {
        {{}, "2026-12-14", Leave::Tab, dec14, false},
        {{}, "2026/12/14", Leave::Tab, dec14, false},
        {{}, "2026.12.14", Leave::Enter, dec14, false},
        {{}, "20261214", Leave::Enter, dec14, false},
        {{}, "2026-1-5", Leave::Tab, QDate(2026, 1, 5), false},
        {held, "2026-12-14", Leave::Tab, dec14, false},
        {held, "20261214", Leave::Enter, dec14, false},
        {{}, "2026-02-30", Leave::Tab, {}, true},
        {held, "2026-02-30", Leave::Enter, held, true},
        {{}, "2026-13-01", Leave::Tab, {}, true},
        {{}, "2026-12", Leave::Tab, {}, true},
        {held, "2026-12/14", Leave::Tab, held, true},
        {held, "202612145", Leave::Tab, held, true},
    };
    // One recorder serves every case, and its messages are cleared at the top of each loop so each
    // case sees only its own refusal.
    RefusalRecorder refused;
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.typed) + (c.before.isValid() ? " over a date" : " into an empty editor"));
        refused.messages.clear();
        QWidget window;
        auto* edit = new vorn::NullableDateEdit(&window);
        auto* other = new QLineEdit(&window);
        other->move(0, 40);
        edit->setDate(c.before);
        window.show();
        QApplication::setActiveWindow(&window);
        ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
        other->setFocus();
        // Shift+Backtab from the line edit moves focus back into the editor the way a clerk
        // tabbing through the form would, and the cases over a held date expect the typed text to
        // replace it.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backtab, Qt::ShiftModifier);
        ASSERT_EQ(QApplication::focusWidget(), edit);

        typeIntoFocus(QString::fromLatin1(c.typed));
        if (!c.refused)
            EXPECT_EQ(day(edit->date()), day(c.after)) << "the date is read while it is still being typed";
        QTest::keyClick(QApplication::focusWidget(), c.leave == Leave::Tab ? Qt::Key_Tab : Qt::Key_Return);
        EXPECT_EQ(day(edit->date()), day(c.after));
        EXPECT_EQ(edit->isNull(), !c.after.isValid());
        // Every accepted form shows as yyyy-MM-dd afterwards, for example "2026-1-5" becomes
        // "2026-01-05".
        EXPECT_EQ(edit->text().toStdString(), day(c.after)) << "a date taken shows in one form";
        EXPECT_EQ(refused.messages.join('|').toStdString(),
                  c.refused ? QStringLiteral("'%1' 不是有效的日期").arg(c.typed).toStdString() : "");
    }
}

// With a time of day in its format the editor holds a moment: a day typed alone is taken at midnight,
// a time typed with it is kept, a step keeps the time, and an emptied editor is refused where a date is
// required.
TEST(NullableDateEdit, AFormatWithATimeOfDayHoldsTheMomentTyped) {
    QWidget window;
    auto* edit = new vorn::NullableDateEdit(&window);
    auto* other = new QLineEdit(&window);
    other->move(0, 40);
    edit->setDisplayFormat(QStringLiteral("yyyy-MM-dd HH:mm"));
    // The opening time 09:46 matters, because the first case replaces it with midnight when a day
    // is typed alone.
    const QDateTime opened(QDate(2026, 12, 14), QTime(9, 46));
    edit->setDateTime(opened);
    EXPECT_EQ(edit->text(), QStringLiteral("2026-12-14 09:46"));
    window.show();
    QApplication::setActiveWindow(&window);
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    RefusalRecorder refused;
    struct Case {
        const char* typed;
        QDateTime after;
        const char* shown;
    };
    // The cases run in order on one editor, and the refused 2026-02-30 must leave the 2026-03-05
    // 10:30 set by the case before it.
    const QDate day(2026, 3, 5);
    const Case cases[] = {
        {"2026-03-05", QDateTime(day, QTime(0, 0)), "2026-03-05 00:00"},
        {"2026/3/5 10:30", QDateTime(day, QTime(10, 30)), "2026-03-05 10:30"},
        {"2026-02-30", QDateTime(day, QTime(10, 30)), "2026-03-05 10:30"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        other->setFocus();
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backtab, Qt::ShiftModifier);
        ASSERT_EQ(QApplication::focusWidget(), edit);
        typeIntoFocus(QString::fromLatin1(c.typed));
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        EXPECT_EQ(edit->dateTime(), c.after);
        EXPECT_EQ(edit->text().toStdString(), c.shown);
    }
    // Across the three cases only the impossible day is reported, and only once.
    EXPECT_EQ(refused.messages, QStringList{QStringLiteral("'2026-02-30' 不是有效的日期")});

    edit->setFocus();
    QTest::keyClick(edit, Qt::Key_Up);
    // Up moves to 6 March and keeps 10:30.
    EXPECT_EQ(edit->dateTime(), QDateTime(QDate(2026, 3, 6), QTime(10, 30)));
    EXPECT_EQ(edit->requiredDateTime(), QDateTime(QDate(2026, 3, 6), QTime(10, 30)));

    QTest::keyClick(edit, Qt::Key_Delete);
    // The list is cleared after Delete so that only what requiredDateTime reports is checked, and
    // the empty text appears as '' in that message.
    refused.messages.clear();
    EXPECT_FALSE(edit->requiredDateTime().isValid());
    EXPECT_EQ(refused.messages, QStringList{QStringLiteral("'' 不是有效的日期")});
}

TEST(NullableDateEdit, BackspacingTheDateAwayLeavesNoDate) {
    QWidget window;
    auto* edit = new vorn::NullableDateEdit(&window);
    auto* other = new QLineEdit(&window);
    other->move(0, 40);
    window.show();
    QApplication::setActiveWindow(&window);
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    // The spy starts before setDate, so a count of 2 means one change to 2024-03-05 and one to no
    // date when the text is backspaced away.
    QSignalSpy changed(edit, &vorn::NullableDateEdit::nullableDateChanged);
    edit->setDate(QDate(2024, 3, 5));

    edit->setFocus();
    // End puts the cursor after the last character, so ten backspaces remove all ten characters of
    // "2024-03-05".
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_End);
    for (int i = 0; i < 10; ++i)
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backspace);
    EXPECT_TRUE(edit->isNull()) << "an emptied text is no date, even before the editor is left";
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    EXPECT_EQ(QApplication::focusWidget(), other);
    EXPECT_TRUE(edit->isNull());
    EXPECT_FALSE(edit->date().isValid());
    ASSERT_EQ(changed.count(), 2);
    EXPECT_FALSE(changed.at(1).at(0).toDate().isValid());
}
