#pragma once
// Column layouts of a grid (order, widths, hidden columns) in a small text file of their own.
#include <QString>

class QHeaderView;

namespace vorn {

// Writes the layout of every section of `header`; false when the file cannot be written.
bool saveColumnLayout(const QHeaderView& header, const QString& path);
// Applies a saved layout; false when the file is missing, unreadable or was written for other
// columns (a different count or other titles), in which case the header is left as it was.
bool restoreColumnLayout(QHeaderView& header, const QString& path);

} // namespace vorn
