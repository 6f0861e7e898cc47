/*
 * Tests PreviewReport, DesignReportTemplate and TemplateEditor against a temporary program folder
 * that holds the test's own templates. In each test, ModalLog records every modal dialog by object
 * name and accepts it at once, so nothing blocks. MessageRecorder captures the message boxes, and
 * its bool answers any question: false means No, true means Yes. Checks run inside `inspect` while
 * a dialog is up, and afterwards against the recorded names, the messages and the template file on
 * disk.
 */
#include "vorn/reports/report_routines.h"

#include "report_test_support.h"
#include "vorn/reports/report_preview.h"
#include "vorn/reports/template_editor.h"
#include "vorn/shell/messages.h"
#include "vorn/shell/modal.h"

#include <QTimer>
#include <gtest/gtest.h>

using namespace vorn;
using reporttest::ProgramFolder;

namespace {

// Records every dialog shown modally and answers it with Accepted.
struct ModalLog {
    // The hook keeps the dialog's object name, lets `inspect` read the dialog's state while it is
    // still showing, and then reports Accepted in place of a real user's click.
    ModalLog()
        : hook([this](QDialog& d) {
              shown << d.objectName();
              if (inspect)
                  inspect(d);
              return int(QDialog::Accepted);
          }) {}
    QStringList shown;
    std::function<void(QDialog&)> inspect;
    // Declared after `shown` and `inspect`, so the hook is destroyed first and never runs against
    // members that are already gone.
    ScopedModalHook hook;
};

// Rows come from numberedRows: row i has bm "R00i" zero-padded to three digits, a name, and
// quantity i.
ReportData listData(int rows) {
    ReportData data;
    data.rows() = reporttest::numberedRows(rows);
    return data;
}

} // namespace

// Both calls are expected to return false without showing a dialog or message: one has no rows,
// and the other passes three rows under the dataset name "receipts".
TEST(PreviewReportRoutine, EmptyDatasetOpensNothing) {
    ProgramFolder home;
    home.addTemplate("list.html", reporttest::kListTemplate);
    ModalLog modal;
    MessageRecorder messages;
    EXPECT_FALSE(PreviewReport(ReportData{}, "list"));
    ReportData other = listData(3);
    EXPECT_FALSE(PreviewReport(other, "list", nullptr, "receipts"));
    EXPECT_TRUE(modal.shown.isEmpty());
    EXPECT_TRUE(messages.messages().empty());
}

// The file is LIST.html while the report is asked for as "list", so the test expects the name to
// be found regardless of case.
TEST(PreviewReportRoutine, ShowsTheFilledTemplateInTheSharedPreview) {
    ProgramFolder home;
    home.addTemplate("LIST.html", reporttest::kListTemplate);
    QTimer selectionTimer;
    ModalLog modal;
    int pages = 0;
    bool timerHeld = false;
    modal.inspect = [&](QDialog& d) {
        auto& form = dynamic_cast<TFORMPRE&>(d);
        pages = form.pageCount();
        timerHeld = selectionTimer.signalsBlocked();
    };
    // With 200 rows the preview should run past two pages, and the selection timer's signals are
    // blocked only while the preview is showing.
    EXPECT_TRUE(PreviewReport(listData(200), "list", nullptr, kMainDataset, &selectionTimer));
    EXPECT_EQ(modal.shown, QStringList{"FORMPRE"});
    EXPECT_GT(pages, 2);
    EXPECT_TRUE(timerHeld);
    EXPECT_FALSE(selectionTimer.signalsBlocked());
    // instance() must hand back one shared preview form each time.
    EXPECT_EQ(&TFORMPRE::instance(), &TFORMPRE::instance());
}

// A missing template file and a template with an unclosed section must each give exactly one Error
// message, and no dialog.
TEST(PreviewReportRoutine, TemplateFaultsAreReportedNotSwallowed) {
    ProgramFolder home;
    home.addTemplate("bad.html", "<p>{{#rows}}{{bm}}</p>");
    struct Case {
        const char* name;
        const char* expectedText;
    };
    // For "missing", the error must name the file missing.html; for "bad", it must contain the
    // template-fault text with the report name.
    for (const Case c : {Case{"missing", "missing.html"}, Case{"bad", "报表模板 bad 有错误"}}) {
        ModalLog modal;
        MessageRecorder messages;
        EXPECT_FALSE(PreviewReport(listData(2), c.name)) << c.name;
        EXPECT_TRUE(modal.shown.isEmpty()) << c.name;
        ASSERT_EQ(messages.messages().size(), 1u) << c.name;
        EXPECT_EQ(messages.messages()[0].kind, MessageKind::Error);
        EXPECT_TRUE(messages.messages()[0].text.contains(QString::fromUtf8(c.expectedText)))
            << messages.messages()[0].text.toStdString();
    }
}

// MessageRecorder(false) answers the confirmation question with No, so no editor opens and the
// template file stays as it was.
TEST(DesignReportTemplateRoutine, AsksFirstAndOnNoOpensNothing) {
    ProgramFolder home;
    home.addTemplate("list.html", reporttest::kListTemplate);
    ModalLog modal;
    MessageRecorder messages(false);
    DesignReportTemplate(listData(2), "LIST");
    ASSERT_EQ(messages.messages().size(), 1u);
    EXPECT_EQ(messages.messages()[0].kind, MessageKind::Question);
    EXPECT_EQ(messages.messages()[0].text, "确实要修改模板吗？");
    EXPECT_EQ(messages.messages()[0].caption, "确认");
    EXPECT_TRUE(modal.shown.isEmpty());
    EXPECT_EQ(home.readTemplate("list.html"), reporttest::kListTemplate);
}

// With Yes, the editor opens on the file's exact text, and its preview of 200 rows runs past two
// pages; the question is the only message.
TEST(DesignReportTemplateRoutine, OnYesOpensTheEditorOnTheTemplate) {
    ProgramFolder home;
    home.addTemplate("list.html", reporttest::kListTemplate);
    ModalLog modal;
    QString text;
    int pages = 0;
    modal.inspect = [&](QDialog& d) {
        auto& editor = dynamic_cast<TemplateEditor&>(d);
        text = editor.templateText();
        pages = editor.previewPageCount();
    };
    MessageRecorder messages(true);
    DesignReportTemplate(listData(200), "list");
    EXPECT_EQ(modal.shown, QStringList{"TemplateEditor"});
    EXPECT_EQ(text, reporttest::kListTemplate);
    EXPECT_GT(pages, 2);
    EXPECT_EQ(messages.messages().size(), 1u);
}

// With no template file, the question still comes first, so the error is the second message.
TEST(DesignReportTemplateRoutine, MissingTemplateIsReported) {
    ProgramFolder home;
    ModalLog modal;
    MessageRecorder messages(true);
    DesignReportTemplate(listData(2), "nosuch");
    EXPECT_TRUE(modal.shown.isEmpty());
    ASSERT_EQ(messages.messages().size(), 2u);
    EXPECT_EQ(messages.messages()[1].kind, MessageKind::Error);
}

// The broken text opens {{#rows}} without closing it, and refreshPreview keeps the one-page
// preview built from the three good rows.
TEST(TemplateEditorWindow, RefusesToSaveATemplateThatDoesNotParse) {
    ProgramFolder home;
    home.addTemplate("list.html", reporttest::kListTemplate);
    TemplateEditor editor(home.model(), "list", listData(3));
    EXPECT_EQ(editor.problem(), "");

    const QString broken = "<p>{{#rows}}{{bm}}</p>";
    editor.setTemplateText(broken);
    editor.refreshPreview();
    EXPECT_FALSE(editor.problem().isEmpty());
    EXPECT_EQ(editor.previewPageCount(), 1); // the last good preview stays
    {
        MessageRecorder messages;
        EXPECT_FALSE(editor.save());
        ASSERT_EQ(messages.messages().size(), 1u);
        EXPECT_EQ(messages.messages()[0].kind, MessageKind::Error);
        // The save error must carry the same text that templateError gives for the broken
        // template.
        EXPECT_TRUE(messages.messages()[0].text.contains(templateError(broken)));
    }
    EXPECT_EQ(home.readTemplate("list.html"), reporttest::kListTemplate);

    // Once the section is closed the save succeeds, the editor is no longer modified, and the file
    // holds the new text.
    const QString fixed = "<p>{{#rows}}{{bm}} {{/rows}}</p>";
    editor.setTemplateText(fixed);
    EXPECT_TRUE(editor.save());
    EXPECT_FALSE(editor.isModified());
    EXPECT_EQ(home.readTemplate("list.html"), fixed);
}

// reject() on a changed editor asks whether to save; only a refused save keeps the editor open.
TEST(TemplateEditorWindow, ClosingWithChangesAsksToSave) {
    ProgramFolder home;
    home.addTemplate("list.html", reporttest::kListTemplate);
    struct Case {
        bool saveAnswer;
        QString text;
        QString expectedFile;
        bool closes;
    };
    const QString good = "<p>{{title}}</p>";
    const QString bad = "<p>{{#x}}</p>";
    const Case cases[] = {
        {false, good, reporttest::kListTemplate, true}, // No: the changes are dropped
        {true, good, good, true},                       // Yes: saved, then closed
        {true, bad, reporttest::kListTemplate, false},  // Yes, but refused: the editor stays open
    };
    for (const Case& c : cases) {
        // Each case writes the file afresh, so a save made by an earlier case does not carry over.
        home.addTemplate("list.html", reporttest::kListTemplate);
        TemplateEditor editor(home.model(), "list", listData(1));
        // The editor is shown so that isVisible() tells whether reject() closed it.
        editor.show();
        editor.setTemplateText(c.text);
        MessageRecorder messages(c.saveAnswer);
        editor.reject();
        ASSERT_FALSE(messages.messages().empty());
        EXPECT_EQ(messages.messages().front().kind, MessageKind::Question);
        EXPECT_EQ(editor.isVisible(), !c.closes) << c.text.toStdString();
        EXPECT_EQ(home.readTemplate("list.html"), c.expectedFile) << c.text.toStdString();
    }
}
