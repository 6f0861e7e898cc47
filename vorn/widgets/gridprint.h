#pragma once
// A grid as printed: the rows and columns it shows, as an HTML table for QTextDocument.
#include <QString>
#include <QStringList>
#include <QVector>

class QTableView;

namespace vorn {

struct GridPrintSettings {
    QString title;      // centred above the table; none when empty
    QString fontFamily; // of the whole page
    int titlePointSize = 16;
};

// `rows` are the model rows to print, in order; `footer` holds one text per logical column (empty
// list: no footer line). Columns are those not hidden, in the order the user sees them.
QString gridHtml(const QTableView& view, const QVector<int>& rows, const QStringList& footer,
                 const GridPrintSettings& settings);

} // namespace vorn
