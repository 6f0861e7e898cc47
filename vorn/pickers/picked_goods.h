#pragma once
// The goods a pick chose for the lines of an entry grid: which lines hold goods, the only ones a total
// counts or a save stores, and the words a save refuses a line with.
#include <QList>
#include <QSqlRecord>
#include <QString>

namespace vorn {

// Whether a staged line holds goods: the goods code (名称码) a pick filled in.
bool hasGoods(const QSqlRecord& line);
// The lines that hold goods: the only ones a total counts.
QList<QSqlRecord> linesWithGoods(const QList<QSqlRecord>& lines);

// A save's refusal of the line the grid shows as row `row` (from 1) for `fault`, telling the clerk
// what to do about it.
QString lineRefusal(qsizetype row, const QString& fault);
// The refusal of line `row` when it holds no goods, naming its key when it has one; empty when the
// line holds goods.
QString withoutGoodsRefusal(qsizetype row, const QSqlRecord& line);

} // namespace vorn
