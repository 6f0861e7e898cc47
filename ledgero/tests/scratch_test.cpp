/*
 * Tests the scratch databases and the copying of staged lines into server tables. The ScratchDb
 * fixture opens a new SQLite file in a temporary folder under its own connection name and builds
 * the scratch schema in it. Its stage() method inserts one line and reads it back as a QSqlRecord,
 * which the StagingCopy tests pass to CopyStagingLine with a server table name and a skip list.
 * Other tests compare the shipped files with the schema lists, check the file modes the build
 * leaves under umask 022, and check how addMissingColumns upgrades older scratch files.
 */
#include "ledgero/scratch.h"
#include "ledgero/utf8.h"
#include "testdb.h"

#include <QFile>
#include <QProcess>
#include <QSqlField>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <sys/stat.h>

using namespace ledgero;
using vorntest::TestDb;

namespace {

// A scratch database in a temporary folder, on its own connection.
class ScratchDb {
public:
    // The counter gives each instance its own connection name, because Qt keeps connections in a
    // process-wide registry keyed by name. dir_ is declared before db_, so the folder already
    // exists when the file path is taken.
    ScratchDb() : name_("scratch_" + QString::number(++counter_)) {
        db_ = connectSqlite(name_, dir_.filePath(scratch::kScratchFile), SqliteJournal::Rollback);
        scratch::createScratchDatabase(db_);
    }
    ~ScratchDb() {
        // The handle is closed and emptied before removeDatabase, because Qt keeps a connection in
        // use while any QSqlDatabase still refers to it. dir_ is destroyed after this body runs,
        // so the file is deleted only after the connection is gone.
        db_.close();
        db_ = QSqlDatabase();
        QSqlDatabase::removeDatabase(name_);
    }
    QSqlDatabase& db() { return db_; }

    // Stages one line and reads it back as the entry window's dataset row.
    QSqlRecord stage(const QString& table, const QStringList& columns, const QVariantList& values) {
        // Placeholders are numbered by position (:v0, :v1, …), so values[i] binds to columns[i],
        // and values needs at least as many entries as columns. Only the values are bound; the
        // table and column names are spliced into the text.
        QStringList marks;
        Binds binds;
        for (int i = 0; i < columns.size(); ++i) {
            marks << QString(":v%1").arg(i);
            binds.emplace_back(marks.back(), values[i]);
        }
        run(db_,
            Sql("INSERT INTO " + table + " (" + columns.join(", ") + ") VALUES (" + marks.join(", ") + ")",
                binds));
        // Reads back the row with the greatest ID and takes it to be the one just inserted, so the
        // record carries the IDs and defaults the database filled in.
        QSqlQuery q = run(db_, Sql("SELECT * FROM " + table + " ORDER BY ID DESC LIMIT 1", {}));
        q.next();
        return q.record();
    }

private:
    static inline int counter_ = 0;
    QTemporaryDir dir_;
    QString name_;
    QSqlDatabase db_;
};

// Keeps the order in which the driver reports the columns. An unknown table gives an empty record
// and therefore an empty list.
QStringList columnsOf(QSqlDatabase& db, const QString& table) {
    QStringList out;
    const QSqlRecord r = db.record(table);
    for (int i = 0; i < r.count(); ++i)
        out << r.fieldName(i);
    return out;
}

} // namespace

// Each shipped file must hold exactly the tables in its list, with the columns in the listed order
// and no rows. SQLite's own sqlite_ tables are left out of the count. The inner block ends the
// handle's scope before removeDatabase, so the same connection name can be used for the next file.
TEST(ScratchFiles, BuildPlacesScratchCleanCopyAndExportTemplate) {
    const QString app = QStringLiteral(VORN_APP_DIR);
    const struct {
        QString path;
        std::vector<schema::Table> tables;
    } files[] = {
        {app + "/data/vornfz.db", scratch::stagingTables()},
        {app + "/backup/vornfz.db", scratch::stagingTables()},
        {app + "/data/vorn_dmk.db", scratch::exportTables()},
    };
    for (const auto& f : files) {
        SCOPED_TRACE(f.path.toStdString());
        ASSERT_TRUE(QFile::exists(f.path));
        {
            QSqlDatabase db = addSqlite("shipped_scratch", f.path, true);
            ASSERT_TRUE(openSqlite(db, SqliteJournal::Rollback));
            for (const schema::Table& t : f.tables) {
                QStringList expected;
                for (const schema::Column& c : t.columns)
                    expected << c.name;
                EXPECT_EQ(columnsOf(db, t.name), expected) << t.name.toStdString();
                QSqlQuery rows = run(db, Sql("SELECT count(*) FROM " + t.name, {}));
                ASSERT_TRUE(rows.next());
                EXPECT_EQ(rows.value(0).toInt(), 0) << "shipped empty";
            }
            QStringList tables = db.tables();
            tables.removeIf([](const QString& n) { return n.startsWith("sqlite_"); });
            EXPECT_EQ(tables.size(), static_cast<int>(f.tables.size()));
        }
        QSqlDatabase::removeDatabase("shipped_scratch");
    }
}

// The working database holds the books and the operators' password digests: under the usual umask
// the build makes it readable by its owner only, also when an older build left it readable by all.
TEST(ScratchFiles, TheBuildsWorkingDatabaseIsOwnerOnly) {
    // Keeps the permission bits together with the setuid, setgid and sticky bits. If stat fails,
    // the test records a failure and the zeroed struct gives 0.
    const auto modeOf = [](const QString& path) {
        struct stat st {};
        EXPECT_EQ(::stat(QFile::encodeName(path).constData(), &st), 0) << path.toStdString();
        return st.st_mode & 07777;
    };
    // Masking with 077 keeps only the group and other bits, and all of them must be clear.
    EXPECT_EQ(modeOf(QStringLiteral(VORN_APP_DIR) + "/data/hoxe.db") & 077, 0u);

    QTemporaryDir dir;
    const QString shipped = dir.filePath("vorn_rtwp.db");
    const QString older = dir.filePath("older.db");
    // Both files start empty. Only older is then set to 0644, so it stands for a file an earlier
    // build left readable by all.
    for (const QString& f : {shipped, older})
        QFile(f).open(QIODevice::WriteOnly);
    ::chmod(QFile::encodeName(older).constData(), 0644);
    // Under umask 022 a new file would get 0644, so a result of 0600 shows that the script sets
    // the mode itself.
    const mode_t savedMask = ::umask(022);
    // One target does not exist yet and one already exists with mode 0644. The script runs through
    // cmake -P with SRC, DST and MODE defined, and both targets must end at 0600.
    for (const QString& target : {dir.filePath("hoxe.db"), older}) {
        SCOPED_TRACE(target.toStdString());
        QProcess copy;
        copy.start(VORN_CMAKE_COMMAND,
                   {"-DSRC=" + shipped, "-DDST=" + target, "-DMODE=600", "-P", VORN_COPY_IF_ABSENT});
        // The process gets at most 60000 ms, one minute, to finish.
        ASSERT_TRUE(copy.waitForFinished(60000));
        EXPECT_EQ(copy.exitCode(), 0) << copy.readAllStandardError().toStdString();
        EXPECT_EQ(modeOf(target), 0600u);
    }
    ::umask(savedMask);
}

// What the build makes besides it holds the administrator's password digest (the shipped database and
// its script) or will hold staged lines (the scratch database, copied from its clean copy): under the
// usual umask every one of them is readable by its owner only, also when made over older files.
TEST(ScratchFiles, TheBuildMakesEveryDataFileOwnerOnly) {
    QTemporaryDir dir;
    const QString data = dir.filePath("data"), backup = dir.filePath("backup");
    const QStringList made = {data + "/vorn_rtwp.db", data + "/vorn_rtwp.sql", data + "/vornfz.db",
                              backup + "/vornfz.db", data + "/vorn_dmk.db"};
    const mode_t savedMask = ::umask(022);
    // Run 0 builds into empty folders. Run 1 first sets every file made to 0644 and then builds
    // again over them, so the tool must also tighten files that already exist.
    for (int run = 0; run < 2; ++run) {
        SCOPED_TRACE(run == 0 ? "new" : "over older files");
        if (run == 1)
            for (const QString& f : made)
                ::chmod(QFile::encodeName(f).constData(), 0644);
        QProcess mkdb;
        mkdb.start(VORN_MKDB, {data, backup, "123456"});
        ASSERT_TRUE(mkdb.waitForFinished(60000));
        ASSERT_EQ(mkdb.exitCode(), 0) << mkdb.readAllStandardError().toStdString();
        for (const QString& f : made) {
            struct stat st {};
            ASSERT_EQ(::stat(QFile::encodeName(f).constData(), &st), 0) << f.toStdString();
            EXPECT_EQ(st.st_mode & 07777, 0600u) << f.toStdString();
        }
    }
    ::umask(savedMask);
}

// CHUKU and RUKU are rebuilt without the staged-number column and given one line each, YUE is
// dropped and an unrelated STRAY table is added. addMissingColumns must return 2, one added column
// in each of the two tables, while STRAY keeps its single column. A second call returns 0, so
// running the upgrade again changes nothing.
TEST(ScratchFiles, AFileOfAnOlderBuildGetsTheMissingStagingColumnsAndKeepsItsLines) {
    ScratchDb old;
    // An older CHUKU and RUKU: without the staged-number column, one line staged.
    for (const char* table : {"CHUKU", "RUKU"}) {
        const schema::Table* t = scratch::findStagingTable(table);
        std::vector<schema::Column> columns;
        for (const schema::Column& c : t->columns)
            if (c.name != scratch::kStagedNumberColumn)
                columns.push_back(c);
        run(old.db(), Sql(QString("DROP TABLE ") + table, {}));
        schema::createTables(old.db(), {{t->name, columns}});
        run(old.db(), Sql(QString("INSERT INTO %1 (NUMBER1) VALUES ('x1')").arg(table), {}));
    }
    // A table that is not one of ours is left alone.
    run(old.db(), Sql("CREATE TABLE STRAY (bm TEXT)", {}));
    run(old.db(), Sql("DROP TABLE YUE", {}));

    EXPECT_EQ(scratch::addMissingColumns(old.db()), 2);
    for (const char* table : {"CHUKU", "RUKU"}) {
        SCOPED_TRACE(table);
        EXPECT_TRUE(columnsOf(old.db(), table).contains(scratch::kStagedNumberColumn));
        // The existing line keeps its NUMBER1 value, and the new djbh column reads as NULL for it.
        QSqlQuery q = run(old.db(), Sql(QString("SELECT NUMBER1, djbh FROM %1").arg(table), {}));
        ASSERT_TRUE(q.next());
        EXPECT_EQ(q.value(0).toString(), "x1");
        EXPECT_TRUE(q.value(1).isNull());
    }
    EXPECT_EQ(columnsOf(old.db(), "STRAY"), QStringList{"bm"});
    EXPECT_EQ(scratch::addMissingColumns(old.db()), 0);
}

// Every column the copy would write must exist in both the staging table and the server table. The
// server column must not be an identity column, because the copy writes values into it.
TEST(ScratchFiles, StagedColumnsAllHaveAServerColumn) {
    const struct {
        const char* staging;
        const char* server;
        QStringList copied; // empty: every column the skip list leaves
        QStringList skip;
    } pairs[] = {
        {"CHUKU", "chuku", {}, scratch::outboundSkipList()},
        {"RUKU", "ruku", {}, scratch::inboundSkipList()},
        {"YUE",
         "pdyue",
         {"rq", u("名称号"), u("名称码"), u("名称"), "cd", "zcsb", "pzwh", u("数量"), u("单价"), u("金额"),
          "dw", "ph", "bz", "yxq"},
         {}},
        {"MC", "mc", {}, {"ID"}},
    };
    for (const auto& p : pairs) {
        SCOPED_TRACE(p.staging);
        const schema::Table* staging = scratch::findStagingTable(p.staging);
        const schema::Table* server = schema::findTable(p.server);
        ASSERT_TRUE(staging && server);
        // An empty copied list means every staging column the skip list leaves. YUE names its
        // columns outright instead.
        QStringList names = p.copied;
        if (names.isEmpty())
            for (const schema::Column& c : staging->columns)
                if (!p.skip.contains(c.name))
                    names << c.name;
        for (const QString& n : names) {
            ASSERT_NE(staging->column(n), nullptr) << n.toStdString();
            const schema::Column* target = server->column(n);
            ASSERT_NE(target, nullptr) << n.toStdString();
            EXPECT_EQ(target->kind == schema::Kind::Identity, false) << n.toStdString();
        }
    }
}

// For each business table, the export copy must hold the same columns in the same order, except
// PASSWORD1, and none of them may be an identity column.
TEST(ScratchFiles, ExportTemplateHoldsEveryServerColumnButPasswordDigests) {
    const std::vector<schema::Table> exported = scratch::exportTables();
    ASSERT_EQ(exported.size(), schema::businessTables().size());
    for (const schema::Table& server : schema::businessTables()) {
        SCOPED_TRACE(server.name.toStdString());
        const schema::Table* copy = nullptr;
        for (const schema::Table& t : exported)
            if (t.name == server.name)
                copy = &t;
        ASSERT_NE(copy, nullptr);
        QStringList expected, actual;
        for (const schema::Column& c : server.columns)
            if (c.name != "PASSWORD1")
                expected << c.name;
        for (const schema::Column& c : copy->columns) {
            actual << c.name;
            EXPECT_NE(c.kind, schema::Kind::Identity) << "identity values are carried, not made anew";
        }
        EXPECT_EQ(actual, expected);
    }
}

// Each test below passes the string parameter to TestDb.
class StagingCopy : public ::testing::TestWithParam<std::string> {};
VORN_ENGINE_SUITE(StagingCopy);

// With the last argument true, the note arrives with its outer spaces trimmed, and its quotes,
// semicolon and SQL words stay as plain text, while 名称 keeps its spaces. QSqlRecord looks up field
// names without regard to case, so DW and SHOUJE read the dw and shouje columns.
TEST_P(StagingCopy, OutboundLineReachesServerTrimmedWithQuotesIntact) {
    TestDb t(GetParam());
    ScratchDb s;
    const QSqlRecord line = s.stage("CHUKU",
                                    {"key", u("名称"), u("名称码"), u("名称号"), "cd", "dw", u("数量"),
                                     u("单价"), u("金额"), "shoujia", "shouje", u("备注"), "kcxx", "czy",
                                     "kucunid", u("日期"), "NUMBER1", "DQKC", "dqje"},
                                    {" k1 ", u(" 螺丝 "), "g1", "M6", "", u("个"), 2.0, 1.5, 3.0, 2.5, 5.0,
                                     u("  O'Brien's \"box\"; DROP TABLE chuku -- "), 10.0, "01", 7,
                                     "2024-03-05 09:07:00", "c0001", 3.0, 4.0});
    const int id = CopyStagingLine(t.db(), line, "chuku", scratch::outboundSkipList(), true);
    ASSERT_GT(id, 0);
    QSqlQuery q = run(t.db(), Sql("SELECT * FROM chuku WHERE ID = :id", {{":id", id}}));
    ASSERT_TRUE(q.next());
    EXPECT_EQ(q.value(u("备注")).toString(), u("O'Brien's \"box\"; DROP TABLE chuku --"));
    EXPECT_EQ(q.value(u("名称")).toString(), u(" 螺丝 ")) << "the skipped name is written as it stands";
    EXPECT_EQ(q.value(u("名称码")).toString(), "g1");
    EXPECT_EQ(q.value("DW").toString(), u("个"));
    EXPECT_DOUBLE_EQ(q.value(u("数量")).toDouble(), 2.0);
    EXPECT_DOUBLE_EQ(q.value("SHOUJE").toDouble(), 5.0);
    EXPECT_EQ(q.value("kucunid").toInt(), 7);
    EXPECT_EQ(readDate(q.value(u("日期"))), QDateTime(QDate(2024, 3, 5), QTime(9, 7)));
    EXPECT_EQ(q.value("NUMBER1").toString(), "c0001");
    EXPECT_EQ(t.scalar("SELECT count(*) FROM chuku").toInt(), 1);
}

// With the last argument false, the note keeps its outer spaces. The empty kucunid is stored as 0,
// and the eight-digit rq text "20240102" is read as 2024-01-02. jzrq was not staged and stays
// NULL, and the staging key never fills the server's k column.
TEST_P(StagingCopy, InboundLineKeepsItsBlanksAndLeavesSkippedColumnsOut) {
    TestDb t(GetParam());
    ScratchDb s;
    const QSqlRecord line = s.stage(
        "RUKU", {"key", u("名称"), u("名称码"), u("数量"), u("金额"), u("备注"), "ycbj", "rq", "kucunid"},
        {"k", u("垫片"), "g2", 1.25, 2.5, " a'b ", 9.99, "20240102", ""});
    const int id = CopyStagingLine(t.db(), line, "ruku", scratch::inboundSkipList(), false);
    QSqlQuery q = run(t.db(), Sql("SELECT * FROM ruku WHERE ID = :id", {{":id", id}}));
    ASSERT_TRUE(q.next());
    EXPECT_EQ(q.value(u("备注")).toString(), " a'b ");
    EXPECT_EQ(q.value(u("名称")).toString(), u("垫片"));
    EXPECT_DOUBLE_EQ(q.value(u("数量")).toDouble(), 1.25);
    EXPECT_EQ(q.value("kucunid").toInt(), 0) << "an empty number arrives as 0";
    EXPECT_EQ(readDate(q.value("rq")).date(), QDate(2024, 1, 2));
    EXPECT_TRUE(q.value("jzrq").isNull());
    EXPECT_EQ(q.value("k").toString(), "") << "the staging key never reaches the server's k";
}

// A row with ID 5000 is already there, so the returned id must point at the row this call
// inserted; reading back the staged 名称 checks that.
TEST_P(StagingCopy, NewRowIdComesFromItsOwnInsert) {
    TestDb t(GetParam());
    ScratchDb s;
    t.exec("INSERT INTO chuku (ID, 名称) VALUES (5000, 'other workstation')");
    const QSqlRecord line = s.stage("CHUKU", {u("名称"), u("名称码")}, {u("本行"), "g1"});
    const int id = CopyStagingLine(t.db(), line, "chuku", scratch::outboundSkipList(), true);
    EXPECT_EQ(t.scalar("SELECT 名称 FROM chuku WHERE ID = :id", {{":id", id}}).toString(), u("本行"));
}

// If the skip list lets through a column chuku lacks, or the identity ID column, the whole line is
// refused and no row is left. Skip entries match letter case exactly, so KCXX does not skip kcxx.
TEST_P(StagingCopy, LinesTheServerCannotTakeAreRefusedWhole) {
    TestDb t(GetParam());
    ScratchDb s;
    const QSqlRecord line = s.stage("CHUKU", {u("名称"), u("数量"), "ph"}, {u("甲"), 1.0, "L1"});
    const struct {
        const char* name;
        QStringList skip;
    } cases[] = {
        // "kcxx" spelled differently is not skipped, and chuku has no such column.
        {"skip list compares letter case", {"ID", "DQKC", "dqje", "KCXX", u("名称"), "key"}},
        {"identity column is never written", {"DQKC", "dqje", "kcxx", u("名称"), "key"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_THROW(CopyStagingLine(t.db(), line, "chuku", c.skip, true), DbError);
        EXPECT_EQ(t.scalar("SELECT count(*) FROM chuku").toInt(), 0);
    }
    // A server table name that does not exist also throws DbError.
    EXPECT_THROW(CopyStagingLine(t.db(), line, "nosuch", {}, true), DbError);

    // A spelling that differs only in case from a skip entry is copied like any other column.
    QStringList skipPhUpper = scratch::outboundSkipList();
    // PH does not match ph, so ph is still copied and L1 arrives.
    skipPhUpper << "PH";
    const int id = CopyStagingLine(t.db(), line, "chuku", skipPhUpper, true);
    EXPECT_EQ(t.scalar("SELECT PH FROM chuku WHERE ID = :id", {{":id", id}}).toString(), "L1");
}

// The record is built by hand with strings in it. The padded " 3.5 " becomes 3.5, "12" becomes 12
// and the empty date becomes NULL.
TEST_P(StagingCopy, ValuesAreConvertedToTheServerKinds) {
    TestDb t(GetParam());
    // Staged as text, as a window may leave them: numbers and dates must still arrive as such.
    QSqlRecord line;
    const auto field = [&](const QString& name, const QVariant& v) {
        line.append(QSqlField(name, v.metaType()));
        line.setValue(name, v);
    };
    field(u("名称"), u("乙"));
    field(u("数量"), QString(" 3.5 "));
    field("kucunid", QString("12"));
    field(u("日期"), QString(""));
    const int id = CopyStagingLine(t.db(), line, "chuku", {}, false);
    QSqlQuery q = run(t.db(), Sql("SELECT * FROM chuku WHERE ID = :id", {{":id", id}}));
    ASSERT_TRUE(q.next());
    EXPECT_DOUBLE_EQ(q.value(u("数量")).toDouble(), 3.5);
    EXPECT_EQ(q.value("kucunid").toInt(), 12);
    EXPECT_TRUE(q.value(u("日期")).isNull()) << "an empty date is no date";

    // Each of these strings cannot become its column's kind (letters for a number, a fraction for
    // an integer, text that is no date), so each throws DbError. The final count of 1 shows that
    // none of them wrote a row.
    const struct {
        const char* column;
        const char* value;
    } refused[] = {{"数量", "abc"}, {"kucunid", "1.5"}, {"日期", "not a date"}};
    for (const auto& r : refused) {
        SCOPED_TRACE(r.column);
        QSqlRecord bad;
        // u() turns the narrow literal into the QString column name.
        bad.append(QSqlField(u(r.column), QMetaType(QMetaType::QString)));
        bad.setValue(0, QString(r.value));
        EXPECT_THROW(CopyStagingLine(t.db(), bad, "chuku", {}, false), DbError);
    }
    EXPECT_EQ(t.scalar("SELECT count(*) FROM chuku").toInt(), 1);
}
