#pragma once
// Helpers of the stock query tests: ledger and document rows put straight into the database, the
// shipped templates copied into the test's program folder, the preview caught instead of shown, and a
// look into the .xlsx files the export buttons write.
#include "ledgero/utf8.h"
#include "testdb.h"
#include "vorn/reports/tests/preview_catcher.h"
#include "vorn/shell/modal.h"
#include "xlsx_peek.h"

#include <QApplication>
#include <QDesktopServices>
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QLineEdit>
#include <QTimer>
#include <QUrl>
#include <functional>

namespace querytest {

struct LedgerRow {
    QString bm, rq, danhao, zhaiyao;
    double in, out, balance, balanceAmount;
};

inline void addLedgerRow(vorntest::TestDb& t, const LedgerRow& r) {
    t.exec(
        "INSERT INTO kucunmx (bm, mc, rq, danhao, zhaiyao, rukushuliang, rukujine, chukushuliang, chukujine, "
        "kucunshuliang, kucundanjia, kucunjine, czy) VALUES (:bm, :mc, :rq, :dh, :zy, :in, :inje, :out, "
        ":outje, :q, :dj, :je, '01')",
        {{":bm", r.bm},
         {":mc", u("阿莫西林")},
         {":rq", ledgero::dateValue(r.rq)},
         {":dh", r.danhao},
         {":zy", r.zhaiyao},
         {":in", r.in},
         {":inje", r.in * 2},
         {":out", r.out},
         {":outje", r.out * 2},
         {":q", r.balance},
         {":dj", r.balance == 0 ? 0.0 : r.balanceAmount / r.balance},
         {":je", r.balanceAmount}});
}

using reporttest::PreviewCatcher;
using reporttest::shipTemplate;

// Calls `answer` with the next modal dialog of that class once it is showing.
template <class Dialog> void answerNext(std::function<void(Dialog*)> answer) {
    QTimer::singleShot(10, [answer] {
        if (auto* dialog = qobject_cast<Dialog*>(QApplication::activeModalWidget()))
            answer(dialog);
        else
            answerNext<Dialog>(answer);
    });
}

// Answers the export's file dialog with `path`.
inline void saveExportAs(const QString& path) {
    answerNext<QFileDialog>([path](QFileDialog* dialog) {
        if (auto* name = dialog->findChild<QLineEdit*>("fileNameEdit"))
            name->setText(path);
        static_cast<QDialog*>(dialog)->accept();
    });
}

// Stands in for the desktop's application, so no spreadsheet program starts.
class UrlCatcher : public QObject {
    Q_OBJECT
public:
    UrlCatcher() { QDesktopServices::setUrlHandler("file", this, "open"); }
    ~UrlCatcher() override { QDesktopServices::unsetUrlHandler("file"); }
    QList<QUrl> opened;
public slots:
    void open(const QUrl& url) { opened << url; }
};

using vorntest::sheetRowCount;

} // namespace querytest
