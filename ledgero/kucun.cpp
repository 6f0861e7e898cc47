/*
 * Maps TKucun members to the columns of the batch stock table and implements its stock queries and
 * writes. getkucun and is0 only read sums per goods code. Updatekucun and Updatekucunruku both go
 * through writeBatch. writeBatch moves the stored amounts by what changed since readRecord took
 * its snapshot, so a concurrent draw-down from another workstation is kept. It then loads the
 * values the update returned back into the fields.
 */
#include "ledgero/kucun.h"

#include "ledgero/newfunc.h"

namespace ledgero {

// Built once on first call and shared by every TKucun; only ID carries the third value true.
const std::vector<FieldDef<TKucun>>& TKucun::fields() {
    static const std::vector<FieldDef<TKucun>> defs = {
        {"ID", &TKucun::ID, true},     {"RQ", &TKucun::RQ},
        {"GUIGE", &TKucun::GUIGE},     {"BM", &TKucun::BM},
        {"MC", &TKucun::MC},           {"CHANDI", &TKucun::CHANDI},
        {"PZWH", &TKucun::PZWH},       {"SHULIANG", &TKucun::SHULIANG},
        {"DW", &TKucun::DW},           {"DANJIA", &TKucun::DANJIA},
        {"JINE", &TKucun::JINE},       {"BZ1", &TKucun::BZ1},
        {"BZ2", &TKucun::BZ2},         {"YXQ", &TKucun::YXQ},
        {"qmkucun", &TKucun::qmkucun}, {"qmjine", &TKucun::qmjine},
    };
    return defs;
}

bool TKucun::getkucun(const QString& code) {
    if (code.isEmpty())
        throw DbError(QString::fromUtf8("没有提供编码 "));
    QSqlQuery own;
    QSqlQuery& q =
        execute(Sql("SELECT bm, SUM(qmkucun) AS qmkucun, SUM(qmjine) AS qmjine FROM kucun WHERE bm = :bm "
                    "GROUP BY bm",
                    {{":bm", code}}),
                prefixes().read, own);
    // GROUP BY yields no row when the code has no batch, so the fields stay untouched and the
    // result is false.
    if (!q.next())
        return false;
    BM = readText(q.value(0));
    qmkucun = readDouble(q.value(1));
    qmjine = readDouble(q.value(2));
    return true;
}

bool TKucun::is0() {
    // COALESCE counts NULL quantities as zero so one empty row cannot turn the whole sum NULL.
    QSqlQuery q = run(
        Connection,
        Sql("SELECT SUM(COALESCE(qmkucun, 0)) AS kucun FROM kucun WHERE bm = :bm", {{":bm", textValue(BM)}}),
        prefixes().read);
    // No row reads as a total of zero, so a code without batches counts as zero stock.
    const double total = q.next() ? readDouble(q.value(0)) : 0.0;
    // Rounding to kStockDecimals before the comparison lets a tiny floating residue left by the
    // sum still count as zero.
    return roundTo(total, kStockDecimals) == 0.0;
}

void TKucun::Updatekucun() {
    writeBatch(false);
}

void TKucun::Updatekucunruku() {
    writeBatch(true);
}

void TKucun::readRecord(const QSqlRecord& rec) {
    RowBase<TKucun>::readRecord(rec);
    // The snapshot carries ID so writeBatch can tell whether it belongs to the batch being
    // written.
    stored_ = Stored{ID, qmkucun, qmjine, SHULIANG, JINE};
}

void TKucun::writeBatch(bool received) {
    struct Amount {
        const char* column;
        double TKucun::*field;
        double Stored::*stored;
    };
    // qmkucun and qmjine are written on every call; a return (received) also writes SHULIANG and
    // JINE.
    std::vector<Amount> amounts{{"qmkucun", &TKucun::qmkucun, &Stored::qmkucun},
                                {"qmjine", &TKucun::qmjine, &Stored::qmjine}};
    if (received) {
        amounts.push_back({"SHULIANG", &TKucun::SHULIANG, &Stored::shuliang});
        amounts.push_back({"JINE", &TKucun::JINE, &Stored::jine});
    }
    // Relative to what was read: an unchanged row takes the new value exactly, a row another
    // workstation changed meanwhile moves by this object's difference on top of that change.
    const bool relative = stored_ && stored_->id == ID;
    QStringList sets;
    Binds binds{{":id", ID}};
    for (size_t i = 0; i < amounts.size(); ++i) {
        const QString col = QString::fromLatin1(amounts[i].column);
        const double now = this->*amounts[i].field;
        const QString n = QString(":n%1").arg(i);
        binds.emplace_back(n, now);
        if (relative) {
            const double before = (*stored_).*amounts[i].stored;
            const QString r = QString(":r%1").arg(i), d = QString(":d%1").arg(i);
            // Example: the snapshot read qmkucun 10 and the field is now 7. If the column still
            // holds 10 it becomes 7. If another workstation meanwhile left 8, it becomes 8 + (7 −
            // 10) = 5.
            sets << QString("%1 = CASE WHEN COALESCE(%1, 0) = %2 THEN %3 ELSE COALESCE(%1, 0) + %4 END")
                        .arg(col, r, n, d);
            binds.emplace_back(r, before);
            binds.emplace_back(d, now - before);
        } else {
            // Absolute write: the column takes the field value whatever it holds now.
            sets << col + " = " + n;
        }
    }
    QSqlQuery own;
    // RETURNING hands back the amounts as stored after this update, including any concurrent
    // change.
    QSqlQuery& q = execute(Sql("UPDATE kucun SET " + sets.join(", ") +
                                   " WHERE ID = :id RETURNING qmkucun, qmjine, SHULIANG, JINE",
                               binds),
                           prefixes().update, own);
    // No row returned means no batch with this ID; the fields and snapshot stay as they were.
    if (!q.next())
        return;
    // Refreshing the snapshot makes a second write on this object relative to this result, not to
    // the first read.
    stored_ = Stored{ID, readDouble(q.value(0)), readDouble(q.value(1)), readDouble(q.value(2)),
                     readDouble(q.value(3))};
    // Only the amounts written here are copied back; on a draw-down SHULIANG and JINE keep their
    // field values.
    for (const Amount& a : amounts)
        this->*a.field = (*stored_).*a.stored;
}

} // namespace ledgero
