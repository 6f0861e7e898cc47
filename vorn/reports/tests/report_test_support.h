#pragma once
// Small helpers of the report tests: a program folder with templates of the test's own, a paint device
// that records the texts drawn on it, and rows to print.
#include "painted_text.h"
#include "vorn/reports/report_engine.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QStringList>
#include <QTemporaryDir>

namespace reporttest {

// A program folder (VORN_HOME) with a model/ folder, for as long as the object lives.
class ProgramFolder {
public:
    ProgramFolder() : previous_(qgetenv("VORN_HOME")) {
        QDir(dir_.path()).mkdir("model");
        qputenv("VORN_HOME", dir_.path().toUtf8());
    }
    ~ProgramFolder() {
        if (previous_.isEmpty())
            qunsetenv("VORN_HOME");
        else
            qputenv("VORN_HOME", previous_);
    }
    QString model() const { return dir_.path() + "/model/"; }
    QString path(const QString& file) const { return dir_.path() + "/" + file; }
    QString addTemplate(const QString& fileName, const QString& text) const {
        QFile f(model() + fileName);
        f.open(QIODevice::WriteOnly);
        f.write(text.toUtf8());
        return f.fileName();
    }
    QString readTemplate(const QString& fileName) const {
        QFile f(model() + fileName);
        f.open(QIODevice::ReadOnly);
        return QString::fromUtf8(f.readAll());
    }

private:
    QTemporaryDir dir_;
    QByteArray previous_;
};

// A list template whose header row must repeat on every page.
inline const QString kListTemplate = QStringLiteral(
    "<html><head><title>测试清单</title></head><body><h2>{{title}}</h2>"
    "<table width=\"100%\" border=\"1\" cellspacing=\"0\"><thead><tr><th>名称码</th><th>名称</th>"
    "<th>数量</th></tr></thead><tbody>{{#rows}}<tr><td>{{bm}}</td><td>{{名称}}</td><td>{{数量}}</td></tr>"
    "{{/rows}}</tbody></table></body></html>");

inline vorn::ReportRows numberedRows(int count) {
    vorn::ReportRows rows;
    for (int i = 1; i <= count; ++i)
        rows << vorn::ReportRow{{"bm", QString("R%1").arg(i, 3, 10, QChar('0'))},
                                {"名称", QString("商品%1").arg(i)},
                                {"数量", double(i)}};
    return rows;
}

// One page's worth of drawing at 96 dpi; `texts()` holds every text drawn on it, in order.
using vorntest::TextRecordingPage;

} // namespace reporttest
