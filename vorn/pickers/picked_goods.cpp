/*
 * Works out from a staged line's goods code (名称码) whether a pick filled it, and words the save
 * refusal for a line, naming its key when it has one.
 */
#include "vorn/pickers/picked_goods.h"

#include "ledgero/dbutil.h"

namespace vorn {

// The code is trimmed first, so a code of only spaces counts as no goods.
bool hasGoods(const QSqlRecord& line) {
    return !ledgero::readText(line.value(QString::fromUtf8("名称码"))).trimmed().isEmpty();
}

QList<QSqlRecord> linesWithGoods(const QList<QSqlRecord>& lines) {
    QList<QSqlRecord> out;
    for (const QSqlRecord& line : lines)
        if (hasGoods(line))
            out.append(line);
    return out;
}

QString lineRefusal(qsizetype row, const QString& fault) {
    return QString::fromUtf8("第%1行%2,请重新挑选物品或删除该行").arg(row).arg(fault);
}

// Row 3 with key "A1" gives "第3行(挑选码 A1)没有选中物品,请重新挑选物品或删除该行".
QString withoutGoodsRefusal(qsizetype row, const QSqlRecord& line) {
    if (hasGoods(line))
        return {};
    const QString key = ledgero::readText(line.value("key")).trimmed();
    return lineRefusal(row, key.isEmpty() ? QString::fromUtf8("没有选中物品")
                                          : QString::fromUtf8("(挑选码 %1)没有选中物品").arg(key));
}

} // namespace vorn
