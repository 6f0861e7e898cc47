#pragma once
// Grid export to Excel (.xlsx). The sheet holds what the grid shows: its visible columns in their
// on-screen order under their header captions, its rows in the view's order (through the view's model,
// so sorting and filtering proxies count; rows a lazy model has not fetched yet are fetched), and the
// footer sums as a last row when the grid has them. A value the model gives as a number becomes a
// number cell, a date a date cell, and a text stays text even when it looks like a number ("00012").
#include <QHash>
#include <QModelIndex>
#include <QString>
#include <QStringList>

class QAbstractItemModel;
class QTableView;

namespace gridspill {

// Dynamic property of the view with its footer: a QVariantList indexed by logical column, an invalid
// entry leaving that footer cell empty. The shared grid widget keeps it up to date.
inline constexpr char kFooterProperty[] = "gridspillFooter";
// Dynamic property of the view with the Excel number format of each logical column ("0.00",
// "General", ...), as the grid shows its numbers; a missing entry means "General". A column with a
// format other than "General" also writes a text that reads as a number as a number, and a column with
// a number of decimals ("0.00", or up to four: "0.00##") holds its numbers rounded to the most it shows,
// as the grid shows them.
inline constexpr char kNumberFormatsProperty[] = "gridspillNumberFormats";

// Reads every row a lazy model (a query model, or a proxy over one) still holds back under `parent`.
// Stops as soon as a fetch brings no row: a query model that never ran a statement says it has more
// for ever.
void fetchAll(QAbstractItemModel& model, const QModelIndex& parent = QModelIndex());

// `value` at `decimals` decimals (0 or more) as the books round it: its decimal to 15 significant
// digits (as PostgreSQL reads a double into a numeric) rounded half away from zero, as
// round(x::numeric, n) does. Where 15 digits do not reach those decimals (cents of 10^13 and more),
// the shortest decimal that reads back as the value is rounded instead, so a number typed with its
// cents shows them: 12345678901234.56 at 2 decimals is "12345678901234.56". SQLite's ROUND(x, n) gives the
// same for the books' figures; it rounds the binary value up by a small margin instead, so the rare sum whose
// binary residue lies further below a half cent than that margin rounds down there. 1.5 × 0.15, held as
// 0.22499999999999998, gives "0.23" and 2.675 (held as 2.67499…) "2.68", where printf gives "0.22" and
// "2.67". Grids, prints and sheets show this.
QString decimalText(double value, int decimals);

// What a sheet may carry beyond the grid itself.
struct SheetOptions {
    QString sheetName;                // empty: the workbook's default name
    QStringList titleLines;           // one row each above the header row, the first in bold
    QHash<QString, QString> captions; // header text -> the caption the sheet shows in its place
};

// Writes the sheet to `path`. On failure returns false, leaves no file behind when the failure came
// before saving, and puts the reason into `error` when given. The view and its current row are left as
// they were.
bool writeXlsx(const QTableView& view, const QString& path, QString* error = nullptr);
bool writeXlsx(const QTableView& view, const QString& path, const SheetOptions& options,
               QString* error = nullptr);

} // namespace gridspill

// Ask for a file name, write the grid there and open the file with the desktop's application for it.
// A failure is shown in a message box. Both do the same for any grid: plain grids call the first, grids
// with footer sums the second.
void ExportToExcel(QTableView* grid);
void ExportToExcelDBGrideh(QTableView* grid);
