/*
 * A dialog that edits a template's text in a plain-text editor beside a QPrintPreviewWidget that
 * shows it filled from a sample ReportData. Each edit restarts a single-shot timer. When the timer
 * fires, refreshPreview fills the text, keeps the resulting ReportPages in pages_ and asks the
 * preview widget to repaint, and the widget paints from pages_ through paintRequested. A text that
 * fails to fill shows its error in a red label and leaves the last good pages in view. save writes
 * the file through QSaveFile only after templateError accepts the text, and done offers to save
 * unsaved changes before the dialog closes.
 */
#include "vorn/reports/template_editor.h"

#include "vorn/shell/messages.h"

#include <QFileInfo>
#include <QFontDatabase>
#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPrintPreviewWidget>
#include <QPushButton>
#include <QSaveFile>
#include <QSplitter>
#include <QVBoxLayout>

namespace vorn {

namespace {
// Each textChanged restarts the timer, so during steady typing the preview refills only 400 ms
// after the last keystroke.
constexpr int kLiveDelayMs = 400;
}

TemplateEditor::TemplateEditor(const QString& folder, const QString& name, ReportData sample, QWidget* parent)
    : QDialog(parent), name_(name), path_(findTemplate(folder, name)), sample_(std::move(sample)),
      printer_(QPrinter::ScreenResolution) {
    // The template is loaded before any widget is built, so a missing or unreadable template
    // throws out of the constructor before the dialog has children.
    const QString text = loadTemplate(folder, name);
    setObjectName("TemplateEditor");
    setWindowTitle(QStringLiteral("报表模板 - %1").arg(QFileInfo(path_).fileName()));
    setWindowFlags(windowFlags() | Qt::WindowMinMaxButtonsHint);
    // The printer only serves as the preview widget's paint target, and refreshPreview gives it
    // each filled template's page layout.
    printer_.setOutputFormat(QPrinter::PdfFormat);

    edTemplate_ = new QPlainTextEdit(this);
    edTemplate_->setObjectName("edTemplate");
    edTemplate_->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    edTemplate_->setLineWrapMode(QPlainTextEdit::NoWrap);
    edTemplate_->setPlainText(text);
    // The flag is cleared after loading so the loaded text counts as unedited, and done asks about
    // saving only after a real change.
    edTemplate_->document()->setModified(false);

    pvLive_ = new QPrintPreviewWidget(&printer_, this);
    pvLive_->setObjectName("pvLive");
    // The preview widget calls this on every repaint; until the first successful fill pages_ is
    // null and the preview stays blank.
    connect(pvLive_, &QPrintPreviewWidget::paintRequested, this, [this](QPrinter* printer) {
        if (pages_)
            pages_->paint(*printer);
    });

    lbProblem_ = new QLabel(this);
    lbProblem_->setObjectName("lbProblem");
    lbProblem_->setWordWrap(true);
    lbProblem_->setTextFormat(Qt::PlainText); // the problem quotes the typed template
    lbProblem_->setStyleSheet("color: #b00000");

    auto* buSave = new QPushButton(QStringLiteral("保存"), this);
    buSave->setObjectName("buSave");
    auto* buClose = new QPushButton(QStringLiteral("关闭"), this);
    buClose->setObjectName("buClose");
    // With auto-default off, neither button becomes the dialog's default button when it takes
    // focus.
    buClose->setAutoDefault(false);
    buSave->setAutoDefault(false);
    connect(buSave, &QPushButton::clicked, this, &TemplateEditor::save);
    // Closing goes through reject and so through done, which asks about unsaved changes.
    connect(buClose, &QPushButton::clicked, this, &QDialog::reject);

    auto* splitter = new QSplitter(this);
    splitter->addWidget(edTemplate_);
    splitter->addWidget(pvLive_);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(lbProblem_, 1);
    buttons->addWidget(buSave);
    buttons->addWidget(buClose);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(splitter, 1);
    layout->addLayout(buttons);
    resize(1100, 720);

    liveTimer_.setSingleShot(true);
    liveTimer_.setInterval(kLiveDelayMs);
    connect(&liveTimer_, &QTimer::timeout, this, &TemplateEditor::refreshPreview);
    // qOverload picks the argument-less start, so each text change restarts the full interval.
    connect(edTemplate_, &QPlainTextEdit::textChanged, &liveTimer_, qOverload<>(&QTimer::start));
    // The first fill runs at once rather than after the delay, so either the preview or the
    // problem is visible as soon as the dialog opens.
    refreshPreview();
}

TemplateEditor::~TemplateEditor() = default;

QString TemplateEditor::templateText() const {
    return edTemplate_->toPlainText();
}

void TemplateEditor::setTemplateText(const QString& text) {
    // Replacing the whole text counts as an edit, as typing it would.
    edTemplate_->setPlainText(text);
    edTemplate_->document()->setModified(true);
}

bool TemplateEditor::isModified() const {
    return edTemplate_->document()->isModified();
}

QString TemplateEditor::problem() const {
    return lbProblem_->text();
}

int TemplateEditor::previewPageCount() const {
    // Zero until some text has filled.
    return pages_ ? pages_->pageCount() : 0;
}

void TemplateEditor::refreshPreview() {
    // Stopping the timer keeps a pending tick from refilling again just after a direct call.
    liveTimer_.stop();
    const QString text = templateText();
    try {
        // Both the fill and the page layout come from the same text; either can throw ReportError,
        // which skips every step below.
        const PreparedReport report{fillTemplate(text, sample_, name_), templatePageLayout(text)};
        // The last good pages stay in view while the text does not fill.
        pages_ = std::make_unique<ReportPages>(report);
        // The printer takes the template's page layout before the repaint, so the preview pages
        // get the template's size and orientation.
        printer_.setPageLayout(report.pageLayout);
        pvLive_->updatePreview();
        lbProblem_->clear();
    } catch (const ReportError& e) {
        // On failure pages_, the printer's layout and the preview keep their previous state; only
        // the label changes.
        lbProblem_->setText(e.message());
    }
}

bool TemplateEditor::save() {
    const QString text = templateText();
    // The text is checked before the file is opened, so a refused text leaves the file on disk
    // untouched.
    if (const QString error = templateError(text); !error.isEmpty()) {
        ErrorDialog(QStringLiteral("模板有错误，不能保存:\n%1").arg(error), this);
        return false;
    }
    QSaveFile file(path_);
    // QSaveFile replaces the template only on commit, so a failed open, write or commit leaves the
    // previous file in place; errorString describes whichever step failed.
    if (!file.open(QIODevice::WriteOnly) || file.write(text.toUtf8()) < 0 || !file.commit()) {
        ErrorDialog(QStringLiteral("无法保存模板 %1: %2").arg(path_, file.errorString()), this);
        return false;
    }
    // The text counts as unmodified only after a successful commit, so a failed save still prompts
    // again on close.
    edTemplate_->document()->setModified(false);
    return true;
}

void TemplateEditor::done(int result) {
    // The dialog closes when the text is unchanged, when the user declines to save, or when the
    // save succeeds; a failed save returns and keeps the dialog open with the edits.
    if (isModified() && QuestionBox(QStringLiteral("模板已修改，要保存吗？"), this) && !save())
        return;
    QDialog::done(result);
}

} // namespace vorn
