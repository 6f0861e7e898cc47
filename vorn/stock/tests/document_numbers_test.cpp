// How a save takes its document number when other workstations and programs are busy at the same
// moment: another workstation posting the same number, a range assigned while the window is open,
// another program holding the settings file's lock.
#include "buy_test_support.h"
#include "ledgero/dialect.h"
#include "paramio/inifile.h"
#include "vorn/stock/number_range.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSqlDriver>
#include <QThread>
#include <atomic>
#include <functional>
#include <gtest/gtest.h>
#include <sqlite3.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

using namespace vorn::stock;
using namespace selltest;
using buytest::InboundStation;
using vorntest::TestDb;

namespace {

// One kind of document as a workstation saves it, so each case runs for a sale and a purchase.
struct Kind {
    const char* name;
    DocumentKind kind;
    const char* staging; // CHUKU or RUKU
    const char* posted;  // chuku or ruku
    const char* current; // the range's current-number key
};
const Kind kKinds[] = {{"sale", DocumentKind::Outbound, "CHUKU", "chuku", "chudq"},
                       {"purchase", DocumentKind::Inbound, "RUKU", "ruku", "rudq"}};

// Waits until `holds` is true or `done` is set; true when `holds` came first.
bool waitFor(const std::function<bool()>& holds, const std::atomic<bool>& done) {
    while (!done) {
        if (holds())
            return true;
        QThread::msleep(2);
    }
    return holds();
}

// Tells when a connection stands waiting for the database's write lock that another one holds.
class WriteLockWaits {
public:
    WriteLockWaits(TestDb& db, QSqlDatabase& waiter) : db_(db) {
        if (db.engine() == ledgero::Engine::PostgreSQL) {
            QSqlQuery q = ledgero::run(waiter, ledgero::Sql("SELECT pg_backend_pid()", {}));
            q.next();
            pid_ = q.value(0);
            watcher_ = db.openAnother();
            return;
        }
        // SQLite lets a waiter retry through its busy handler: this one notes the wait and retries.
        const QVariant handle = waiter.driver()->handle();
        sqlite3* connection = *static_cast<sqlite3* const*>(handle.constData());
        sqlite3_busy_handler(
            connection,
            [](void* seen, int) {
                static_cast<std::atomic<bool>*>(seen)->store(true);
                sqlite3_sleep(1);
                return 1;
            },
            &seen_);
    }
    bool waiting() {
        if (db_.engine() != ledgero::Engine::PostgreSQL)
            return seen_;
        QSqlQuery q =
            ledgero::run(watcher_, ledgero::Sql("SELECT wait_event_type FROM pg_stat_activity WHERE pid = :p",
                                                {{":p", pid_}}));
        return q.next() && q.value(0).toString() == "Lock";
    }

private:
    TestDb& db_;
    QVariant pid_;
    QSqlDatabase watcher_;
    std::atomic<bool> seen_{false};
};

// True while this process has the settings lock of `folder` open: a write waiting for it, when another
// program holds it.
bool waitsForTheSettingsLock(const QString& folder) {
    const QString lock = QFileInfo(folder + ".paramio-lock").absoluteFilePath();
    const QDir fds("/proc/self/fd");
    for (const QFileInfo& fd : fds.entryInfoList(QDir::Files | QDir::System | QDir::NoDotAndDotDot))
        if (fd.symLinkTarget() == lock)
            return true;
    return false;
}

// Another program holding the lock every settings write in `folder` takes, until released.
class HeldSettingsLock {
public:
    explicit HeldSettingsLock(const QString& folder) {
        int held[2], release[2];
        if (::pipe(held) != 0 || ::pipe(release) != 0)
            return;
        pid_ = ::fork();
        if (pid_ == 0) {
            ::close(held[0]);
            ::close(release[1]);
            paramio::FolderWriteLock lock(folder);
            char c = 1;
            (void)!::write(held[1], &c, 1);
            (void)!::read(release[0], &c, 1);
            ::_exit(0);
        }
        ::close(held[1]);
        ::close(release[0]);
        release_ = release[1];
        char c = 0;
        ok_ = ::read(held[0], &c, 1) == 1;
        ::close(held[0]);
    }
    ~HeldSettingsLock() { release(); }
    bool held() const { return ok_; }
    void release() {
        if (release_ < 0)
            return;
        ::close(release_);
        release_ = -1;
        ::waitpid(pid_, nullptr, 0);
    }

private:
    pid_t pid_ = -1;
    int release_ = -1;
    bool ok_ = false;
};

} // namespace

class DocumentNumbers : public ::testing::TestWithParam<std::string> {
protected:
    DocumentNumbers() : db(GetParam()), sample(addSample(db)) { buytest::addSupplier(db); }

    // The current number of `kind`'s range in station `ws`: 0000000007 for sales, 0000000003 for
    // purchases.
    static QString number(const Kind& kind, InboundStation& ws) {
        return NumberRange(ws.folder, kind.kind).currentInRange();
    }
    static QString shown(const Kind& kind, const QString& number) {
        return documentPrefix(kind.kind) + number;
    }
    // Stages one line of `kind` drawn from (or received into) batch A.
    void stageOne(const Kind& kind, InboundStation& ws) {
        if (kind.kind == DocumentKind::Outbound)
            stage(ws.scratch, {sample.batchA, 2});
        else
            buytest::stageIn(ws.scratch, {2});
    }
    // Saves what `ws` has staged under `number`: "" when posted, else the refusal.
    QString save(const Kind& kind, QSqlDatabase& server, InboundStation& ws, const QString& number) {
        NumberRange range(ws.folder, kind.kind);
        try {
            if (kind.kind == DocumentKind::Outbound) {
                OutboundHeader h = cashHeader();
                h.number = number;
                postOutbound(server, ws.scratch, h, 5.2, range);
            } else {
                InboundHeader h = buytest::cashReceipt();
                h.number = number;
                postInbound(server, ws.scratch, h, {}, range);
            }
        } catch (const SaveError& e) {
            return e.message();
        }
        return QString();
    }
    int postedUnder(const Kind& kind, const QString& shownNumber) {
        return db
            .scalar(QString("SELECT COUNT(*) FROM %1 WHERE NUMBER1 = :n").arg(kind.posted),
                    {{":n", shownNumber}})
            .toInt();
    }

    TestDb db;
    Sample sample;
};
VORN_ENGINE_SUITE(DocumentNumbers);

// Two workstations were given the same range. One passes every check before its transaction, then
// waits for the database while the other commits the same number: it is refused, and the same lines
// then post under the next number.
TEST_P(DocumentNumbers, LinesThatLostTheirNumberToAnotherWorkstationPostUnderTheNext) {
    for (const Kind& kind : kKinds) {
        SCOPED_TRACE(kind.name);
        InboundStation ws;
        const QString taken = number(kind, ws);
        stageOne(kind, ws);
        QSqlDatabase own = db.openAnother();
        WriteLockWaits waits(db, own);

        // The other workstation's document under the same number, not yet committed.
        auto other = std::make_unique<ledgero::WriteTransaction>(db.db());
        ledgero::takeStockLock(db.db());
        db.exec(QString("INSERT INTO %1 (NUMBER1) VALUES (:n)").arg(kind.posted),
                {{":n", shown(kind, taken)}});

        std::atomic<bool> done{false};
        QString refusal;
        std::thread saving([&] {
            refusal = save(kind, own, ws, taken);
            done = true;
        });
        EXPECT_TRUE(waitFor([&] { return waits.waiting(); }, done)) << "the save waited for the other one";
        other->commit();
        saving.join();
        other.reset();

        const QString word = kind.kind == DocumentKind::Outbound ? u("出库") : u("入库");
        EXPECT_EQ(refusal, u("%1单号%2已经用过,请重新分配%1单号.").arg(word, shown(kind, taken)));
        EXPECT_EQ(stagedCount(ws.scratch, kind.staging), 1);
        // The window takes the range's number next: past the taken one.
        const QString next = ledgero::addstring(taken);
        EXPECT_EQ(number(kind, ws), next);

        EXPECT_EQ(save(kind, own, ws, next), "");
        EXPECT_EQ(postedUnder(kind, shown(kind, next)), 1);
        EXPECT_EQ(postedUnder(kind, shown(kind, taken)), 1) << "the other workstation's alone";
        EXPECT_EQ(stagedCount(ws.scratch, kind.staging), 0);
    }
}

// The administrator assigns a new range while a window still shows a number of the old one: the save
// posts under the number shown, and the new range stays at its first number.
TEST_P(DocumentNumbers, ASaveUnderTheOldRangeLeavesANewlyAssignedRangeAtItsFirstNumber) {
    for (const Kind& kind : kKinds) {
        SCOPED_TRACE(kind.name);
        InboundStation ws;
        const QString shownInWindow = number(kind, ws);
        stageOne(kind, ws);
        ASSERT_TRUE(NumberRange(ws.folder, kind.kind).assign("0000000500", "0000000600"));

        EXPECT_EQ(save(kind, db.db(), ws, shownInWindow), "");
        EXPECT_EQ(postedUnder(kind, shown(kind, shownInWindow)), 1);
        EXPECT_EQ(ws.option(kind.current), "0000000500");
        EXPECT_EQ(NumberRange(ws.folder, kind.kind).currentInRange(), "0000000500");
    }
}

// Another program holds the settings file's lock while a sale is saved. The sale waits for it without
// holding the database, so another workstation's sale meanwhile goes through; once the lock is let
// go, the first sale posts and moves its number on.
TEST_P(DocumentNumbers, ASaveWaitingForTheSettingsFileKeepsNoOtherWorkstationWaiting) {
    const Kind& sale = kKinds[0];
    InboundStation first, second;
    second.setRange("0000000001", "0000000100", "0000000050");
    stageOne(sale, first);
    stageOne(sale, second);
    QSqlDatabase own = db.openAnother();
    QSqlDatabase others = db.openAnother();
    if (db.engine() == ledgero::Engine::PostgreSQL)
        // Bounds how long the old order would keep this test waiting; the save must not wait at all.
        ledgero::run(others, ledgero::Sql("SET lock_timeout = '20s'", {}));

    HeldSettingsLock lock(first.folder);
    ASSERT_TRUE(lock.held());
    std::atomic<bool> done{false};
    QString firstRefusal;
    std::thread saving([&] {
        firstRefusal = save(sale, own, first, "0000000007");
        done = true;
    });
    ASSERT_TRUE(waitFor([&] { return waitsForTheSettingsLock(first.folder); }, done))
        << "the save waited for the settings file: " << firstRefusal.toStdString();

    EXPECT_EQ(save(sale, others, second, "0000000050"), "");
    EXPECT_FALSE(done) << "the other workstation's sale went through while the first one waited";
    lock.release();
    saving.join();

    EXPECT_EQ(firstRefusal, "");
    EXPECT_EQ(postedUnder(sale, "ch0000000007"), 1);
    EXPECT_EQ(postedUnder(sale, "ch0000000050"), 1);
    EXPECT_EQ(first.option("chudq"), "0000000008");
    EXPECT_EQ(second.option("chudq"), "0000000051");
}
