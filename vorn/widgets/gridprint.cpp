/*
 * Builds the HTML table that printing lays out: the view's unhidden columns in the order the user
 * sees them, the given model rows, then an optional bold footer row. Each cell's text and
 * alignment come from the view's delegate for that index when it is a GridDelegate, so the page
 * shows what the screen does; other delegates give their displayText and the model's alignment
 * role. Titles, header texts, cell texts and footer texts are all HTML-escaped.
 */
#include "vorn/widgets/gridprint.h"

#include "vorn/widgets/datagrid.h"

#include <QAbstractItemModel>
#include <QHeaderView>
#include <QStyledItemDelegate>
#include <QTableView>

namespace vorn {

namespace {

// Judged on the edit value, so a number the model shows as text still counts.
bool isNumber(const QVariant& v) {
    switch (v.typeId()) {
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Double:
    case QMetaType::Float:
        return true;
    default:
        return false;
    }
}

// The model's own alignment wins; without one a number goes right. AlignRight is checked before
// AlignHCenter, and left or no alignment adds no attribute.
QString alignAttribute(const QVariant& alignment, bool number) {
    Qt::Alignment a = alignment.isValid() ? Qt::Alignment(alignment.toInt()) : Qt::Alignment();
    if (!alignment.isValid() && number)
        a = Qt::AlignRight;
    if (a & Qt::AlignRight)
        return QStringLiteral(" align=\"right\"");
    if (a & Qt::AlignHCenter)
        return QStringLiteral(" align=\"center\"");
    return {};
}

// The text as the grid's delegate shows it, so the page matches the screen.
QString cellText(const QTableView& view, const QModelIndex& index) {
    const QVariant value = index.data(Qt::DisplayRole);
    // GridDelegate derives from QStyledItemDelegate, so it must be tried first or the second cast
    // would take it and skip its number formatting.
    if (auto* grid = qobject_cast<GridDelegate*>(view.itemDelegateForIndex(index)))
        return grid->cellText(index);
    if (auto* delegate = qobject_cast<QStyledItemDelegate*>(view.itemDelegateForIndex(index)))
        return delegate->displayText(value, view.locale());
    return value.toString();
}

QString cellAlign(const QTableView& view, const QModelIndex& index) {
    if (auto* grid = qobject_cast<GridDelegate*>(view.itemDelegateForIndex(index)))
        return alignAttribute(int(grid->cellAlignment(index)), false);
    return alignAttribute(index.data(Qt::TextAlignmentRole), isNumber(index.data(Qt::EditRole)));
}

} // namespace

QString gridHtml(const QTableView& view, const QVector<int>& rows, const QStringList& footer,
                 const GridPrintSettings& settings) {
    const QAbstractItemModel* model = view.model();
    const QHeaderView* header = view.horizontalHeader();
    QVector<int> columns;
    // Without a model no column is collected, so no cell asks the model for anything.
    for (int visual = 0; model && visual < header->count(); ++visual) {
        const int logical = header->logicalIndex(visual);
        if (!header->isSectionHidden(logical))
            columns << logical;
    }

    QString html =
        QStringLiteral("<html><body style=\"font-family:'%1';\">").arg(settings.fontFamily.toHtmlEscaped());
    if (!settings.title.isEmpty())
        html += QStringLiteral("<p align=\"center\" style=\"font-size:%1pt;\">%2</p>")
                    .arg(settings.titlePointSize)
                    .arg(settings.title.toHtmlEscaped());
    html += QStringLiteral("<table border=\"1\" cellspacing=\"0\" cellpadding=\"3\" width=\"100%\">");
    // A header row in <thead> repeats on every printed page.
    html += QStringLiteral("<thead><tr>");
    for (int c : columns)
        html += QStringLiteral("<th>%1</th>")
                    .arg(model->headerData(c, Qt::Horizontal).toString().toHtmlEscaped());
    html += QStringLiteral("</tr></thead>");
    for (int r : rows) {
        html += QStringLiteral("<tr>");
        for (int c : columns) {
            const QModelIndex index = model->index(r, c);
            html += QStringLiteral("<td%1>%2</td>")
                        .arg(cellAlign(view, index), cellText(view, index).toHtmlEscaped());
        }
        html += QStringLiteral("</tr>");
    }
    if (!footer.isEmpty()) {
        html += QStringLiteral("<tr>");
        for (int c : columns) {
            // Footer texts are by logical column; a shorter list leaves the remaining cells blank.
            const QString text = c < footer.size() ? footer.at(c) : QString();
            bool number = false;
            // A footer text that reads as a number, such as "12.5", is right-aligned like the
            // figures above it; words stay left.
            text.toDouble(&number);
            html += QStringLiteral("<td%1><b>%2</b></td>")
                        .arg(number ? QStringLiteral(" align=\"right\"") : QString(), text.toHtmlEscaped());
        }
        html += QStringLiteral("</tr>");
    }
    html += QStringLiteral("</table></body></html>");
    return html;
}

} // namespace vorn
