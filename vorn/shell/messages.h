#pragma once
// The four kinds of message box every window uses, in one place, so that tests can answer them.
// Without a hook the boxes are real QMessageBox dialogs with Chinese button texts.
#include <QString>
#include <QStringList>
#include <deque>
#include <functional>
#include <vector>

class QApplication;
class QWidget;

namespace vorn {

enum class MessageKind {
    Notice,        // ShowNotice: plain box, OK, caption = application title
    Error,         // ErrorDialog: error icon, OK
    ErrorQuestion, // ErrorDialogYesNo: error icon, Yes and No
    Question,      // QuestionBox: question icon, Yes and No
    Hint,          // HintBox: no owner, OK, caption "提示"
    Plain,         // PlainBox: the single-place boxes of start-up and help, OK, own caption
};

struct Message {
    MessageKind kind;
    QString caption;
    QString text;
};

// Answers a box instead of showing it: true means Yes (or OK for the boxes that only have OK).
using MessageHook = std::function<bool(const Message&)>;

// Installs `hook` (an empty function removes it) and returns the one it replaces.
MessageHook setMessageHook(MessageHook hook);

// Notices, refusals of an action and success messages.
void ShowNotice(const QString& text, QWidget* parent = nullptr);
// Refusals in entry windows, login and password dialogs.
void ErrorDialog(const QString& text, QWidget* parent = nullptr);
// The error dialog's question form (per-line questions of the document saves); true on Yes.
bool ErrorDialogYesNo(const QString& text, QWidget* parent = nullptr);
// A Yes/No question owned by the window; the action runs only when this returns true.
inline const QString kQuestionCaption = QStringLiteral("确认");
bool QuestionBox(const QString& text, QWidget* parent = nullptr, const QString& caption = kQuestionCaption);
// A hint box without owner window.
void HintBox(const QString& text);
// Refuses what the clerk typed into `field`: the box of `kind` (the window's own, a notice or an
// error dialog), then the clerk is back in the field with the text selected, so the next keys replace
// it. A grid's cell is taken back by its grid once the model has refused the text.
void refuseEntry(const QString& text, QWidget* field, MessageKind kind = MessageKind::Error);
// A box with its own caption and one OK button, for the few messages that belong to one place
// (start-up refusals, the missing help file).
enum class PlainIcon { None, Information };
void PlainBox(const QString& text, const QString& caption, QWidget* parent = nullptr,
              PlainIcon icon = PlainIcon::None);

// The captions of the kinds whose caption is fixed.
QString noticeCaption(); // the application's title: the program file's name without extension
inline const QString kErrorCaption = QStringLiteral("错误");
inline const QString kHintCaption = QStringLiteral("提示");

// Loads Qt's own zh_CN texts (dialog buttons, context menus); false when the file is missing.
bool installChineseTranslation(QApplication& app);

// For tests: records every box while alive and answers from a queue, then with a default answer.
class MessageRecorder {
public:
    explicit MessageRecorder(bool defaultAnswer = false);
    ~MessageRecorder();
    MessageRecorder(const MessageRecorder&) = delete;
    MessageRecorder& operator=(const MessageRecorder&) = delete;

    void answerNext(bool yes) { answers_.push_back(yes); }
    const std::vector<Message>& messages() const { return messages_; }
    // The texts recorded so far, in order.
    QStringList texts() const;
    void clear() { messages_.clear(); }

private:
    bool defaultAnswer_;
    std::deque<bool> answers_;
    std::vector<Message> messages_;
    MessageHook previous_;
};

} // namespace vorn
