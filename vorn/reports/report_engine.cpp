/*
 * Turns report data into HTML through mustache templates and lays the result out on pages.
 * ReportData holds variables, named datasets of rows and per-dataset field kinds; rowsFromQuery,
 * rowsFromModel and columnKinds build them from queries, models and grids. rootData folds every
 * name to ASCII lower case, and FoldedContext folds the names it looks up the same way, so
 * template tags match fields whatever case an engine returns. prepareReport loads a template from
 * the folder, fills it and reads its page tag into a PreparedReport. That report can be saved to
 * and loaded from a versioned JSON file, painted through ReportPages, or written to PDF; failures
 * throw ReportError.
 */
#include "vorn/reports/report_engine.h"

#include "gridspill/gridspill.h"
#include "vorn/shell/main_window.h"
#include "vorn/widgets/datagrid.h"
#include "vorn/widgets/programfolder.h"

#include <QAbstractItemModel>
#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPdfWriter>
#include <QRegularExpression>
#include <QSaveFile>
#include <QSqlQuery>
#include <QSqlQueryModel>
#include <QSqlRecord>
#include <algorithm>
#include <mustache.hpp>
#include <vector>

namespace vorn {

namespace mustache = kainjow::mustache;

namespace {

// Written into every saved report. Loading refuses another format tag or a higher version, while
// files of this version or lower still open.
const QString kPreparedFormat = QStringLiteral("vorn-prepared-report");
constexpr int kPreparedVersion = 1;

// Field names differ in letter case between the engines (PostgreSQL folds them to lower case), so every
// name is compared in ASCII lower case; other UTF-8 bytes, Chinese names included, stay as they are.
std::string foldName(const std::string& name) {
    std::string out = name;
    // Only A to Z change. Every byte of a multi-byte UTF-8 sequence is 0x80 or above, so those
    // bytes pass unchanged; "Ph_BM" becomes "ph_bm".
    std::transform(out.begin(), out.end(), out.begin(),
                   [](char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; });
    return out;
}

std::string foldName(const QString& name) {
    return foldName(name.toStdString());
}

// A mustache context that looks names up in folded case; otherwise the library's own lookup rules.
class FoldedContext : public mustache::basic_context<std::string> {
public:
    explicit FoldedContext(const mustache::data* root) { push(root); }

    // Sections push at the front, so lookups search the innermost section first and fall back
    // outward; pop removes that front item again.
    void push(const mustache::data* data) override { items_.insert(items_.begin(), data); }
    void pop() override { items_.erase(items_.begin()); }

    // "." is the innermost item. Any other name is folded and split on dots, and the whole path is
    // tried in each item from innermost outward. For example, "Lines_First.BM" walks lines_first
    // and then bm, and an item where any part is missing is skipped.
    const mustache::data* get(const std::string& rawName) const override {
        if (rawName == ".")
            return items_.front();
        const std::string name = foldName(rawName);
        std::vector<std::string> parts;
        std::string::size_type start = 0;
        for (auto dot = name.find('.'); dot != std::string::npos; dot = name.find('.', start)) {
            parts.push_back(name.substr(start, dot - start));
            start = dot + 1;
        }
        parts.push_back(name.substr(start));
        for (const mustache::data* item : items_) {
            const mustache::data* var = item;
            for (const std::string& part : parts) {
                var = var->get(part);
                if (!var)
                    break;
            }
            if (var)
                return var;
        }
        return nullptr;
    }

    // Partials are looked up among the data like any other name.
    const mustache::data* get_partial(const std::string& name) const override { return get(name); }

private:
    std::vector<const mustache::data*> items_;
};

// &apos; is not an HTML 4 entity, and QTextDocument reads HTML 4.
std::string escapeHtml(const std::string& s) {
    std::string out;
    // Reserves a quarter extra for entities; the string still grows if more is needed.
    out.reserve(s.size() + s.size() / 4);
    for (const char c : s) {
        switch (c) {
        case '&':
            out += "&amp;";
            break;
        case '<':
            out += "&lt;";
            break;
        case '>':
            out += "&gt;";
            break;
        case '"':
            out += "&quot;";
            break;
        case '\'':
            out += "&#39;";
            break;
        default:
            out += c;
        }
    }
    return out;
}

// Field kinds by folded name.
using FoldedKinds = std::map<std::string, NumberKind>;

// A date without a time of day prints as the date alone, whichever engine it came from.
QString valueText(const QVariant& v, NumberKind kind) {
    // Null and invalid values print as empty text, not as "0" or a default date.
    if (v.isNull() || !v.isValid())
        return QString();
    // A value that numberIn accepts for its kind is formatted by numberDisplay before any type is
    // considered.
    if (double number = 0; numberIn(v, kind, &number))
        return numberDisplay(number, kind);
    switch (v.typeId()) {
    case QMetaType::QDateTime: {
        const QDateTime dt = v.toDateTime();
        return dt.time() == QTime(0, 0) ? dateDisplay(dt.date()) : dateTimeDisplay(dt);
    }
    case QMetaType::QDate:
        return dateDisplay(v.toDate());
    case QMetaType::QString: {
        // Engines that return dates as text give "YYYY-MM-DD 00:00:00"; only that form is cut to
        // its first 10 characters, and any other time of day keeps the full text.
        static const QRegularExpression storedDate(QStringLiteral("^\\d{4}-\\d{2}-\\d{2} 00:00:00$"));
        const QString s = v.toString();
        return storedDate.match(s).hasMatch() ? s.left(10) : s;
    }
    default:
        return v.toString();
    }
}

// Declared ahead because rowData and toData call each other for nested maps.
mustache::data toData(const QVariant& v, NumberKind kind = NumberKind::Plain);

// Each key is folded, and its kind is found by the folded name, Plain when the kinds have no
// entry.
mustache::data rowData(const QVariantMap& row, const FoldedKinds& kinds = {}) {
    mustache::data object{mustache::data::type::object};
    for (auto it = row.cbegin(); it != row.cend(); ++it) {
        const std::string name = foldName(it.key());
        const auto kind = kinds.find(name);
        object.set(name, toData(it.value(), kind == kinds.end() ? NumberKind::Plain : kind->second));
    }
    return object;
}

// Booleans stay booleans so sections can test them. Maps become objects and lists become lists,
// their items without kinds; every other value becomes text through valueText.
mustache::data toData(const QVariant& v, NumberKind kind) {
    switch (v.typeId()) {
    case QMetaType::Bool:
        return mustache::data(v.toBool());
    case QMetaType::QVariantMap:
        return rowData(v.toMap());
    case QMetaType::QVariantList:
    case QMetaType::QStringList: {
        mustache::data list{mustache::data::type::list};
        for (const QVariant& item : v.toList())
            list.push_back(toData(item));
        return list;
    }
    default:
        return mustache::data(valueText(v, kind).toStdString());
    }
}

// Every kinds entry whose key equals the dataset name without regard to case is merged, with field
// names folded.
FoldedKinds datasetKinds(const ReportData& data, const QString& dataset) {
    FoldedKinds folded;
    for (auto it = data.kinds.cbegin(); it != data.kinds.cend(); ++it)
        if (it.key().compare(dataset, Qt::CaseInsensitive) == 0)
            for (auto kind = it.value().cbegin(); kind != it.value().cend(); ++kind)
                folded[foldName(kind.key())] = kind.value();
    return folded;
}

// Each dataset "Lines" yields "lines" as a list of rows, "lines_count" as the row count in text,
// and "lines_first" as its first row, which is set only when the dataset has rows.
mustache::data rootData(const ReportData& data) {
    mustache::data root{mustache::data::type::object};
    for (auto it = data.variables.cbegin(); it != data.variables.cend(); ++it)
        root.set(foldName(it.key()), toData(it.value()));
    for (auto it = data.datasets.cbegin(); it != data.datasets.cend(); ++it) {
        const std::string name = foldName(it.key());
        const FoldedKinds kinds = datasetKinds(data, it.key());
        mustache::data list{mustache::data::type::list};
        for (const ReportRow& row : it.value())
            list.push_back(rowData(row, kinds));
        root.set(name, list);
        root.set(name + "_count", mustache::data(std::to_string(it.value().size())));
        if (!it.value().isEmpty())
            root.set(name + "_first", rowData(it.value().first(), kinds));
    }
    return root;
}

QString faultText(const QString& templateName, const QString& message) {
    return templateName.isEmpty() ? QStringLiteral("报表模板有错误: %1").arg(message)
                                  : QStringLiteral("报表模板 %1 有错误: %2").arg(templateName, message);
}

// A4 portrait by default, with margins of 15 mm left and right and 12 mm top and bottom.
QPageLayout defaultPageLayout(QPageLayout::Orientation orientation = QPageLayout::Portrait,
                              const QPageSize& size = QPageSize(QPageSize::A4)) {
    return QPageLayout(size, orientation, QMarginsF(15, 12, 15, 12), QPageLayout::Millimeter);
}

} // namespace

// The first dataset whose name matches without regard to case, or no rows.
ReportRows ReportData::dataset(const QString& name) const {
    for (auto it = datasets.cbegin(); it != datasets.cend(); ++it)
        if (it.key().compare(name, Qt::CaseInsensitive) == 0)
            return it.value();
    return {};
}

ReportRows rowsFromQuery(QSqlQuery& query) {
    ReportRows rows;
    // An inactive or non-SELECT query yields no rows instead of an error.
    if (!query.isActive() || !query.isSelect())
        return rows;
    // A query not yet stepped moves to its first row with next(); one already positioned is
    // rewound with first(), so rows a caller has stepped over are included.
    bool onRow = query.at() == QSql::BeforeFirstRow ? query.next() : query.first();
    while (onRow) {
        const QSqlRecord record = query.record();
        ReportRow row;
        // Keys are the field names as the driver reports them; a repeated name keeps the later
        // column's value.
        for (int i = 0; i < record.count(); ++i)
            row.insert(record.fieldName(i), record.value(i));
        rows << row;
        onRow = query.next();
    }
    return rows;
}

ReportRows rowsFromModel(QAbstractItemModel& model, int keyRole) {
    // Fetched completely first, so models that load rows lazily contribute every row.
    gridspill::fetchAll(model);
    QStringList keys;
    for (int c = 0; c < model.columnCount(); ++c)
        keys << model.headerData(c, Qt::Horizontal, keyRole).toString();
    ReportRows rows;
    for (int r = 0; r < model.rowCount(); ++r) {
        ReportRow row;
        for (int c = 0; c < keys.size(); ++c)
            row.insert(keys[c], model.index(r, c).data(Qt::DisplayRole));
        rows << row;
    }
    return rows;
}

FieldKinds columnKinds(const DataGrid& grid, const QStringList& names) {
    FieldKinds kinds;
    const QAbstractItemModel* model = grid.model();
    if (!model)
        return kinds;
    const auto* query = qobject_cast<const QSqlQueryModel*>(model);
    const QSqlRecord fields = query ? query->record() : QSqlRecord();
    for (int c = 0; c < model->columnCount(); ++c) {
        // A column's name is taken from `names` first, then from the query's field name, then from
        // the header text. For example, names {"bm"} over three query columns gives "bm" and then
        // the query's names for columns 1 and 2; columns with an empty name are skipped.
        const QString name = c < names.size() ? names[c]
                             : query          ? fields.fieldName(c)
                                              : model->headerData(c, Qt::Horizontal).toString();
        if (!name.isEmpty())
            kinds.insert(name, grid.columnKind(c));
    }
    return kinds;
}

ReportError::ReportError(const QString& message)
    : std::runtime_error(message.toStdString()), message_(message) {}

QString modelFolder() {
    // Windows read the folder from the login context; before a main window exists, the program's own.
    const QString home = fform1 ? fform1->EXEDIR.trimmed() : programFolder();
    return home + QStringLiteral("model/");
}

QString findTemplate(const QString& folder, const QString& name) {
    // Only names listed in the folder can match, so no name reaches a file outside it.
    const QString wanted = name.trimmed() + QStringLiteral(".html");
    const QDir dir(folder);
    // Files are sorted by name, and the first that matches without regard to case wins; with none,
    // the result is empty.
    for (const QString& file : dir.entryList(QDir::Files, QDir::Name))
        if (file.compare(wanted, Qt::CaseInsensitive) == 0)
            return dir.filePath(file);
    return QString();
}

QString loadTemplate(const QString& folder, const QString& name) {
    const QString path = findTemplate(folder, name);
    if (path.isEmpty())
        throw ReportError(QStringLiteral("找不到报表模板: %1").arg(QDir(folder).filePath(name + ".html")));
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw ReportError(QStringLiteral("无法读取报表模板 %1: %2").arg(path, file.errorString()));
    // Templates are read as UTF-8.
    return QString::fromUtf8(file.readAll());
}

QString templateError(const QString& templateText) {
    // Parses only, without data, and returns the library's error message for the text.
    const mustache::mustache tmpl{templateText.toStdString()};
    return QString::fromStdString(tmpl.error_message());
}

QString fillTemplate(const QString& templateText, const ReportData& data, const QString& templateName) {
    mustache::mustache tmpl{templateText.toStdString()};
    if (!tmpl.is_valid())
        throw ReportError(faultText(templateName, QString::fromStdString(tmpl.error_message())));
    // The escape is set before rendering, so values printed with {{ }} are escaped by escapeHtml
    // rather than by the library's own rule.
    tmpl.set_custom_escape(escapeHtml);
    const mustache::data root = rootData(data);
    FoldedContext context(&root);
    const std::string html = tmpl.render(context);
    // Checked again after rendering, since the library can report errors found while it renders.
    if (!tmpl.is_valid())
        throw ReportError(faultText(templateName, QString::fromStdString(tmpl.error_message())));
    return QString::fromStdString(html);
}

QPageLayout templatePageLayout(const QString& html) {
    // The tag must give name before content, both quoted. For example, content "A5 landscape"
    // gives A5 in landscape; unknown words are ignored, and the margins are the defaults in every
    // case.
    static const QRegularExpression meta(
        QStringLiteral("<meta\\s+name\\s*=\\s*[\"']page[\"']\\s+content\\s*=\\s*[\"']([^\"']*)[\"']"),
        QRegularExpression::CaseInsensitiveOption);
    const QRegularExpressionMatch m = meta.match(html);
    if (!m.hasMatch())
        return defaultPageLayout();
    QPageSize size(QPageSize::A4);
    auto orientation = QPageLayout::Portrait;
    for (const QString& word : m.captured(1).split(' ', Qt::SkipEmptyParts)) {
        if (word.compare("landscape", Qt::CaseInsensitive) == 0) {
            orientation = QPageLayout::Landscape;
            continue;
        }
        for (int id = 0; id <= int(QPageSize::LastPageSize); ++id) {
            if (QPageSize::key(QPageSize::PageSizeId(id)).compare(word, Qt::CaseInsensitive) == 0) {
                size = QPageSize(QPageSize::PageSizeId(id));
                break;
            }
        }
    }
    return defaultPageLayout(orientation, size);
}

PreparedReport prepareReport(const QString& folder, const QString& name, const ReportData& data) {
    const QString text = loadTemplate(folder, name);
    PreparedReport report;
    report.html = fillTemplate(text, data, name);
    // The layout is read from the template text, not from the filled HTML, so data values cannot
    // change the page.
    report.pageLayout = templatePageLayout(text);
    return report;
}

void savePreparedReport(const PreparedReport& report, const QString& path) {
    const QPageLayout& layout = report.pageLayout;
    const QSizeF size = layout.pageSize().size(QPageSize::Millimeter);
    const QMarginsF margins = layout.margins(QPageLayout::Millimeter);
    // The page is stored in millimetres, with margins in the order left, top, right, bottom, which
    // is the order loadPreparedReport reads them back.
    const QJsonObject page{
        {"width", size.width()},
        {"height", size.height()},
        {"orientation", layout.orientation() == QPageLayout::Landscape ? "landscape" : "portrait"},
        {"margins", QJsonArray{margins.left(), margins.top(), margins.right(), margins.bottom()}},
    };
    const QJsonObject root{
        {"format", kPreparedFormat}, {"version", kPreparedVersion}, {"page", page}, {"html", report.html}};
    // QSaveFile writes to a temporary file and replaces the target only on commit, so a failed
    // save leaves any earlier file as it was.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(QJsonDocument(root).toJson()) < 0 || !file.commit())
        throw ReportError(QStringLiteral("无法保存报表 %1: %2").arg(path, file.errorString()));
}

PreparedReport loadPreparedReport(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw ReportError(QStringLiteral("无法打开报表 %1: %2").arg(path, file.errorString()));
    // Malformed JSON gives an empty object, which then fails the format check below.
    const QJsonObject root = QJsonDocument::fromJson(file.readAll()).object();
    const QJsonObject page = root.value("page").toObject();
    const QJsonArray margins = page.value("margins").toArray();
    const QSizeF size(page.value("width").toDouble(), page.value("height").toDouble());
    if (root.value("format").toString() != kPreparedFormat ||
        root.value("version").toInt() > kPreparedVersion || !root.value("html").isString() ||
        size.isEmpty() || margins.size() != 4)
        throw ReportError(QStringLiteral("%1 不是可以打开的报表文件").arg(path));
    PreparedReport report;
    report.html = root.value("html").toString();
    report.pageLayout = QPageLayout(
        QPageSize(size, QPageSize::Millimeter),
        page.value("orientation").toString() == "landscape" ? QPageLayout::Landscape : QPageLayout::Portrait,
        QMarginsF(margins[0].toDouble(), margins[1].toDouble(), margins[2].toDouble(), margins[3].toDouble()),
        QPageLayout::Millimeter);
    return report;
}

namespace {

QFont reportFont() {
    QFont font;
    // The families are tried in order, at 10 points.
    font.setFamilies({QStringLiteral("Noto Sans CJK SC"), QStringLiteral("Noto Sans")});
    font.setPointSize(10);
    return font;
}

} // namespace

ReportPages::ReportPages(const PreparedReport& report)
    : HtmlPages(report.html, report.pageLayout, reportFont()) {}

void ReportPages::paint(QPagedPaintDevice& device, int fromPage, int toPage) const {
    // A false result from HtmlPages::paint becomes a ReportError.
    if (!HtmlPages::paint(device, fromPage, toPage))
        throw ReportError(QStringLiteral("无法输出报表"));
}

void writePdf(const PreparedReport& report, const QString& path) {
    // Opened here first for the reason of a failure; the PDF writer only says that it failed.
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        throw ReportError(QStringLiteral("无法写入 %1: %2").arg(path, file.errorString()));
    // Painted through the file opened above, with the report's own page layout set on the writer
    // before painting.
    const ReportPages pages(report);
    QPdfWriter writer(&file);
    writer.setPageLayout(report.pageLayout);
    writer.setTitle(pages.title());
    pages.paint(writer);
}

} // namespace vorn
