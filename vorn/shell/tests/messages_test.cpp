/*
 * Tests the message routines both through the MessageRecorder hook and through the real
 * QMessageBox. Recorded cases check each kind's caption, text and returned answer. Real-dialog
 * cases arm a zero-delay timer that fires inside the modal box's event loop, inspects the active
 * modal widget and closes it, so the blocking call can return.
 */
#include "vorn/shell/messages.h"

#include <QApplication>
#include <QCoreApplication>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>
#include <functional>
#include <gtest/gtest.h>

#include "open_watch.h"

using vorn::MessageKind;

namespace {

struct BoxCase {
    const char* name;
    MessageKind kind;
    QString caption; // given to QuestionBox; empty: its default
    QString expectedCaption;
    bool answer;   // what the hook answers
    bool expected; // what the routine returns (OK boxes count as true)
};

// Calls the routine for one kind. Kinds that ask nothing return true, so the table can expect true
// for OK boxes. The final false is reached only for a value outside the enum.
bool showBox(MessageKind kind, const QString& text, const QString& caption) {
    switch (kind) {
    case MessageKind::Notice:
        vorn::ShowNotice(text);
        return true;
    case MessageKind::Error:
        vorn::ErrorDialog(text);
        return true;
    case MessageKind::ErrorQuestion:
        return vorn::ErrorDialogYesNo(text);
    case MessageKind::Question:
        return caption.isEmpty() ? vorn::QuestionBox(text) : vorn::QuestionBox(text, nullptr, caption);
    case MessageKind::Hint:
        vorn::HintBox(text);
        return true;
    }
    return false;
}

} // namespace

TEST(Messages, HookRecordsKindCaptionTextAndAnswers) {
    // The notice caption is the application name, so it is fixed before the cases run.
    QCoreApplication::setApplicationName(QStringLiteral("vorn"));
    const QString none;
    const std::vector<BoxCase> cases = {
        {"notice", MessageKind::Notice, none, QStringLiteral("vorn"), false, true},
        {"error", MessageKind::Error, none, QStringLiteral("错误"), false, true},
        {"error question yes", MessageKind::ErrorQuestion, none, QStringLiteral("错误"), true, true},
        {"error question no", MessageKind::ErrorQuestion, none, QStringLiteral("错误"), false, false},
        {"question default caption yes", MessageKind::Question, none, QStringLiteral("确认"), true, true},
        {"question default caption no", MessageKind::Question, none, QStringLiteral("确认"), false, false},
        {"question warning", MessageKind::Question, QStringLiteral("警告"), QStringLiteral("警告"), true,
         true},
        {"question ask", MessageKind::Question, QStringLiteral("提问"), QStringLiteral("提问"), false, false},
        {"hint", MessageKind::Hint, none, QStringLiteral("提示"), false, true},
    };
    for (const BoxCase& c : cases) {
        SCOPED_TRACE(c.name);
        vorn::MessageRecorder rec;
        // Queues one answer for the next question. Kinds that ask nothing ignore it: "notice"
        // answers false yet returns true.
        rec.answerNext(c.answer);
        const QString text = QStringLiteral("文字 ") + QString::fromUtf8(c.name);
        EXPECT_EQ(showBox(c.kind, text, c.caption), c.expected);
        ASSERT_EQ(rec.messages().size(), 1u);
        const vorn::Message& m = rec.messages().front();
        EXPECT_EQ(m.kind, c.kind);
        EXPECT_EQ(m.text, text);
        EXPECT_EQ(m.caption, c.expectedCaption);
    }
}

// The inner recorder answers its first question from the queue (true) and its second from its own
// default (false). Once the inner recorder is gone, the outer one is back and answers with its
// default, true. The outer recorder saw only "三", so it missed both earlier calls.
TEST(Messages, RecorderAnswersFromQueueThenDefaultAndRestoresPreviousHook) {
    vorn::MessageRecorder outer(true);
    {
        vorn::MessageRecorder inner(false);
        inner.answerNext(true);
        EXPECT_TRUE(vorn::QuestionBox(QStringLiteral("一")));
        EXPECT_FALSE(vorn::QuestionBox(QStringLiteral("二")));
        EXPECT_EQ(inner.texts(), QStringList({QStringLiteral("一"), QStringLiteral("二")}));
    }
    EXPECT_TRUE(vorn::QuestionBox(QStringLiteral("三")));
    EXPECT_EQ(outer.texts(), QStringList({QStringLiteral("三")}));
}

// Without a hook the real dialog appears with Chinese buttons; No keeps the action from running.
TEST(Messages, RealQuestionBoxHasChineseButtonsAndNoAnswersFalse) {
    QStringList buttons;
    QString title;
    QTimer::singleShot(0, [&] {
        // The timer fires inside the dialog's modal loop, so the active modal widget is the box
        // itself.
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        ASSERT_NE(box, nullptr);
        title = box->windowTitle();
        for (QAbstractButton* b : box->buttons())
            buttons << b->text();
        // Clicking No ends the modal loop, and QuestionBox returns false.
        box->button(QMessageBox::No)->click();
    });
    EXPECT_FALSE(vorn::QuestionBox(QStringLiteral("确实要取消数据吗？"), nullptr, QStringLiteral("警告")));
    EXPECT_EQ(title, QStringLiteral("警告"));
    // Sorting both lists makes the check independent of the order in which the box lays out its
    // buttons.
    buttons.sort();
    QStringList expected{QStringLiteral("是"), QStringLiteral("否")};
    expected.sort();
    EXPECT_EQ(buttons, expected);
}

TEST(Messages, RealNoticeHasChineseOkButton) {
    QStringList buttons;
    QTimer::singleShot(0, [&] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        ASSERT_NE(box, nullptr);
        for (QAbstractButton* b : box->buttons())
            buttons << b->text();
        box->accept();
    });
    vorn::ShowNotice(QStringLiteral("保存完毕！"));
    EXPECT_EQ(buttons, QStringList{QStringLiteral("确定")});
}

TEST(Messages, ChineseTranslationLoadsQtTexts) {
    auto* app = qobject_cast<QApplication*>(QCoreApplication::instance());
    ASSERT_NE(app, nullptr);
    ASSERT_TRUE(vorn::installChineseTranslation(*app));
    // A Qt-owned text in the QPlatformTheme context comes back changed once a translation is
    // installed. This shows the load worked without fixing the exact Chinese word.
    EXPECT_NE(QCoreApplication::translate("QPlatformTheme", "Cancel"), QStringLiteral("Cancel"));
}

namespace {

// A goods name or an imported value holding markup: every kind of box shows it as typed and never
// reads the file it names (a named pipe there would hang the program, /dev/zero would fill memory).
TEST(Messages, RealBoxesShowMarkupAsTextWithoutOpeningTheFileItNames) {
    QTemporaryDir dir;
    const QString picture = dir.filePath("p.png");
    // Watches for any open of a path where no file is created.
    vorntest::OpenWatch watch(picture);
    ASSERT_TRUE(watch.watching());
    // Mixes an img tag naming the watched path, backslashes, and bold markup. Rich-text rendering
    // would change each of these.
    const QString text = QString("<img src=\"%1\"> mc\\gg\\<b>cd</b>").arg(picture);
    struct Case {
        const char* what;
        std::function<void()> show;
    };
    const std::vector<Case> cases{
        {"notice", [&] { showBox(MessageKind::Notice, text, {}); }},
        {"error", [&] { showBox(MessageKind::Error, text, {}); }},
        {"error question", [&] { showBox(MessageKind::ErrorQuestion, text, {}); }},
        {"question", [&] { showBox(MessageKind::Question, text, {}); }},
        {"hint", [&] { showBox(MessageKind::Hint, text, {}); }},
        {"plain", [&] { vorn::PlainBox(text, QStringLiteral("vorn")); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        QString shown;
        Qt::TextFormat format = Qt::AutoText;
        bool seen = false;
        // Each case arms its own timer before showing the box, because the show call blocks until
        // the box closes.
        QTimer::singleShot(0, [&] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            ASSERT_NE(box, nullptr);
            seen = true;
            const auto* label = box->findChild<QLabel*>("qt_msgbox_label");
            ASSERT_NE(label, nullptr);
            shown = label->text();
            format = label->textFormat();
            // The first button is enough to close any kind of box, whatever it asks.
            box->buttons().constFirst()->click();
        });
        c.show();
        EXPECT_TRUE(seen);
        EXPECT_EQ(shown, text);
        // Plain-text format shows the markup literally and loads no image, which is why the
        // watched path must stay unopened.
        EXPECT_EQ(format, Qt::PlainText);
        EXPECT_FALSE(watch.opened()) << "the box read the file its text names";
    }
}

} // namespace
