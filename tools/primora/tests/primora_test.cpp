/*
 * Tests the initialisation end to end, once per engine parameter handed to ToolFolder, both by
 * clicking the window and by calling initialise or attachDatabase directly. The cases cover empty
 * fields, a fresh install read back by the main program, reruns that keep data and restore shipped
 * indexes, UTF8 databases on a C-locale cluster, prebuilt empty databases, rollback when attaching
 * or writing vorn.ini fails, refused names and foreign content, and owner-only file modes. Most
 * cases check both the result and that nothing else changed on disk or on the server.
 */
#include "primora/attach.h"
#include "primora/csh_window.h"
#include "qt_print.h"
#include "shell_fixture.h"
#include "tool_fixture.h"
#include "vorn/shell/config.h"
#include "vorn/shell/data_module.h"
#include "vorn/shell/messages.h"

#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTest>
#include <functional>
#include <gtest/gtest.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

using vorntest::ToolFolder;

namespace {

// Each test gets a fresh ToolFolder built from the parameter; engine-specific steps branch on
// t.postgres().
class Primora : public ::testing::TestWithParam<std::string> {
protected:
    ToolFolder t{GetParam()};

    // Fills every field from the fixture's settings, so a click runs the whole path with working
    // values. Any driver other than "postgresql", an empty one included, selects the SQLite item.
    std::unique_ptr<primora::Tform_csh> window() {
        auto w = std::make_unique<primora::Tform_csh>(t.folder(), t.pg());
        const vorn::ConnectionSettings& s = t.settings();
        w->cbdriver->setCurrentIndex(
            w->cbdriver->findData(s.driver == "postgresql" ? "postgresql" : "sqlite"));
        w->edserver->setText(s.server);
        w->eddata->setText(s.database);
        w->eduser->setText(s.user);
        w->edpa->setText(s.password);
        return w;
    }

    // Runs the initialisation from the window with `database` typed: one error box saying `says`, the
    // window still open, no vorn.ini written.
    void expectRefusal(const QString& database, const QString& says) {
        // The recorder collects the boxes the click raises, so the test can count them and read
        // their kind and text.
        vorn::MessageRecorder messages(true);
        auto w = window();
        w->eddata->setText(database);
        w->show();
        QTest::mouseClick(w->Button1, Qt::LeftButton);
        ASSERT_EQ(messages.messages().size(), 1u);
        EXPECT_EQ(messages.messages()[0].kind, vorn::MessageKind::Error);
        EXPECT_TRUE(messages.texts()[0].contains(says)) << messages.texts()[0].toStdString();
        EXPECT_TRUE(w->isVisible());
        // No vorn.ini shows the refusal came before the connection section was written.
        EXPECT_FALSE(QFile::exists(t.folder() + "vorn.ini"));
    }
};

TEST_P(Primora, AnEmptySettingIsRefusedBeforeAnythingIsDone) {
    // The driver combo is left out because it always yields a value.
    for (const char* field : {"edserver", "eddata", "eduser", "edpa"}) {
        SCOPED_TRACE(field);
        vorn::MessageRecorder messages(true);
        auto w = window();
        w->findChild<QLineEdit*>(field)->clear();
        w->show();
        QTest::mouseClick(w->Button1, Qt::LeftButton);
        EXPECT_EQ(messages.texts(), QStringList{"设置选项都不能为空！"});
        EXPECT_TRUE(w->isVisible());
        EXPECT_FALSE(QFile::exists(t.folder() + "vorn.ini"));
        // No database either: the empty check runs before initialise is called.
        EXPECT_FALSE(t.databaseExists());
    }
}

TEST_P(Primora, FreshInstallWritesTheConnectionAndTheMainProgramConnects) {
    {
        vorn::MessageRecorder messages(true);
        auto w = window();
        // Semicolon, quotes and equals sign show the password is stored as typed. PostgreSQL needs
        // the real password to log in, so that engine overwrites it.
        w->edpa->setText("pw;x'\"=1"); // a password of any characters is stored as typed
        if (t.postgres())
            w->edpa->setText(t.settings().password);
        w->show();
        QTest::mouseClick(w->Button1, Qt::LeftButton);
        EXPECT_EQ(messages.texts(), QStringList{"设置成功！"});
        EXPECT_FALSE(w->isVisible());
        // After success the window is closed and the password field is still masked.
        EXPECT_EQ(w->edpa->echoMode(), QLineEdit::Password);
    }
    const vorn::ConnectionSettings read = vorn::readConnectionSettings(t.folder());
    // An empty fixture driver means the SQLite item was chosen, so vorn.ini must say "sqlite".
    EXPECT_EQ(read.driver, t.settings().driver.isEmpty() ? "sqlite" : t.settings().driver);
    EXPECT_EQ(read.server, t.settings().server);
    EXPECT_EQ(read.database, t.settings().database);
    EXPECT_EQ(read.user, t.settings().user);
    EXPECT_EQ(read.password, t.postgres() ? t.settings().password : QString("pw;x'\"=1"));

    vorntest::makeScratchFiles(t.folder());
    // The main program's data module opens its connections from the vorn.ini just written, showing
    // the written section is usable.
    vorn::TVORN_DATA data(t.folder());
    ASSERT_TRUE(data.openConnections());
    EXPECT_NO_THROW(data.openGoodsList());
    EXPECT_EQ(
        ledgero::run(data.AC_VORNZ, ledgero::Sql("SELECT count(*) FROM PASS WHERE BM = '00'", {})).next(),
        true);
}

TEST_P(Primora, ARunOnAnInstalledDatabaseKeepsItsRowsAndAddsMissingIndexes) {
    // A first full initialisation gives the database the test then changes.
    t.initialise();
    ledgero::run(t.business(), ledgero::Sql("INSERT INTO mcfl (bm, mc) VALUES ('01', 'kept')", {}));
    ledgero::run(t.business(), ledgero::Sql("DROP INDEX kucunmx_bm_id", {})); // as an older version made it
    t.closeBusiness();
    // A rerun must keep the database (Kept), keep the inserted row and bring back the dropped
    // index.
    EXPECT_EQ(primora::initialise(t.folder(), t.settings(), t.pg()), primora::Attached::Kept);
    EXPECT_EQ(t.count("SELECT count(*) FROM mcfl WHERE mc = 'kept'"), 1);
    EXPECT_EQ(t.count(t.postgres() ? "SELECT count(*) FROM pg_indexes WHERE indexname = 'kucunmx_bm_id'"
                                   : "SELECT count(*) FROM sqlite_master WHERE name = 'kucunmx_bm_id'"),
              1);
}

// A database an earlier build made holds the shipped indexes under their names but with its own
// definitions, and lacks the ones added since; whoever opens it first gives it the shipped ones.
TEST_P(Primora, ADatabaseAnEarlierBuildMadeGetsTheShippedIndexesWhenOpened) {
    t.initialise();
    // Lists each index as "name: definition", ordered by name, so two snapshots compare exactly.
    // It finishes the query and closes the business connection so a later opener is not blocked.
    const auto indexes = [&] {
        QSqlQuery q = ledgero::run(
            t.business(),
            ledgero::Sql(t.postgres() ? "SELECT indexname || ': ' || indexdef FROM pg_indexes "
                                        "WHERE schemaname = current_schema() ORDER BY indexname"
                                      : "SELECT name || ': ' || sql FROM sqlite_master WHERE type = 'index' "
                                        "ORDER BY name",
                         {}));
        QStringList out;
        while (q.next())
            out << q.value(0).toString();
        q.finish();
        t.closeBusiness();
        return out;
    };
    // The shipped set is the one a fresh initialise gives.
    const QStringList shipped = indexes();
    vorntest::makeScratchFiles(t.folder());
    struct Opener {
        const char* what;
        std::function<void()> open;
    };
    // Each opener must, on its own, restore the shipped indexes from the same kind of damage.
    const Opener openers[] = {
        {"the set-up tool",
         [&] { EXPECT_EQ(primora::initialise(t.folder(), t.settings(), t.pg()), primora::Attached::Kept); }},
        {"the main program",
         [&] {
             vorn::TVORN_DATA data(t.folder());
             EXPECT_TRUE(data.openConnections());
         }},
    };
    for (const Opener& o : openers) {
        SCOPED_TRACE(o.what);
        // Two indexes are recreated on other columns under their shipped names and one is dropped.
        // The damage is applied again before each opener, because the previous one restored it.
        for (const QString& statement :
             {QString("DROP INDEX chuku_llm_rq"),
              QString::fromUtf8("CREATE INDEX chuku_llm_rq ON chuku (LLM, 日期)"),
              QString("DROP INDEX shoukuan_dw_rq"),
              QString("CREATE INDEX shoukuan_dw_rq ON shoukuan (dan_wei, shi_jian)"),
              QString("DROP INDEX kucunmx_bm_id")})
            ledgero::run(t.business(), ledgero::Sql(statement, {}));
        t.closeBusiness();
        // Guards against damage that happens to match the shipped set, which would make the next
        // check prove nothing.
        ASSERT_NE(indexes(), shipped);
        o.open();
        EXPECT_EQ(indexes(), shipped);
    }
}

// A cluster of the test's own, made as `initdb --locale=C` makes one: a database created there without
// naming an encoding is SQL_ASCII. Stopped and removed at the end.
class CLocaleCluster {
public:
    // Builds a private cluster in a temporary folder with trust login and C locale, listening on a
    // socket in that folder only.
    CLocaleCluster() {
        const QString dir = dir_.path();
        // As root, the folder is handed to the postgres account, and the server commands later run
        // as that account.
        if (::geteuid() == 0) { // the server refuses to run as root
            const passwd* pg = ::getpwnam("postgres");
            if (!pg || ::chown(QFile::encodeName(dir).constData(), pg->pw_uid, pg->pw_gid) != 0)
                throw std::runtime_error("no postgres account to run the test's cluster");
        }
        ::chmod(QFile::encodeName(dir).constData(), 0755);
        run("initdb", {"-D", dir + "/data", "-U", "postgres", "-A", "trust", "--locale=C", "--no-sync"});
        // An empty listen_addresses turns off TCP, and -k puts the socket in the test's folder; -w
        // waits until the server accepts connections.
        run("pg_ctl", {"-D", dir + "/data", "-l", dir + "/log", "-w", "-o",
                       "-c listen_addresses='' -k " + dir + " -c fsync=off", "start"});
    }
    // The immediate stop runs in the body, before the temporary folder member is destroyed, so the
    // server is down when its files are removed.
    ~CLocaleCluster() { run("pg_ctl", {"-D", dir_.path() + "/data", "-m", "immediate", "stop"}); }
    CLocaleCluster(const CLocaleCluster&) = delete;
    CLocaleCluster& operator=(const CLocaleCluster&) = delete;

    QString socketFolder() const { return dir_.path(); }

private:
    void run(const QString& program, QStringList args) const {
        // The server programs are looked up in the folder of the psql named by VORN_TEST_PSQL.
        QString path = QFileInfo(qEnvironmentVariable("VORN_TEST_PSQL")).path() + "/" + program;
        if (::geteuid() == 0) {
            args = QStringList{"-u", "postgres", "--", path} + args;
            path = "runuser";
        }
        QProcess p;
        p.setProcessChannelMode(QProcess::MergedChannels);
        p.start(path, args);
        // Each command gets 120 seconds; the merged output goes into the exception text.
        if (!p.waitForFinished(120000) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0)
            throw std::runtime_error((program + ": " + p.readAll()).toStdString());
    }

    QTemporaryDir dir_;
};

// On a cluster whose default is SQL_ASCII, the shop's Chinese texts would be stored as bytes that
// PostgreSQL neither checks nor counts as characters: set-up makes the database in UTF8 all the same.
TEST_P(Primora, ANewPostgresDatabaseIsUtf8WhateverTheClustersDefault) {
    if (!t.postgres())
        GTEST_SKIP() << "a PostgreSQL matter";
    const CLocaleCluster cluster;
    vorn::ConnectionSettings s = t.settings();
    // A server text that is a folder path makes libpq connect through the socket in that folder,
    // so the cluster is reached without TCP.
    s.server = cluster.socketFolder();
    EXPECT_EQ(primora::initialise(t.folder(), s, t.pg()), primora::Attached::Created);
    {
        vorntools::ScopedConnection admin;
        vorntools::openPostgres(admin, s, "postgres");
        QSqlQuery q = vorntools::execute(admin.db(),
                                         "SELECT pg_encoding_to_char(encoding), datcollate FROM pg_database "
                                         "WHERE datname = :n",
                                         {{":n", s.database}});
        ASSERT_TRUE(q.next());
        // UTF8 despite the cluster default, with the collation the C-locale cluster gives.
        EXPECT_EQ(q.value(0).toString(), "UTF8");
        EXPECT_EQ(q.value(1).toString(), "C");
    }
    // A goods name of twenty Chinese characters fits its column of twenty.
    const QString name = QString::fromUtf8("一二三四五六七八九十一二三四五六七八九十");
    EXPECT_NO_THROW(
        ledgero::run(t.business(), ledgero::Sql("INSERT INTO mc (bm, mc) VALUES ('1', :m)", {{":m", name}})));
    // The name is put into the SQL literally, so the count also checks that stored and compared
    // texts match.
    EXPECT_EQ(t.count("SELECT count(*) FROM mc WHERE mc = '" + name + "'"), 1);
    t.closeBusiness();
}

TEST_P(Primora, AnEmptyDatabaseMadeBeforehandIsFilled) {
    // PostgreSQL gets an empty database; SQLite gets a zero-length file at the business file's
    // path.
    if (t.postgres()) {
        vorntools::ScopedConnection admin;
        vorntools::openPostgres(admin, t.settings(), "postgres");
        vorntools::execute(admin.db(), "CREATE DATABASE \"" + t.settings().database + "\"");
    } else {
        QFile empty(vorntools::sqliteDatabaseFile(t.folder(), t.settings().database));
        ASSERT_TRUE(empty.open(QIODevice::WriteOnly));
    }
    // Filled means Loaded, and the shipped PASS row with BM '00' is then present.
    EXPECT_EQ(primora::initialise(t.folder(), t.settings(), t.pg()), primora::Attached::Loaded);
    EXPECT_EQ(t.count("SELECT count(*) FROM PASS WHERE BM = '00'"), 1);
    t.closeBusiness();
    // Once filled, a second run sees the system's own database and keeps it.
    EXPECT_EQ(primora::initialise(t.folder(), t.settings(), t.pg()), primora::Attached::Kept);
}

TEST_P(Primora, AFailedAttachLeavesTheIniAndNoDatabase) {
    // An existing vorn.ini whose bytes must survive the failed run unchanged.
    vorn::iniWrite(t.folder() + "vorn.ini", "sqlserver", "vorn_db", "hoxe");
    const QByteArray before = t.iniBytes();
    // Without the shipped source, attaching fails before any database is complete.
    QFile::remove(t.folder() + (t.postgres() ? "data/vorn_rtwp.sql" : "data/vorn_rtwp.db"));
    vorn::MessageRecorder messages(true);
    auto w = window();
    w->show();
    QTest::mouseClick(w->Button1, Qt::LeftButton);
    ASSERT_EQ(messages.messages().size(), 1u);
    EXPECT_EQ(messages.messages()[0].kind, vorn::MessageKind::Error);
    EXPECT_TRUE(w->isVisible());
    EXPECT_EQ(t.iniBytes(), before);
    EXPECT_FALSE(t.databaseExists());
    // No file matching .*.db is left in data/ after the failed attempt.
    EXPECT_TRUE(QDir(t.folder() + "data").entryList({".*.db"}, QDir::Files | QDir::Hidden).isEmpty());
}

TEST_P(Primora, AnIniThatCannotBeWrittenTakesBackTheNewDatabase) {
    QDir().mkpath(t.folder() + "vorn.ini"); // a folder in its place: every write fails
    // The ToolError propagates to the caller, and the database made by this run is removed again.
    EXPECT_THROW(t.initialise(), vorntools::ToolError);
    EXPECT_FALSE(t.databaseExists());
}

TEST_P(Primora, NamesThatWouldHarmTheProgramOrTheServerAreRefusedAndNothingIsWritten) {
    // The scratch database and the shipped template live in data/ beside the business database;
    // blanks at the ends are lost when vorn.ini is read back; the server's own databases are not ours.
    std::vector<QString> names{"vornfz", "VORN_RTWP", "vorn_dmk", " lead", "lead ", "\tlead"};
    if (t.postgres())
        names.insert(names.end(), {"postgres", "template0", "template1"});
    // A snapshot of data/ taken before the loop; each refusal must leave it identical.
    const QStringList dataFiles = QDir(t.folder() + "data").entryList(QDir::Files | QDir::Hidden);
    for (const QString& name : names) {
        SCOPED_TRACE(name.toStdString());
        expectRefusal(name, QString::fromUtf8("数据库名"));
        EXPECT_EQ(QDir(t.folder() + "data").entryList(QDir::Files | QDir::Hidden), dataFiles);
        if (!t.postgres())
            continue;
        vorntools::ScopedConnection c;
        // These two exist already, so the check is that no shipped table was loaded into them.
        // template0 accepts no connections and is not checked.
        if (name == "postgres" || name == "template1") {
            vorntools::openPostgres(c, t.settings(), name);
            EXPECT_FALSE(vorntools::execute(
                             c.db(), "SELECT 1 FROM information_schema.tables WHERE lower(table_name) = 'mc'")
                             .next());
        } else if (name != "template0") {
            // For a name that did not exist, no database of that name may have been created.
            vorntools::openPostgres(c, t.settings(), "postgres");
            EXPECT_FALSE(
                vorntools::execute(c.db(), "SELECT 1 FROM pg_database WHERE datname = :n", {{":n", name}})
                    .next());
        }
    }
}

TEST_P(Primora, ADatabaseHoldingAnythingElseIsRefusedAndNothingIsLoadedIntoIt) {
    // One way a database can hold something other than this system's data, prepared before set-up
    // runs.
    struct Case {
        const char* what;
        QStringList statements; // what the database already holds
        bool postgresOnly = false;
        QByteArray fileBytes = {}; // SQLite: a file of these bytes instead
    };
    const std::vector<Case> cases{
        {"an unrelated table", {"CREATE TABLE foo (x INTEGER)", "INSERT INTO foo VALUES (7)"}},
        {"a table named like one of ours", {"CREATE TABLE mc (bm TEXT)"}},
        {"a view", {"CREATE VIEW v AS SELECT 1 AS x"}},
        {"a function", {"CREATE FUNCTION f() RETURNS integer LANGUAGE sql AS 'SELECT 1'"}, true},
        {"a sequence", {"CREATE SEQUENCE s"}, true},
        {"a table in another schema", {"CREATE SCHEMA other", "CREATE TABLE other.t (x integer)"}, true},
        {"a file that is no database", {}, false, QByteArray(4096, 'x')},
    };
    const QString file = vorntools::sqliteDatabaseFile(t.folder(), t.settings().database);
    for (const Case& c : cases) {
        if (c.postgresOnly && !t.postgres())
            continue;
        // A raw-bytes file only means something for SQLite.
        if (!c.fileBytes.isEmpty() && t.postgres())
            continue;
        SCOPED_TRACE(c.what);
        vorntools::ScopedConnection db;
        // PostgreSQL needs the database created first, through the maintenance database, before it
        // can be filled.
        if (t.postgres()) {
            {
                vorntools::ScopedConnection admin;
                vorntools::openPostgres(admin, t.settings(), "postgres");
                vorntools::execute(admin.db(), "CREATE DATABASE \"" + t.settings().database + "\"");
            }
            vorntools::openPostgres(db, t.settings(), t.settings().database);
        } else if (c.fileBytes.isEmpty()) {
            db.set(ledgero::connectSqlite(db.name(), file, ledgero::SqliteJournal::Rollback));
        } else {
            QFile f(file);
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
            f.write(c.fileBytes);
        }
        for (const QString& statement : c.statements)
            vorntools::execute(db.db(), statement);
        // Closed before the click so set-up finds no open connection to the database or file.
        db.db().close();

        expectRefusal(t.settings().database, QString::fromUtf8("不是本系统的数据库"));
        if (c.fileBytes.isEmpty()) {
            // The database still opens, and neither PASS nor KUCUN exists, so nothing of the
            // shipped schema was loaded.
            ASSERT_TRUE(db.db().open());
            const QString ours = t.postgres() ? "SELECT count(*) FROM information_schema.tables "
                                                "WHERE lower(table_name) IN ('pass', 'kucun')"
                                              : "SELECT count(*) FROM sqlite_master "
                                                "WHERE lower(name) IN ('pass', 'kucun')";
            QSqlQuery q = vorntools::execute(db.db(), ours);
            ASSERT_TRUE(q.next());
            EXPECT_EQ(q.value(0).toInt(), 0) << "the schema was loaded into it";
            db.db().close();
        } else {
            QFile f(file);
            ASSERT_TRUE(f.open(QIODevice::ReadOnly));
            // The non-database file is left byte for byte.
            EXPECT_EQ(f.readAll(), c.fileBytes);
        }
        // Removed after each case so the next one starts with no database; FORCE drops it even
        // while sessions remain.
        if (t.postgres()) {
            vorntools::ScopedConnection admin;
            vorntools::openPostgres(admin, t.settings(), "postgres");
            vorntools::execute(admin.db(), "DROP DATABASE \"" + t.settings().database + "\" WITH (FORCE)");
        } else {
            QFile::remove(file);
        }
        // No file matching .*.db is left behind by any refusal.
        EXPECT_TRUE(QDir(t.folder() + "data").entryList({".*.db"}, QDir::Files | QDir::Hidden).isEmpty());
    }
}

// Under the usual umask another local account could read the books and the password digests.
TEST_P(Primora, TheNewDatabaseAndTheIniWithItsPasswordAreOwnerOnly) {
    // With umask 022 new files would come out 0644, readable by others, so the 0600 checks below
    // prove set-up narrows the modes itself.
    const mode_t savedMask = ::umask(022);
    {
        QFile ini(t.folder() + "vorn.ini");
        ASSERT_TRUE(ini.open(QIODevice::WriteOnly));
        ini.write("[option]\nselect=1\n");
    }
    ::chmod(QFile::encodeName(t.folder() + "vorn.ini").constData(), 0644);
    t.initialise();
    const auto modeOf = [](const QString& path) {
        struct stat st {};
        EXPECT_EQ(::stat(QFile::encodeName(path).constData(), &st), 0) << path.toStdString();
        // 07777 keeps only the permission bits and drops the file-type bits.
        return st.st_mode & 07777;
    };
    EXPECT_EQ(modeOf(t.folder() + "vorn.ini"), 0600u);
    if (!t.postgres())
        EXPECT_EQ(modeOf(vorntools::sqliteDatabaseFile(t.folder(), t.settings().database)), 0600u);
    ::umask(savedMask);
}

VORN_ENGINE_SUITE(Primora);

TEST(PrimoraNames, NamesThatLeaveTheDataFolderOrGetCutAreRefused) {
    ToolFolder t("sqlite");
    // These cover parent paths, both separators, a leading dot, a drive colon, 64 bytes and a
    // control character.
    for (const QString& name : {QString("../outside"), QString("a/b"), QString("a\\b"), QString(".hidden"),
                                QString("c:x"), QString(64, 'n'), QString("tab\there")}) {
        SCOPED_TRACE(name.toStdString());
        vorn::ConnectionSettings s = t.settings();
        s.database = name;
        // attachDatabase is called directly, so the name check is tested apart from the window.
        EXPECT_THROW(primora::attachDatabase(t.folder(), s, t.pg()), vorntools::ToolError);
    }
    // No file was made in the program folder by any refused name.
    EXPECT_TRUE(QDir(t.folder()).entryList(QDir::Files).isEmpty());
    EXPECT_EQ(QDir(t.folder() + "data").entryList(QDir::Files).size(), 2);
    // Chinese characters and a space are allowed: this name takes 14 bytes and contains no
    // separator.
    EXPECT_TRUE(vorntools::isPlainDatabaseName(QString::fromUtf8("进销存 2025")));
}

} // namespace
