// How a save takes its document number when other workstations and programs are busy at the same
// moment: another workstation posting the same number, a range assigned while the window is open,
// another program holding the settings file's lock.
#include "buy_test_support.h"
#include "ledgero/dialect.h"
#include "paramio/inifile.h"
#include "pg_cutter.h"
#include "vorn/shell/config.h"
#include "vorn/stock/number_range.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QSqlDriver>
#include <QThread>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <functional>
#include <gtest/gtest.h>
#include <iostream>
#include <memory>
#include <sqlite3.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

using namespace vorn::stock;
using namespace selltest;
using buytest::InboundStation;
using vorntest::PgCutter;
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

// While it lives, a settings write gives up after a short wait for the lock.
class ShortSettingsLockWait {
public:
    ShortSettingsLockWait() : saved_(paramio::lockWait()) {
        paramio::setLockWait(std::chrono::milliseconds(300));
    }
    ~ShortSettingsLockWait() { paramio::setLockWait(saved_); }

private:
    std::chrono::milliseconds saved_;
};

// True once `done` is set; false when it still is not after `limit`, which only ends a test that would
// otherwise wait for ever.
bool returnsWithin(const std::atomic<bool>& done, std::chrono::seconds limit) {
    const auto until = std::chrono::steady_clock::now() + limit;
    while (!done && std::chrono::steady_clock::now() < until)
        QThread::msleep(5);
    return done;
}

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
    // Stages one line of `kind` drawn from (or received into) batch A; one remarked "fail" fails inside
    // the save's transaction where failLinesMarked() holds.
    void stageOne(const Kind& kind, InboundStation& ws, const QString& remark = QString()) {
        if (kind.kind == DocumentKind::Outbound)
            stage(ws.scratch, {sample.batchA, 2, 2.6, 4, remark});
        else
            buytest::stageIn(ws.scratch, {2, 2.5, "B7", 0, "6901", remark});
    }
    // Saves what `ws` has staged under `number`: "" when posted, else the refusal.
    QString save(const Kind& kind, QSqlDatabase& server, InboundStation& ws, const QString& number) {
        return save(kind, server, ws.scratch, ws.folder, number);
    }
    // The same from the scratch database of one workstation and the range of the program folder
    // `folder`.
    QString save(const Kind& kind, QSqlDatabase& server, QSqlDatabase& scratch, const QString& folder,
                 const QString& number) {
        lastSpent = false;
        NumberRange range(folder, kind.kind);
        try {
            if (kind.kind == DocumentKind::Outbound) {
                OutboundHeader h = cashHeader();
                h.number = number;
                postOutbound(server, scratch, h, 5.2, range);
            } else {
                InboundHeader h = buytest::cashReceipt();
                h.number = number;
                postInbound(server, scratch, h, {}, range);
            }
        } catch (const SaveError& e) {
            lastSpent = e.numberSpent();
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
    bool lastSpent = false; // whether the last refusal spent the document's number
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

// Another program holds the settings file's lock for longer than a write waits: the save gives up and
// says which file another program holds; nothing is posted, the lines stay, and once the lock is gone
// the same document posts under the same number.
TEST_P(DocumentNumbers, ASaveGivesUpOnASettingsFileAnotherProgramHoldsAndPostsOnceItIsFree) {
    const ShortSettingsLockWait shortWait;
    for (const Kind& kind : kKinds) {
        SCOPED_TRACE(kind.name);
        InboundStation ws;
        const QString taken = number(kind, ws);
        stageOne(kind, ws);
        QSqlDatabase own = db.openAnother();
        auto lock = std::make_unique<HeldSettingsLock>(ws.folder);
        ASSERT_TRUE(lock->held());

        std::atomic<bool> done{false};
        QString refusal;
        std::thread saving([&] {
            refusal = save(kind, own, ws, taken);
            done = true;
        });
        const bool returned = returnsWithin(done, std::chrono::seconds(60));
        lock.reset();
        saving.join();
        ASSERT_TRUE(returned) << "the save waited for the settings file";

        EXPECT_EQ(refusal, vorn::settingsBusyText(ws.folder));
        EXPECT_TRUE(refusal.contains(ws.folder + "vorn.ini")) << refusal.toStdString();
        EXPECT_FALSE(lastSpent);
        EXPECT_EQ(stagedCount(ws.scratch, kind.staging), 1);
        EXPECT_EQ(postedUnder(kind, shown(kind, taken)), 0);
        EXPECT_EQ(ws.option(kind.current), taken);

        EXPECT_EQ(save(kind, own, ws, taken), "");
        EXPECT_EQ(postedUnder(kind, shown(kind, taken)), 1);
        EXPECT_EQ(number(kind, ws), ledgero::addstring(taken));
        EXPECT_EQ(stagedCount(ws.scratch, kind.staging), 0);
    }
}

// The server stores a document, and the answer to its COMMIT is lost with the connection: the program
// is told the save failed. The lines of the stored document are refused if saved again, and once the
// clerk clears them the next two documents of the workstation post, through a new connection, under
// numbers no document holds.
TEST_P(DocumentNumbers, AfterACommitWhoseAnswerWasLostTheNextDocumentsPost) {
    if (db.engine() != ledgero::Engine::PostgreSQL)
        GTEST_SKIP() << "a SQLite commit is local: its answer cannot be lost";
    PgCutter cutter;
    ASSERT_TRUE(cutter.listening());
    QSqlDatabase through = db.openThrough(cutter.host(), cutter.port());
    for (const Kind& kind : kKinds) {
        SCOPED_TRACE(kind.name);
        InboundStation ws;
        const QString stored = number(kind, ws);
        stageOne(kind, ws);
        const int lostBefore = cutter.answersLost();
        cutter.loseNextCommitAnswer();
        EXPECT_NE(save(kind, through, ws, stored), "");
        ASSERT_EQ(cutter.answersLost(), lostBefore + 1);
        EXPECT_TRUE(lastSpent) << "the window takes the range's number next";
        EXPECT_EQ(postedUnder(kind, shown(kind, stored)), 1) << "stored all the same";

        const QString refusal = save(kind, through, ws, number(kind, ws));
        EXPECT_TRUE(refusal.contains(u("已经保存过"))) << refusal.toStdString();
        emptyStaging(ws.scratch, kind.staging);
        for (int next = 0; next < 2; ++next) {
            SCOPED_TRACE(next);
            stageOne(kind, ws);
            const QString taken = number(kind, ws);
            EXPECT_EQ(save(kind, through, ws, taken), "");
            EXPECT_EQ(postedUnder(kind, shown(kind, taken)), 1);
        }
        EXPECT_EQ(postedUnder(kind, shown(kind, stored)), 1);
        EXPECT_EQ(db.scalar(QString("SELECT COUNT(DISTINCT NUMBER1) FROM %1").arg(kind.posted)).toInt(), 3);
    }
}

// Two program instances share one program folder. A's document fails inside its transaction while
// B's window takes the number after A's: then B posts its number, A posts the one its window still
// shows, and every later document of both posts, each under a number of its own.
TEST_P(DocumentNumbers, AFailedSaveNeverLeavesTheRangeOnANumberAnotherInstanceTook) {
    failLinesMarked(db, "chuku");
    failLinesMarked(db, "ruku");
    for (const Kind& kind : kKinds) {
        SCOPED_TRACE(kind.name);
        InboundStation a, b; // B's scratch database; the range is A's folder's
        QSqlDatabase serverA = db.openAnother(), serverB = db.openAnother();
        const QString numberA = number(kind, a);
        stageOne(kind, a, "fail");
        WriteLockWaits waits(db, serverA);

        // A has moved the range on and waits for the database, which another workstation holds.
        auto other = std::make_unique<ledgero::WriteTransaction>(db.db());
        ledgero::takeStockLock(db.db());
        std::atomic<bool> done{false};
        QString refusedA;
        bool spentA = true;
        std::thread saving([&] {
            refusedA = save(kind, serverA, a, numberA);
            spentA = lastSpent;
            done = true;
        });
        EXPECT_TRUE(waitFor([&] { return waits.waiting(); }, done)) << "A waited for the database";
        const QString numberB = number(kind, a); // B's window opens now
        other->rollback();
        saving.join();
        other.reset();
        EXPECT_TRUE(refusedA.contains("marked to fail")) << refusedA.toStdString();
        EXPECT_FALSE(spentA) << "A's window keeps its number";
        EXPECT_NE(numberB, numberA);

        stageOne(kind, b);
        EXPECT_EQ(save(kind, serverB, b.scratch, a.folder, numberB), "");
        emptyStaging(a.scratch, kind.staging);
        stageOne(kind, a);
        EXPECT_EQ(save(kind, serverA, a, numberA), "");

        for (InboundStation* ws : {&a, &b}) {
            stageOne(kind, *ws);
            const QString next = number(kind, a);
            EXPECT_EQ(save(kind, ws == &a ? serverA : serverB, ws->scratch, a.folder, next), "")
                << next.toStdString();
            EXPECT_EQ(postedUnder(kind, shown(kind, next)), 1);
        }
        EXPECT_EQ(db.scalar(QString("SELECT COUNT(*) FROM %1").arg(kind.posted)).toInt(), 4);
        EXPECT_EQ(db.scalar(QString("SELECT COUNT(DISTINCT NUMBER1) FROM %1").arg(kind.posted)).toInt(), 4);
    }
}

namespace {

// What one program instance did: documents posted, saves that failed as marked, saves refused for a
// number another instance had just taken, and anything else.
struct InstanceReport {
    int posted = 0, failedAsMarked = 0, numberTaken = 0;
    QStringList faults;

    QString line() const {
        return QString("posted=%1 marked=%2 taken=%3 faults=%4")
            .arg(posted)
            .arg(failedAsMarked)
            .arg(numberTaken)
            .arg(faults.join(" | ").simplified());
    }
    static InstanceReport parse(const QString& line) {
        InstanceReport r;
        const QRegularExpressionMatch m =
            QRegularExpression("posted=(\\d+) marked=(\\d+) taken=(\\d+) faults=(.*)").match(line);
        if (!m.hasMatch()) {
            r.faults << "unreadable report: " + line;
            return r;
        }
        r.posted = m.captured(1).toInt();
        r.failedAsMarked = m.captured(2).toInt();
        r.numberTaken = m.captured(3).toInt();
        if (!m.captured(4).isEmpty())
            r.faults << m.captured(4);
        return r;
    }
};

// A program instance in a process of its own, run by the helper test below, reporting each phase on a
// line of its own.
class Instance {
public:
    Instance(const QProcessEnvironment& env) {
        p_.setProcessEnvironment(env);
        p_.setProgram(QCoreApplication::applicationFilePath());
        p_.setArguments({"--gtest_also_run_disabled_tests",
                         "--gtest_filter=DocumentNumbersInstance.DISABLED_SavesFromASharedFolder"});
        p_.start();
    }
    ~Instance() {
        if (p_.state() != QProcess::NotRunning) {
            p_.kill();
            p_.waitForFinished();
        }
    }
    // The report after `mark`, or one naming what went wrong.
    InstanceReport reportAfter(const QByteArray& mark) {
        while (!out_.contains(mark + " ") || !out_.mid(out_.indexOf(mark + " ")).contains('\n')) {
            if (!p_.waitForReadyRead(300000)) {
                InstanceReport r;
                r.faults << QString("no %1 report: %2").arg(mark, out_ + p_.readAllStandardError());
                return r;
            }
            out_ += p_.readAllStandardOutput();
        }
        const qsizetype at = out_.indexOf(mark + " ") + mark.size() + 1;
        return InstanceReport::parse(QString::fromUtf8(out_.mid(at, out_.indexOf('\n', at) - at)));
    }
    void go() {
        p_.write("later\n");
        p_.waitForBytesWritten();
    }
    bool finished() {
        p_.closeWriteChannel();
        return p_.waitForFinished(60000) && p_.exitCode() == 0;
    }

private:
    QProcess p_;
    QByteArray out_;
};

} // namespace

// Program instances sharing one program folder (one vorn.ini) race their sales and purchases, a third
// of which fail inside their transaction. A failed save never leaves the ranges on a number a
// document holds: afterwards every instance's next documents post, and no number is used twice.
TEST_P(DocumentNumbers, InstancesSharingAProgramFolderRaceFailingSavesAndTheNextOnesPost) {
    failLinesMarked(db, "chuku");
    failLinesMarked(db, "ruku");
    const int batch = addBatch(db, "000001", 1e6, 2.6e6, "Z");
    int round = 0;
    for (const int instances : {2, 4}) {
        SCOPED_TRACE(instances);
        QTemporaryDir shared;
        const QString folder = shared.path() + "/";
        const QString first = QString("%1000001").arg(++round, 4, 10, QChar('0'));
        const QString last = QString("%1999999").arg(round, 4, 10, QChar('0'));
        for (const char* key : {"chuqsh", "ruqsh"})
            vorn::writeOption(folder, key, first);
        for (const char* key : {"chujsh", "rujsh"})
            vorn::writeOption(folder, key, last);
        for (const char* key : {"chudq", "rudq"})
            vorn::writeOption(folder, key, first);

        std::vector<std::unique_ptr<Instance>> running;
        for (int i = 0; i < instances; ++i) {
            QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
            env.insert("VORN_CHILD_ENGINE", QString::fromStdString(GetParam()));
            env.insert("VORN_CHILD_DB", db.location());
            env.insert("VORN_CHILD_FOLDER", folder);
            env.insert("VORN_CHILD_INDEX", QString::number(i));
            env.insert("VORN_CHILD_BATCH", QString::number(batch));
            running.push_back(std::make_unique<Instance>(env));
        }
        int posted = 0;
        for (auto& instance : running) {
            const InstanceReport raced = instance->reportAfter("raced");
            EXPECT_TRUE(raced.faults.isEmpty()) << raced.faults.join(" | ").toStdString();
            EXPECT_GT(raced.failedAsMarked, 0);
            posted += raced.posted;
        }
        // Then, one after another, each instance's next sales and purchases.
        for (auto& instance : running) {
            instance->go();
            const InstanceReport later = instance->reportAfter("later");
            EXPECT_TRUE(later.faults.isEmpty()) << later.faults.join(" | ").toStdString();
            EXPECT_EQ(later.posted, 4);
            posted += later.posted;
        }
        for (auto& instance : running)
            EXPECT_TRUE(instance->finished());

        for (const char* table : {"chuku", "ruku"})
            EXPECT_EQ(db.scalar(QString("SELECT COUNT(*) FROM (SELECT NUMBER1 FROM %1 GROUP BY NUMBER1 "
                                        "HAVING COUNT(*) > 1) twice")
                                    .arg(table))
                          .toInt(),
                      0)
                << table << ": a number used twice";
        EXPECT_EQ(db.scalar("SELECT COUNT(*) FROM chuku WHERE NUMBER1 LIKE :p",
                            {{":p", "ch" + first.left(4) + "%"}})
                          .toInt() +
                      db.scalar("SELECT COUNT(*) FROM ruku WHERE NUMBER1 LIKE :p",
                                {{":p", "r" + first.left(4) + "%"}})
                          .toInt(),
                  posted);
    }
}

// Helper run by the test above in processes of their own: one program instance of the shared folder,
// with a scratch database of its own. Each kind of document has its window, which shows a number of
// the range: after a save that number is read again, after a failed one only when the failure spent
// it. First it races the other instances, every third document failing inside its transaction; then,
// once told, it opens the windows afresh and saves two sales and two purchases.
TEST(DocumentNumbersInstance, DISABLED_SavesFromASharedFolder) {
    const std::string engine = qEnvironmentVariable("VORN_CHILD_ENGINE").toStdString();
    const QString folder = qEnvironmentVariable("VORN_CHILD_FOLDER");
    const int index = qEnvironmentVariableIntValue("VORN_CHILD_INDEX");
    const int batch = qEnvironmentVariableIntValue("VORN_CHILD_BATCH");
    QSqlDatabase server = vorntest::connectTestDb(engine, qEnvironmentVariable("VORN_CHILD_DB"), "instance");
    QTemporaryDir own;
    QSqlDatabase scratch = ledgero::addSqlite("instance_scratch", own.filePath("vornfz.db"));
    ASSERT_TRUE(ledgero::openSqlite(scratch, ledgero::SqliteJournal::Rollback));
    ledgero::scratch::createScratchDatabase(scratch);

    struct Window {
        const Kind& kind;
        NumberRange range;
        QString number;
    };
    Window windows[] = {{kKinds[0], NumberRange(folder, kKinds[0].kind), {}},
                        {kKinds[1], NumberRange(folder, kKinds[1].kind), {}}};
    const auto open = [&] {
        for (Window& w : windows)
            w.number = w.range.currentInRange();
    };
    const auto saveOne = [&](Window& w, bool failing, InstanceReport& report) {
        const QString remark = failing ? "fail" : "";
        try {
            if (w.number.isEmpty())
                throw SaveError("no number left");
            if (w.kind.kind == DocumentKind::Outbound) {
                stage(scratch, {batch, 1, 2.6, 4, remark});
                OutboundHeader h = cashHeader();
                h.number = w.number;
                postOutbound(server, scratch, h, 4, w.range);
            } else {
                buytest::stageIn(scratch, {1, 2.5, "B7", 0, "6901", remark});
                InboundHeader h = buytest::cashReceipt();
                h.number = w.number;
                postInbound(server, scratch, h, {}, w.range);
            }
            ++report.posted;
            w.number = w.range.currentInRange();
        } catch (const SaveError& e) {
            // The clerk enters the document again, without the fault.
            emptyStaging(scratch, w.kind.staging);
            if (e.numberSpent())
                w.number = w.range.currentInRange();
            if (failing && e.message().contains("marked to fail"))
                ++report.failedAsMarked;
            else if (e.message().contains(u("已经用过")))
                ++report.numberTaken;
            else
                report.faults << QString("%1 %2: %3").arg(w.kind.name, w.number, e.message());
        }
    };

    open();
    InstanceReport raced;
    constexpr int kSaves = 120;
    for (int i = 0; i < kSaves; ++i)
        saveOne(windows[(i + index) % 2], (i + index) % 3 == 0, raced);
    std::printf("raced %s\n", raced.line().toUtf8().constData());
    std::fflush(stdout);

    std::string line;
    std::getline(std::cin, line);
    open();
    InstanceReport later;
    for (int i = 0; i < 4; ++i)
        saveOne(windows[i % 2], false, later);
    std::printf("later %s\n", later.line().toUtf8().constData());
    std::fflush(stdout);
    server.close();
    scratch.close();
}
