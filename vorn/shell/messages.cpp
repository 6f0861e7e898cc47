#include "vorn/shell/messages.h"

#include "vorn/widgets/refusedentry.h"

#include <QApplication>
#include <QLibraryInfo>
#include <QMessageBox>
#include <QPushButton>
#include <QTranslator>

namespace vorn {

namespace {

MessageHook& currentHook() {
    static MessageHook hook;
    return hook;
}

// Shows one box, or hands it to the hook; true when the user chose Yes (or confirmed an OK box).
bool present(const Message& m, QWidget* parent, QMessageBox::Icon icon, bool yesNo) {
    if (const MessageHook& hook = currentHook())
        return hook(m);
    QMessageBox box(icon, m.caption, QString(), yesNo ? QMessageBox::Yes | QMessageBox::No : QMessageBox::Ok,
                    parent);
    // Texts carry goods names, file contents and typed values: a tag among them is shown, never
    // followed (rich text would load the file an <img> names).
    box.setTextFormat(Qt::PlainText);
    box.setText(m.text);
    // Set even when the zh_CN translation is missing, so the buttons never show English.
    if (yesNo) {
        box.button(QMessageBox::Yes)->setText(QStringLiteral("是"));
        box.button(QMessageBox::No)->setText(QStringLiteral("否"));
        box.setDefaultButton(QMessageBox::Yes);
        box.setEscapeButton(QMessageBox::No);
    } else {
        box.button(QMessageBox::Ok)->setText(QStringLiteral("确定"));
    }
    const int result = box.exec();
    return yesNo ? result == QMessageBox::Yes : true;
}

QWidget* ownerOr(QWidget* parent) {
    return parent ? parent : QApplication::activeWindow();
}

// The shared controls refuse a typed text as the default handler shows a conversion error; set once
// the library is loaded, so every window and program using the shell has it.
const bool kEntryRefusalsShown = [] {
    setEntryRefusalReporter([](const QString& message, QWidget* control) {
        ErrorDialog(message, control ? control->window() : nullptr);
    });
    return true;
}();

} // namespace

MessageHook setMessageHook(MessageHook hook) {
    MessageHook previous = std::move(currentHook());
    currentHook() = std::move(hook);
    return previous;
}

QString noticeCaption() {
    return QCoreApplication::applicationName();
}

void ShowNotice(const QString& text, QWidget* parent) {
    present({MessageKind::Notice, noticeCaption(), text}, ownerOr(parent), QMessageBox::NoIcon, false);
}

void ErrorDialog(const QString& text, QWidget* parent) {
    present({MessageKind::Error, kErrorCaption, text}, ownerOr(parent), QMessageBox::Critical, false);
}

bool ErrorDialogYesNo(const QString& text, QWidget* parent) {
    return present({MessageKind::ErrorQuestion, kErrorCaption, text}, ownerOr(parent), QMessageBox::Critical,
                   true);
}

bool QuestionBox(const QString& text, QWidget* parent, const QString& caption) {
    return present({MessageKind::Question, caption, text}, ownerOr(parent), QMessageBox::Question, true);
}

void HintBox(const QString& text) {
    present({MessageKind::Hint, kHintCaption, text}, nullptr, QMessageBox::NoIcon, false);
}

void refuseEntry(const QString& text, QWidget* field, MessageKind kind) {
    QWidget* owner = field ? field->window() : nullptr;
    if (kind == MessageKind::Notice)
        ShowNotice(text, owner);
    else
        ErrorDialog(text, owner);
    returnToRefused(field);
}

void PlainBox(const QString& text, const QString& caption, QWidget* parent, PlainIcon icon) {
    present({MessageKind::Plain, caption, text}, parent,
            icon == PlainIcon::Information ? QMessageBox::Information : QMessageBox::NoIcon, false);
}

bool installChineseTranslation(QApplication& app) {
    auto translator = std::make_unique<QTranslator>(&app);
    if (!translator->load(QStringLiteral("qtbase_zh_CN"), QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        return false;
    QCoreApplication::installTranslator(translator.release());
    return true;
}

MessageRecorder::MessageRecorder(bool defaultAnswer) : defaultAnswer_(defaultAnswer) {
    previous_ = setMessageHook([this](const Message& m) {
        messages_.push_back(m);
        if (answers_.empty())
            return defaultAnswer_;
        const bool answer = answers_.front();
        answers_.pop_front();
        return answer;
    });
}

MessageRecorder::~MessageRecorder() {
    setMessageHook(std::move(previous_));
}

QStringList MessageRecorder::texts() const {
    QStringList out;
    for (const Message& m : messages_)
        out << m.text;
    return out;
}

} // namespace vorn
