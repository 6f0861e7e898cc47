#pragma once
// Reports: a Mustache HTML template from the program's model/ folder, filled from a window's datasets and
// report variables, laid out on pages by QTextDocument (table header rows repeat on every page) and
// painted page by page with a page header and page numbers, for the preview, the printer and PDF files.
#include "vorn/widgets/htmlpages.h"
#include "vorn/widgets/numberformat.h"

#include <QHash>
#include <QList>
#include <QMap>
#include <QPageLayout>
#include <QSizeF>
#include <QString>
#include <QVariantMap>
#include <memory>
#include <stdexcept>

class QAbstractItemModel;
class QPagedPaintDevice;
class QSqlQuery;

namespace vorn {

class DataGrid;

using ReportRow = QVariantMap;
using ReportRows = QList<ReportRow>;

// The dataset a window prints; templates walk it with {{#rows}}…{{/rows}}.
inline const QString kMainDataset = QStringLiteral("rows");

// How the numbers of a dataset's fields print, by field name: as the grid listing them shows them.
// Numbers of a field without a kind print as Plain ones.
using FieldKinds = QHash<QString, NumberKind>;

// What a window hands to a template. Totals and money texts are computed by the window and passed as
// variables. Besides each dataset `name`, a template sees `name_count` and `name_first` (its first row).
// Names of datasets, variables and fields are matched without regard to letter case.
struct ReportData {
    QMap<QString, ReportRows> datasets;
    QMap<QString, FieldKinds> kinds; // by dataset name
    QVariantMap variables;

    ReportRows& rows(const QString& name = kMainDataset) { return datasets[name]; }
    ReportRows dataset(const QString& name) const; // empty when absent (names without case)
};

// The rows of a query from its first row on; keys are the field names.
ReportRows rowsFromQuery(QSqlQuery& query);
// The rows of a model (a grid's contents, all of them fetched); keys are the horizontal header texts of
// `keyRole`, values what the cells display.
ReportRows rowsFromModel(QAbstractItemModel& model, int keyRole = Qt::DisplayRole);
// The kinds `grid` shows its columns by, under the names its rows carry in a dataset: `names` holds one
// per logical column; without them, the field names of a query model, else the header texts.
FieldKinds columnKinds(const DataGrid& grid, const QStringList& names = {});

// A template that cannot be found, read or filled; the text is for the user.
class ReportError : public std::runtime_error {
public:
    explicit ReportError(const QString& message);
    QString message() const { return message_; }

private:
    QString message_;
};

// The program folder's "model/" (VORN_HOME replaces the program folder when set), with a trailing "/".
QString modelFolder();
// The path of template `name` ("kcmx" finds "KCMX.html") in `folder`; empty when there is none.
QString findTemplate(const QString& folder, const QString& name);
// The text of template `name`; throws ReportError when it is missing or unreadable.
QString loadTemplate(const QString& folder, const QString& name);

// Empty when `templateText` parses, else the parser's message.
QString templateError(const QString& templateText);
// The filled HTML; throws ReportError (with `templateName` in the text) when the template is faulty.
QString fillTemplate(const QString& templateText, const ReportData& data,
                     const QString& templateName = QString());

// The page a template asks for with <meta name="page" content="A4 landscape">; A4 portrait otherwise.
QPageLayout templatePageLayout(const QString& html);

// A filled report with its page settings: what the preview shows, prints and saves.
struct PreparedReport {
    QString html;
    QPageLayout pageLayout;

    bool isEmpty() const { return html.isEmpty(); }
};

// Loads, fills and takes the page settings of template `name` from `folder`; throws ReportError.
PreparedReport prepareReport(const QString& folder, const QString& name, const ReportData& data);

// Prepared reports saved by the preview: a small JSON file of our own holding the HTML and the page.
inline const QString kPreparedReportSuffix = QStringLiteral("vrp");
void savePreparedReport(const PreparedReport& report, const QString& path); // throws ReportError
PreparedReport loadPreparedReport(const QString& path);                     // throws ReportError

// The page painter: lays a prepared report out on its pages and paints them one by one, the same on the
// preview, the printer and a PDF file.
class ReportPages : public HtmlPages {
public:
    explicit ReportPages(const PreparedReport& report);

    // Every page (or the printer's chosen page range) on `device`, which must use the report's page layout;
    // throws ReportError when the device cannot be painted on.
    void paint(QPagedPaintDevice& device, int fromPage = 0, int toPage = 0) const;
};

// Writes the report as a PDF file; throws ReportError when the file cannot be written.
void writePdf(const PreparedReport& report, const QString& path);

} // namespace vorn
