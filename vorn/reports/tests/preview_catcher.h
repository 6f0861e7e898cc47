#pragma once
// For window tests that print: the shipped templates copied into the test's program folder, and the
// shared preview caught instead of shown. The test target defines VORN_MODEL_SOURCE_DIR.
#include "vorn/reports/report_preview.h"
#include "vorn/shell/modal.h"

#include <QDialog>
#include <QDir>
#include <QFile>
#include <QString>

namespace reporttest {

// The shipped template `name` (any letter case) into the program folder's model/.
inline void shipTemplate(const QString& programFolder, const QString& name) {
    QDir().mkpath(programFolder + "model");
    for (const QString& file : QDir(VORN_MODEL_SOURCE_DIR).entryList(QDir::Files))
        if (file.compare(name + ".html", Qt::CaseInsensitive) == 0)
            QFile::copy(QString(VORN_MODEL_SOURCE_DIR) + "/" + file, programFolder + "model/" + file);
}

// Catches the shared preview: what it would have shown, as text.
struct PreviewCatcher {
    PreviewCatcher()
        : hook([this](QDialog& d) {
              if (auto* pre = qobject_cast<vorn::TFORMPRE*>(&d)) {
                  ++shown;
                  html = pre->report().html;
                  title = pre->windowTitle();
              }
              return int(QDialog::Accepted);
          }) {}
    int shown = 0;
    QString html;
    QString title; // the window's title while it showed
    vorn::ScopedModalHook hook;
};

} // namespace reporttest
