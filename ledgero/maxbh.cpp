/*
 * Hands out codes from counter rows keyed by (biao, lie). getbm advances maxbm with a
 * compare-and-set update and retries on conflict. updatebm writes maxbm without any check.
 */
#include "ledgero/maxbh.h"

#include "ledgero/newfunc.h"

namespace ledgero {

const std::vector<FieldDef<Tmaxbh>>& Tmaxbh::fields() {
    static const std::vector<FieldDef<Tmaxbh>> defs = {
        {"biao", &Tmaxbh::biao},
        {"lie", &Tmaxbh::lie},
        {"maxbm", &Tmaxbh::maxbm},
    };
    return defs;
}

bool Tmaxbh::getbm() {
    // Read, then advance only if nobody advanced it in between; on a conflict read again.
    constexpr int kAttempts = 100;
    // Each pass rereads the counter, so a lost race costs one retry; after 100 lost races it gives
    // up.
    for (int attempt = 0; attempt < kAttempts; ++attempt) {
        QString storedBiao, storedLie, current;
        {
            QSqlQuery q = run(Connection,
                              Sql("SELECT biao, lie, maxbm FROM maxbh WHERE biao = :f_biao AND lie = :f_lie",
                                  {{":f_biao", textValue(biao)}, {":f_lie", textValue(lie)}}),
                              prefixes().read);
            if (!q.next())
                return false;
            // The key is kept as stored and used in the update, so the update targets exactly the
            // row that was read.
            storedBiao = readText(q.value(0));
            storedLie = readText(q.value(1));
            current = readText(q.value(2));
        }
        bool overflowed = false;
        const QString next = incrementDigits(current, overflowed);
        // Overflow throws before anything is written.
        if (overflowed)
            throw DbError(prefixes().update + overflowMessage());
        QSqlQuery u = run(
            Connection,
            Sql("UPDATE maxbh SET maxbm = :f_new WHERE biao = :f_biao AND lie = :f_lie AND maxbm = :f_old",
                {{":f_new", next}, {":f_biao", storedBiao}, {":f_lie", storedLie}, {":f_old", current}}),
            prefixes().update);
        // Zero rows affected means the code was taken meanwhile; the loop reads the new value and
        // tries again.
        if (u.numRowsAffected() > 0) {
            biao = storedBiao;
            lie = storedLie;
            maxbm = next;
            return true;
        }
    }
    throw DbError(prefixes().update + QString::fromUtf8("计数器正被其他工作站同时使用，请重试"));
}

void Tmaxbh::updatebm() {
    // Unconditional: it overwrites any advance another workstation made since maxbm was read.
    run(Connection,
        Sql("UPDATE maxbh SET maxbm = :f_maxbm WHERE biao = :f_biao AND lie = :f_lie",
            {{":f_maxbm", textValue(maxbm)}, {":f_biao", textValue(biao)}, {":f_lie", textValue(lie)}}),
        prefixes().update);
}

} // namespace ledgero
