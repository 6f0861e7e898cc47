// Several workstations saving at the same moment, each on its own connection to one database.
#include "buy_test_support.h"
#include "vorn/stock/number_range.h"

#include <QSqlQuery>
#include <atomic>
#include <barrier>
#include <gtest/gtest.h>
#include <thread>

using namespace vorn::stock;
using namespace selltest;
using vorntest::TestDb;

namespace {

// The kinds of document a station posts, one after another.
enum class Doc { SaleForward, SaleBackward, CustomerReturn, Receipt, SupplierReturn };

// What one station's thread did: documents posted, and the message of every SaveError it caught;
// the test expects no messages and every document posted.
struct Outcome {
    int posted = 0;
    QStringList faults;
};

} // namespace

// Runs once per engine named by GetParam; each case starts from the sample data, supplier S01 and
// two batches, X and Y, of goods 000001.
class ConcurrentSaves : public ::testing::TestWithParam<std::string> {
protected:
    ConcurrentSaves() : db(GetParam()) {
        addSample(db);
        buytest::addSupplier(db);
        batchX = addBatch(db, "000001", 1000, 2600, "X");
        batchY = addBatch(db, "000001", 1000, 2600, "Y");
    }

    // Posts one document of `kind` from `station` under the station's current number.
    void postOne(QSqlDatabase& server, buytest::InboundStation& station, Doc kind, Outcome& out) {
        // On a SaveError the message is kept and both staging tables are emptied, so a refused
        // document's lines never ride into the next one.
        try {
            if (kind == Doc::Receipt || kind == Doc::SupplierReturn) {
                const bool back = kind == Doc::SupplierReturn;
                // A receipt stages 2.5 at 2.43 into a new batch (batch 0 leaves kucunid empty),
                // and a supplier return takes 1.5 back out of batch Y.
                buytest::stageIn(station.scratch, {back ? -1.5 : 2.5, 2.43, "R", back ? batchY : 0});
                NumberRange range(station.folder, DocumentKind::Inbound);
                InboundHeader h = buytest::cashReceipt();
                // The number is read afresh from the range for every document, so each post must
                // have moved the range on for the next to differ.
                h.number = range.currentInRange();
                postInbound(server, station.scratch, h, {}, range);
            } else {
                if (kind == Doc::CustomerReturn) {
                    stage(station.scratch, {batchX, -0.5, 2.6, 4.1});
                } else {
                    // Lines of two batches in both orders: row locks taken line by line would deadlock.
                    const bool forward = kind == Doc::SaleForward;
                    stage(station.scratch, {forward ? batchX : batchY, 1.5, 2.6, 4.1});
                    stage(station.scratch, {forward ? batchY : batchX, 2, 2.6, 4.1});
                }
                NumberRange range(station.folder, DocumentKind::Outbound);
                OutboundHeader h = cashHeader();
                h.number = range.currentInRange();
                postOutbound(server, station.scratch, h, 0, range);
            }
            // Counted only when the post returns without throwing.
            ++out.posted;
        } catch (const SaveError& e) {
            out.faults << e.message();
            emptyStaging(station.scratch, "CHUKU");
            emptyStaging(station.scratch, "RUKU");
        }
    }

    TestDb db;
    int batchX = 0, batchY = 0;
};
VORN_ENGINE_SUITE(ConcurrentSaves);

TEST_P(ConcurrentSaves, SalesAndReturnsOfOneGoodsItemKeepTheLedgerChained) {
    // Four stations of 30 documents each make 120 documents on the server engine, and 60 on
    // SQLite.
    constexpr int kStations = 4;
    const int kDocsEach = GetParam() == "sqlite" ? 15 : 30;
    // Starting totals of quantity and value over all kucun rows; the ledger replay below begins
    // from them.
    const double before = db.scalar("SELECT SUM(qmkucun) FROM kucun").toDouble();
    const double valueBefore = db.scalar("SELECT SUM(qmjine) FROM kucun").toDouble();
    Outcome outcomes[kStations];
    // Each station posts over a connection of its own, all opened before any thread starts.
    QSqlDatabase servers[kStations];
    for (QSqlDatabase& server : servers)
        server = db.openAnother();
    // Every thread finishes its setup, then all four start posting at once, so their saves
    // overlap.
    std::barrier start(kStations);
    auto work = [&](int s) {
        buytest::InboundStation station;
        // Station s gets a range of its own: for s = 0 it is 0001000000 to 0001999999, starting at
        // 0001000000. This holds for both sales and purchases, so numbers never collide here and
        // any fault comes from locking.
        const QString first = QString("%1000000").arg(s + 1, 4, 10, QChar('0'));
        station.setRange(first, QString("%1999999").arg(s + 1, 4, 10, QChar('0')), first);
        vorn::writeOption(station.folder, "ruqsh", first);
        vorn::writeOption(station.folder, "rujsh", QString("%1999999").arg(s + 1, 4, 10, QChar('0')));
        vorn::writeOption(station.folder, "rudq", first);
        // Odd stations run sale backward, customer return, receipt, sale forward; even ones the
        // mirror. At any moment some stations take X then Y while others take Y then X.
        const Doc cycle[] = {s % 2 ? Doc::SaleBackward : Doc::SaleForward, Doc::CustomerReturn,
                             s % 2 ? Doc::Receipt : Doc::SupplierReturn,
                             s % 2 ? Doc::SaleForward : Doc::SaleBackward};
        start.arrive_and_wait();
        for (int i = 0; i < kDocsEach; ++i)
            postOne(servers[s], station, cycle[i % 4], outcomes[s]);
    };
    std::vector<std::thread> threads;
    for (int s = 0; s < kStations; ++s)
        threads.emplace_back(work, s);
    for (std::thread& t : threads)
        t.join();

    for (const Outcome& o : outcomes) {
        EXPECT_TRUE(o.faults.isEmpty()) << o.faults.join(" | ").toStdString();
        EXPECT_EQ(o.posted, kDocsEach);
    }
    // Every ledger row's balance is the one before it plus its own movement, and the last one is
    // what the batches hold.
    QSqlQuery q = ledgero::run(
        db.db(), ledgero::Sql("SELECT rukushuliang, chukushuliang, kucunshuliang, rukujine, chukujine, "
                              "kucunjine FROM kucunmx WHERE bm = '000001' ORDER BY id",
                              {}));
    // Running balance: each row adds its inbound and subtracts its outbound. For example, from
    // 2000, a row selling 1.5 must show 1998.5.
    double quantity = before, value = valueBefore;
    int row = 0, broken = 0;
    while (q.next()) {
        quantity += q.value(0).toDouble() - q.value(1).toDouble();
        value += q.value(3).toDouble() - q.value(4).toDouble();
        // A quantity may differ by 1e-6 and a value by half a cent.
        if (std::abs(q.value(2).toDouble() - quantity) > 1e-6 ||
            std::abs(q.value(5).toDouble() - value) > 0.005)
            ++broken;
        // Follow the stored balance, so one miss counts once.
        quantity = q.value(2).toDouble();
        value = q.value(5).toDouble();
        ++row;
    }
    EXPECT_EQ(broken, 0) << "of " << row << " ledger rows";
    // After the last row, the running balance must be what kucun holds in total.
    EXPECT_NEAR(quantity, db.scalar("SELECT SUM(qmkucun) FROM kucun").toDouble(), 1e-6);
    EXPECT_NEAR(value, db.scalar("SELECT SUM(qmjine) FROM kucun").toDouble(), 0.005);
}

// Each round both stations post the same outbound number; exactly one of them may succeed.
TEST_P(ConcurrentSaves, TwoStationsPostingOneNumberPostItOnce) {
    constexpr int kRounds = 8;
    constexpr int kLines = 12;
    QSqlDatabase servers[2] = {db.openAnother(), db.openAnother()};
    int postedPerRound[kRounds] = {};
    QStringList otherFaults[2];
    std::barrier start(2);
    auto work = [&](int s) {
        Workstation station;
        NumberRange range(station.folder, DocumentKind::Outbound);
        for (int r = 0; r < kRounds; ++r) {
            // Both stations were handed overlapping ranges: they hold the same current number.
            const QString number = QString("00000001%1").arg(r, 2, 10, QChar('0'));
            station.setRange("0000000100", "0000000199", number);
            for (int i = 0; i < kLines; ++i)
                stage(station.scratch, {s ? batchY : batchX, 1});
            OutboundHeader h = cashHeader();
            h.number = number;
            // The first wait lines both saves up. The second, after the post, keeps one station
            // from resetting its range for the next round while the other is still posting this
            // one.
            start.arrive_and_wait();
            try {
                postOutbound(servers[s], station.scratch, h, 0, range);
                // Both threads may add to the same round's counter, hence the atomic increment.
                std::atomic_ref<int>(postedPerRound[r]).fetch_add(1);
            } catch (const SaveError& e) {
                // The losing station may only see the "number already used" refusal; any other
                // message is kept as a fault.
                if (e.message() != u("出库单号ch%1已经用过,请重新分配出库单号.").arg(number))
                    otherFaults[s] << e.message();
                emptyStaging(station.scratch, "CHUKU");
            }
            start.arrive_and_wait();
        }
    };
    std::thread one(work, 0), two(work, 1);
    one.join();
    two.join();

    for (const QStringList& faults : otherFaults)
        EXPECT_TRUE(faults.isEmpty()) << faults.join(" | ").toStdString();
    for (int r = 0; r < kRounds; ++r)
        EXPECT_EQ(postedPerRound[r], 1) << "round " << r;
    // Eight distinct numbers and 96 rows: the winner's 12 lines in each round, none of the
    // loser's.
    EXPECT_EQ(db.scalar("SELECT COUNT(DISTINCT NUMBER1) FROM chuku").toInt(), kRounds);
    EXPECT_EQ(db.scalar("SELECT COUNT(*) FROM chuku").toInt(), kRounds * kLines);
}
