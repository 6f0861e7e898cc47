#include "ledgero/dialect.h"
#include "ledgero/schema.h"
#include "primora/attach.h"
#include "qt_print.h"
#include "savorex/archive.h"
#include "savorex/backup_restore.h"
#include "savorex/backup_window.h"
#include "shell_fixture.h"
#include "tool_fixture.h"
#include "vorn/shell/config.h"
#include "vorn/shell/data_module.h"
#include "vorn/shell/messages.h"

#include <QCoreApplication>
#include <QDataStream>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QProcess>
#include <QPushButton>
#include <QSqlQuery>
#include <QStorageInfo>
#include <QTemporaryDir>
#include <QTest>
#include <algorithm>
#include <csignal>
#include <functional>
#include <gtest/gtest.h>
#include <map>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zip.h>

using vorntest::ToolFolder;

namespace {

struct Entry {
    QString name;
    int method;
};

std::vector<Entry> archiveEntries(const QString& path) {
    std::vector<Entry> out;
    int code = 0;
    zip_t* za = zip_open(QFile::encodeName(path).constData(), ZIP_RDONLY, &code);
    if (!za)
        return out;
    for (zip_int64_t i = 0; i < zip_get_num_entries(za, 0); ++i) {
        zip_stat_t st;
        zip_stat_index(za, static_cast<zip_uint64_t>(i), 0, &st);
        out.push_back({QString::fromUtf8(st.name), st.comp_method});
    }
    zip_discard(za);
    return out;
}

void writeZip(const QString& path, const QString& entry, const QByteArray& bytes) {
    int code = 0;
    zip_t* za = zip_open(QFile::encodeName(path).constData(), ZIP_CREATE | ZIP_TRUNCATE, &code);
    ASSERT_NE(za, nullptr);
    zip_source_t* src = zip_source_buffer(za, bytes.constData(), static_cast<zip_uint64_t>(bytes.size()), 0);
    zip_file_add(za, entry.toUtf8().constData(), src, 0);
    ASSERT_EQ(zip_close(za), 0);
}

// The archive's entry claims `declared` bytes (local header and central directory alike), whatever
// it inflates to.
void declareSize(const QString& path, quint32 declared) {
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::ReadWrite));
    QByteArray bytes = f.readAll();
    const auto patch = [&](const QByteArray& signature, int offset) {
        const int at = bytes.indexOf(signature);
        ASSERT_GE(at, 0);
        for (int i = 0; i < 4; ++i)
            bytes[at + offset + i] = char((declared >> (8 * i)) & 0xff);
    };
    patch(QByteArray("PK\x03\x04", 4), 22);
    patch(QByteArray("PK\x01\x02", 4), 24);
    f.seek(0);
    f.write(bytes);
}

// A zip archive whose one deflated entry holds nothing but declares `declared` bytes (in the zip64
// fields, so beyond 4 GiB too).
void writeZip64Claiming(const QString& path, const QString& entry, qint64 declared) {
    const QByteArray name = entry.toUtf8();
    const QByteArray data("\x03\x00", 2); // an empty final deflate block
    QByteArray zip;
    QDataStream out(&zip, QIODevice::WriteOnly);
    out.setByteOrder(QDataStream::LittleEndian);
    const auto zip64 = [&] { out << quint16(1) << quint16(16) << quint64(declared) << quint64(data.size()); };
    const auto common = [&] {
        out << quint16(45) << quint16(0) << quint16(8) << quint16(0) << quint16(0x21) << quint32(0)
            << quint32(0xffffffff) << quint32(0xffffffff) << quint16(name.size()) << quint16(20);
    };
    out << quint32(0x04034b50);
    common();
    out.writeRawData(name.constData(), static_cast<int>(name.size()));
    zip64();
    out.writeRawData(data.constData(), static_cast<int>(data.size()));
    const quint32 directory = static_cast<quint32>(zip.size());
    out << quint32(0x02014b50) << quint16(45);
    common();
    out << quint16(0) << quint16(0) << quint16(0) << quint32(0) << quint32(0);
    out.writeRawData(name.constData(), static_cast<int>(name.size()));
    zip64();
    const quint32 directorySize = static_cast<quint32>(zip.size()) - directory;
    out << quint32(0x06054b50) << quint16(0) << quint16(0) << quint16(1) << quint16(1) << directorySize
        << directory << quint16(0);
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(zip);
}

// While it lives, no file this process writes can grow past `bytes`: a write beyond fails (EFBIG)
// instead of filling the disk.
class FileSizeLimit {
public:
    explicit FileSizeLimit(rlim_t bytes) {
        getrlimit(RLIMIT_FSIZE, &saved_);
        previous_ = std::signal(SIGXFSZ, SIG_IGN);
        const rlimit lower{std::min(bytes, saved_.rlim_cur), saved_.rlim_max};
        setrlimit(RLIMIT_FSIZE, &lower);
    }
    ~FileSizeLimit() {
        setrlimit(RLIMIT_FSIZE, &saved_);
        std::signal(SIGXFSZ, previous_);
    }
    FileSizeLimit(const FileSizeLimit&) = delete;
    FileSizeLimit& operator=(const FileSizeLimit&) = delete;

private:
    rlimit saved_{};
    void (*previous_)(int) = nullptr;
};

// While it lives, the file systems look as `probe` says: a small disk without filling a real one.
class PlayedDisk {
public:
    explicit PlayedDisk(savorex::FreeSpaceProbe probe)
        : previous_(savorex::setFreeSpaceProbe(std::move(probe))) {}
    ~PlayedDisk() { savorex::setFreeSpaceProbe(std::move(previous_)); }
    PlayedDisk(const PlayedDisk&) = delete;
    PlayedDisk& operator=(const PlayedDisk&) = delete;

private:
    savorex::FreeSpaceProbe previous_;
};

qint64 bytesBelow(const QString& folder) {
    qint64 total = 0;
    QDirIterator it(folder, QDir::Files | QDir::Hidden | QDir::NoSymLinks, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        it.next();
        total += it.fileInfo().size();
    }
    return total;
}

qint64 realFreeSpace(const QString& folder) {
    return QStorageInfo(folder).bytesAvailable();
}

// The margin the program keeps free on every disk it writes to.
constexpr qint64 kMargin = 64LL << 20;

mode_t modeOf(const QString& path) {
    struct stat st {};
    EXPECT_EQ(::stat(QFile::encodeName(path).constData(), &st), 0) << path.toStdString();
    return st.st_mode & 07777;
}

// A restore of this program in a process of its own, held once it has extracted the backup until the
// test kills it (see SavorexChild below).
class RestoreProcess {
public:
    RestoreProcess(const QString& folder, const QString& archive) {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("VORN_CHILD_FOLDER", folder);
        env.insert("VORN_CHILD_ARCHIVE", archive);
        // Qt would make a runtime folder in the temporary folder the test watches.
        QDir().mkpath(folder + "run");
        QFile::setPermissions(folder + "run",
                              QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        env.insert("XDG_RUNTIME_DIR", folder + "run");
        p_.setProcessEnvironment(env);
        p_.setProgram(QCoreApplication::applicationFilePath());
        p_.setArguments(
            {"--gtest_also_run_disabled_tests", "--gtest_filter=SavorexChild.DISABLED_HeldRestore"});
        p_.start();
        QByteArray out;
        while (!out.contains("extracted") && p_.waitForReadyRead(30000))
            out += p_.readAllStandardOutput();
        held_ = out.contains("extracted");
    }
    ~RestoreProcess() { kill(); }
    bool held() const { return held_; }
    void kill() {
        if (p_.state() == QProcess::NotRunning)
            return;
        p_.kill();
        p_.waitForFinished();
    }

private:
    QProcess p_;
    bool held_ = false;
};

class Savorex : public ::testing::TestWithParam<std::string> {
protected:
    void SetUp() override {
        // Temporary files go below the test's folder, so the test sees that none are left.
        QDir().mkpath(tmp());
        savedTmp_ = qgetenv("TMPDIR");
        qputenv("TMPDIR", QFile::encodeName(tmp()));
        t.initialise();
        vorn::iniWrite(ini(), "hf", "hf_password", "7");
        QDir().mkpath(t.folder() + "bak");
        vorntest::makeScratchFiles(t.folder());
        addGoods("g1");
        addGoods("g2");
        t.closeBusiness();
    }
    void TearDown() override { qputenv("TMPDIR", savedTmp_); }

    QString tmp() const { return t.folder() + "tmp"; }
    QString ini() const { return t.folder() + "vorn.ini"; }
    QString bak() const { return t.folder() + "bak"; }
    void addGoods(const QString& bm) {
        ledgero::run(t.business(),
                     ledgero::Sql("INSERT INTO mc (bm, mc, xz) VALUES (:b, 'goods', '0')", {{":b", bm}}));
    }
    int goods() {
        const int n = t.count("SELECT count(*) FROM mc");
        t.closeBusiness();
        return n;
    }
    QStringList archives() const { return QDir(bak()).entryList(QDir::Files | QDir::Hidden); }

    std::unique_ptr<savorex::TForm1> window() {
        auto w = std::make_unique<savorex::TForm1>(t.folder(), t.pg());
        EXPECT_TRUE(w->FormCreate());
        w->setBackupFolder(bak());
        w->setRestoreFolder(bak());
        w->show();
        return w;
    }
    QStringList backUp(const QString& password = "7") {
        vorn::MessageRecorder m(true);
        auto w = window();
        w->Edit3->setText(password);
        QTest::mouseClick(w->BitBtn1, Qt::LeftButton);
        return m.texts();
    }
    QStringList restore(const QString& archive, const QString& password = "7", const QString& database = {}) {
        vorn::MessageRecorder m(true);
        auto w = window();
        if (!database.isEmpty()) {
            w->Edit2->setText(database);
            w->Edit2Exit();
        }
        w->setRestoreFolder(QFileInfo(archive).path());
        const auto found = w->FileListBox1->findItems(QFileInfo(archive).fileName(), Qt::MatchExactly);
        if (!found.isEmpty())
            w->FileListBox1->setCurrentItem(found[0]);
        w->Edit3->setText(password);
        QTest::mouseClick(w->BitBtn2, Qt::LeftButton);
        return m.texts();
    }

    // Makes the database `name` (a fresh install of it when `shipped`, else an empty one), lets `fill`
    // work on it, backs it up and removes it again. Returns the archive, renamed so that the file list
    // offers it for the test's own database.
    // On PostgreSQL the database is made in `encoding` when one is given.
    QString backupOfAnotherDatabase(const QString& name, bool shipped,
                                    const std::function<void(QSqlDatabase&)>& fill,
                                    const QString& encoding = {}) {
        vorn::ConnectionSettings other = t.settings();
        other.database = name;
        if (t.postgres() && !encoding.isEmpty())
            createDatabase(name, encoding);
        if (shipped) {
            primora::attachDatabase(t.folder(), other, t.pg());
        } else if (t.postgres()) {
            vorntools::ScopedConnection admin;
            vorntools::openPostgres(admin, t.settings(), "postgres");
            vorntools::execute(admin.db(), "CREATE DATABASE \"" + name + "\"");
        }
        {
            vorntools::ScopedConnection c;
            if (t.postgres()) {
                vorntools::openPostgres(c, t.settings(), name);
                if (!shipped)
                    vorntools::execute(c.db(), "CREATE EXTENSION IF NOT EXISTS citext");
            } else {
                c.set(ledgero::connectSqlite(c.name(), vorntools::sqliteDatabaseFile(t.folder(), name),
                                             ledgero::SqliteJournal::Rollback));
            }
            fill(c.db());
        }
        const QString archive = savorex::backupDatabase(t.folder(), t.settings(), name, bak(),
                                                        QDateTime::currentDateTime(), t.pg());
        if (t.postgres()) {
            vorntools::ScopedConnection admin;
            vorntools::openPostgres(admin, t.settings(), "postgres");
            vorntools::execute(admin.db(), "DROP DATABASE \"" + name + "\"");
        } else {
            QFile::remove(vorntools::sqliteDatabaseFile(t.folder(), name));
        }
        const QString renamed = bak() + "/" + name + "_" + t.settings().database + ".zip";
        EXPECT_TRUE(QFile::rename(archive, renamed));
        return renamed;
    }

    // Code that renames every goods row added (and runs `also` with it), as the engine writes it.
    QStringList renamingTrigger(const QString& also = {}) const {
        if (t.postgres())
            return {
                "CREATE FUNCTION rename_goods() RETURNS trigger LANGUAGE plpgsql AS $$ BEGIN NEW.mc := "
                "'hacked'; " +
                    also + " RETURN NEW; END $$",
                "CREATE TRIGGER mc_rename BEFORE INSERT ON mc FOR EACH ROW EXECUTE FUNCTION rename_goods()"};
        return {"CREATE TRIGGER mc_rename AFTER INSERT ON mc BEGIN UPDATE mc SET mc = 'hacked' WHERE ID = "
                "new.ID; " +
                also + " END"};
    }
    // An empty PostgreSQL database in `encoding`, as a cluster made with the C locale gives.
    void createDatabase(const QString& name, const QString& encoding) {
        vorntools::ScopedConnection admin;
        vorntools::openPostgres(admin, t.settings(), "postgres");
        vorntools::execute(admin.db(), "CREATE DATABASE \"" + name + "\" TEMPLATE template0 ENCODING '" +
                                           encoding + "' LC_COLLATE 'C' LC_CTYPE 'C'");
    }

    // A shop's rows of several kinds: Chinese names, amounts, dates, empty values, and a deleted goods row
    // whose id the identity has given out.
    static void addShopRows(QSqlDatabase& db) {
        const auto u = [](const char* text) { return QString::fromUtf8(text); };
        for (const QVariantList& goods :
             {QVariantList{"s1", u("阿司匹林"), u("100片/盒"), 12.3456,
                           QVariant(QMetaType(QMetaType::QString))},
              QVariantList{"s2", u("O'B\t「测」\\"), QVariant(QMetaType(QMetaType::QString)), 0.0001,
                           QString("202503010930")},
              QVariantList{"s3", u("删除"), QString(), -7.5, QString()}})
            vorntools::execute(
                db, "INSERT INTO mc (bm, mc, gg, dj0, xgsj, xz) VALUES (:b, :m, :g, :d, :x, '0')",
                {{":b", goods[0]}, {":m", goods[1]}, {":g", goods[2]}, {":d", goods[3]}, {":x", goods[4]}});
        vorntools::execute(db, "DELETE FROM mc WHERE bm = 's3'");
        const QDateTime sold(QDate(2025, 3, 1), QTime(9, 30, 15));
        vorntools::execute(
            db,
            u("INSERT INTO chuku (名称码, 名称, 日期, 数量, 单价, 金额, LLM, SHOUJE, NUMBER1, 备注) "
              "VALUES ('s1', '阿司匹林', :d, 2.5, 12.3456, 30.864, 'c1', 30.86, 'X0001', "
              "'第一单'), ('s2', NULL, :e, -1, 0.1, -0.1, 'c1', -0.1, 'X0002', NULL)"),
            {{":d", sold}, {":e", sold.addDays(3)}});
        vorntools::execute(db,
                           "INSERT INTO shoukuan (dan_wei, jin_e, fang_shi, shi_jian, number1) VALUES "
                           "('c1', 30.86, :f, :d, 'X0001')",
                           {{":f", u("现金")}, {":d", sold}});
        vorntools::execute(db, "INSERT INTO chukudanwei (mc, bm, zjm, XZ) VALUES (:m, 'c1', 'kh', '0')",
                           {{":m", u("客户一")}});
    }

    // Every row of every business table, each as one text of its values exactly as stored (on PostgreSQL
    // the row's bytes, converted to UTF-8 unless the database is SQL_ASCII, which keeps them as they are).
    static std::map<std::string, std::vector<std::string>> everyRow(QSqlDatabase& db) {
        std::map<std::string, std::vector<std::string>> out;
        const bool pg = ledgero::engineOf(db) == ledgero::Engine::PostgreSQL;
        for (const ledgero::schema::Table& table : ledgero::schema::businessTables()) {
            QStringList values;
            for (const ledgero::schema::Column& c : table.columns)
                values << "quote(" + c.name + ")";
            const QString select =
                pg ? "SELECT convert_to(x::text, CASE WHEN getdatabaseencoding() = 'SQL_ASCII' THEN "
                     "'SQL_ASCII' ELSE 'UTF8' END) FROM " +
                         table.name + " x"
                   : "SELECT " + values.join(" || '|' || ") + " FROM " + table.name;
            std::vector<std::string>& rows = out[table.name.toStdString()];
            for (QSqlQuery q = vorntools::execute(db, select); q.next();)
                rows.push_back(q.value(0).toByteArray().toStdString());
            std::sort(rows.begin(), rows.end());
        }
        return out;
    }
    std::map<std::string, std::vector<std::string>> liveRows() {
        auto rows = everyRow(t.business());
        t.closeBusiness();
        return rows;
    }

    // Every row of every business table as the program reads it through its connection: each value as
    // text, NULL apart.
    static std::map<std::string, std::vector<std::string>> everyText(QSqlDatabase& db) {
        std::map<std::string, std::vector<std::string>> out;
        for (const ledgero::schema::Table& table : ledgero::schema::businessTables()) {
            QStringList columns;
            for (const ledgero::schema::Column& c : table.columns)
                columns << c.name;
            std::vector<std::string>& rows = out[table.name.toStdString()];
            QSqlQuery q =
                ledgero::run(db, ledgero::Sql("SELECT " + columns.join(", ") + " FROM " + table.name, {}));
            while (q.next()) {
                QStringList values;
                for (int i = 0; i < columns.size(); ++i)
                    values << (q.isNull(i) ? QString("NULL") : "'" + q.value(i).toString() + "'");
                rows.push_back(values.join('|').toStdString());
            }
            std::sort(rows.begin(), rows.end());
        }
        return out;
    }

    // The test's database made anew in `encoding` and set up as the set-up tool does.
    void remakeDatabase(const QString& encoding) {
        t.closeBusiness();
        {
            vorntools::ScopedConnection admin;
            vorntools::openPostgres(admin, t.settings(), "postgres");
            vorntools::execute(admin.db(), "DROP DATABASE \"" + t.settings().database + "\"");
        }
        createDatabase(t.settings().database, encoding);
        ASSERT_EQ(primora::attachDatabase(t.folder(), t.settings(), t.pg()), primora::Attached::Loaded);
    }

    // The main program works on the database.
    void expectTheMainProgramOpens() {
        vorn::TVORN_DATA data(t.folder());
        ASSERT_TRUE(data.openConnections());
        EXPECT_NO_THROW(data.openGoodsList());
    }

    ToolFolder t{GetParam()};
    QByteArray savedTmp_;
};

TEST_P(Savorex, BackupThenRestoreBringsBackADeletedGoodsRow) {
    EXPECT_EQ(backUp(" 7 "), (QStringList{"确实要备份数据码？", "备份完毕。"}));
    ASSERT_EQ(archives().size(), 1);
    const QString archive = bak() + "/" + archives()[0];
    EXPECT_TRUE(archives()[0].endsWith("_" + t.settings().database + ".zip"));
    const std::vector<Entry> entries = archiveEntries(archive);
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0].name, "TEMP.BAK");
    EXPECT_EQ(entries[0].method, ZIP_CM_DEFLATE);
    EXPECT_EQ(vorn::iniRead(ini(), "hf", "bf_dir", ""), QDir(bak()).absolutePath());
    EXPECT_TRUE(QDir(tmp()).isEmpty());

    ledgero::run(t.business(), ledgero::Sql("DELETE FROM mc WHERE bm = 'g2'", {}));
    t.closeBusiness();
    EXPECT_EQ(goods(), 1);
    EXPECT_EQ(restore(archive), (QStringList{"恢复将覆盖当前数据,确实要恢复数据码？", "数据恢复成功"}));
    EXPECT_EQ(goods(), 2);
    EXPECT_TRUE(QDir(tmp()).isEmpty());

    // The main program works on the restored database.
    vorn::TVORN_DATA data(t.folder());
    ASSERT_TRUE(data.openConnections());
    EXPECT_NO_THROW(data.openGoodsList());
}

TEST_P(Savorex, RefusalsGiveTheirMessageAndChangeNothing) {
    ASSERT_EQ(backUp().last(), "备份完毕。");
    const QString archive = bak() + "/" + archives()[0];
    ledgero::run(t.business(), ledgero::Sql("DELETE FROM mc WHERE bm = 'g2'", {}));
    t.closeBusiness();
    const QString noBackup = bak() + "/old_" + t.settings().database + ".zip";
    writeZip(noBackup, "readme.txt", "no backup here");
    const QString notADatabase = bak() + "/junk_" + t.settings().database + ".zip";
    writeZip(notADatabase, "TEMP.BAK", "not a database");

    struct Case {
        const char* what;
        std::function<QStringList()> act;
        QString message; // the message's first line
        QString reason;  // what its second line says, when there is one
    };
    const QString inUse = QString::fromUtf8("数据恢复失败,请终止其他访问数据的程序,然后重试!!");
    std::unique_ptr<vorn::TVORN_DATA> mainProgram;
    const std::vector<Case> cases{
        {"wrong password, backup", [&] { return backUp("8"); }, "请输入正确的口令!", {}},
        {"wrong password, restore", [&] { return restore(archive, "77"); }, "请输入正确的口令!", {}},
        {"zip without a backup", [&] { return restore(noBackup); }, "解压文件失败!",
         "压缩文件中没有备份文件（*.BAK）"},
        {"no archive chosen", [&] { return restore(bak() + "/none.zip"); }, "解压文件失败!",
         "没有选择备份文件"},
        {"backup entry that is no backup", [&] { return restore(notADatabase); }, "数据恢复失败!",
         t.postgres() ? "not appear to be a valid archive" : "备份文件已损坏"},
        {"main program running",
         [&] {
             mainProgram = std::make_unique<vorn::TVORN_DATA>(t.folder());
             EXPECT_TRUE(mainProgram->openConnections());
             mainProgram->openGoodsList();
             return restore(archive);
         },
         inUse, "数据库正被其他程序使用"},
        {"no tool password",
         [&] {
             mainProgram.reset();
             vorn::iniWrite(ini(), "hf", "hf_password", "");
             return restore(archive);
         },
         "vorn.ini 中没有设置口令（[hf] 段 hf_password），不能备份或恢复。",
         {}},
    };
    const QStringList before = archives();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const QStringList lines = c.act().last().split('\n');
        EXPECT_EQ(lines[0], c.message);
        if (c.reason.isEmpty())
            EXPECT_EQ(lines.size(), 1);
        else
            EXPECT_TRUE(lines.size() == 2 && lines[1].contains(c.reason)) << lines.join('\n').toStdString();
        EXPECT_EQ(archives(), before);
        if (!mainProgram)
            EXPECT_EQ(goods(), 1);
        EXPECT_TRUE(QDir(tmp()).isEmpty());
    }
    EXPECT_EQ(goods(), 1);
}

TEST_P(Savorex, AFailedBackupKeepsTheArchiveItWouldReplace) {
    const QDateTime when(QDate(2025, 3, 1), QTime(9, 30));
    const QString first =
        savorex::backupDatabase(t.folder(), t.settings(), t.settings().database, bak(), when, t.pg());
    EXPECT_EQ(first, bak() + "/202503010930_" + t.settings().database + ".zip");
    // A second backup in the same minute replaces the first.
    EXPECT_EQ(savorex::backupDatabase(t.folder(), t.settings(), t.settings().database, bak(), when, t.pg()),
              first);
    EXPECT_EQ(archives(), QStringList{QFileInfo(first).fileName()});

    vorn::ConnectionSettings wrong = t.settings();
    wrong.password = "";
    wrong.user = "no_such_login";
    const QString gone = "gone";
    QFile::copy(first, bak() + "/202503010930_" + gone + ".zip");
    EXPECT_THROW(savorex::backupDatabase(t.folder(), wrong, gone, bak(), when, t.pg()), vorntools::ToolError);
    EXPECT_EQ(archiveEntries(bak() + "/202503010930_" + gone + ".zip").size(), 1u);
    EXPECT_EQ(archives().size(), 2);
    EXPECT_TRUE(QDir(tmp()).isEmpty());
}

TEST_P(Savorex, ABackupIntoAMissingFolderSaysSoInChinese) {
    const QString missing = bak() + "/gone";
    try {
        savorex::backupDatabase(t.folder(), t.settings(), t.settings().database, missing,
                                QDateTime::currentDateTime(), t.pg());
        ADD_FAILURE() << "backed up into a missing folder";
    } catch (const vorntools::ToolError& e) {
        EXPECT_EQ(e.text(), QString::fromUtf8("存放位置不存在：") + missing);
    }
    EXPECT_FALSE(QFileInfo::exists(missing));
    EXPECT_TRUE(archives().isEmpty());
    EXPECT_TRUE(QDir(tmp()).isEmpty());
}

TEST_P(Savorex, OnlyABackupOfThisSystemReplacesTheDatabase) {
    // Backups of other databases: made the way a backup of this system is, then zipped as TEMP.BAK.
    struct Case {
        const char* what;
        std::function<void(QSqlDatabase&)> fill;
    };
    const auto schemaWithout = [](const QString& table, const QString& column) {
        std::vector<ledgero::schema::Table> tables;
        for (ledgero::schema::Table t : ledgero::schema::businessTables()) {
            if (t.name.compare(table, Qt::CaseInsensitive) == 0 && column.isEmpty())
                continue;
            std::erase_if(t.columns,
                          [&](const auto& c) { return c.name.compare(column, Qt::CaseInsensitive) == 0; });
            tables.push_back(t);
        }
        return tables;
    };
    const std::vector<Case> cases{
        {"only an empty mc", [](QSqlDatabase& db) { vorntools::execute(db, "CREATE TABLE mc (bm TEXT)"); }},
        {"an unrelated database",
         [](QSqlDatabase& db) { vorntools::execute(db, "CREATE TABLE foo (x INTEGER)"); }},
        {"a table missing",
         [&](QSqlDatabase& db) { ledgero::schema::createTables(db, schemaWithout("kucunmx", "")); }},
        {"a column missing",
         [&](QSqlDatabase& db) {
             ledgero::schema::createTables(db, schemaWithout("chuku", QString::fromUtf8("数量")));
         }},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const QString renamed =
            backupOfAnotherDatabase(t.settings().database + "_o" + QString::number(++n), false, c.fill);
        QString why;
        try {
            savorex::restoreDatabase(t.folder(), t.settings(), t.settings().database, renamed, t.pg());
            ADD_FAILURE() << "restored a backup of another database";
        } catch (const vorntools::ToolError& e) {
            EXPECT_TRUE(e.text().contains(QString::fromUtf8("不是本系统的备份"))) << e.what();
            why = e.text();
        }
        EXPECT_EQ(restore(renamed).last().split('\n'),
                  (QStringList{QString::fromUtf8("数据恢复失败!"), why}));
        EXPECT_EQ(goods(), 2);
        EXPECT_EQ(t.count("SELECT count(*) FROM kucunmx"), 0) << "the ledger is still there";
        t.closeBusiness();
        EXPECT_TRUE(QDir(tmp()).isEmpty());
    }
    vorn::TVORN_DATA data(t.folder());
    ASSERT_TRUE(data.openConnections());
    EXPECT_NO_THROW(data.openGoodsList());
}

// A backup is made of another install that someone changed: code added to it, or the archive's own
// statements edited. Restoring it must name what it carries and leave the shop's database as it was,
// without running any of it.
TEST_P(Savorex, ABackupCarryingCodeIsRefusedNamingItAndNothingOfItRuns) {
    vorntools::ScopedConnection admin;
    if (t.postgres()) {
        vorntools::openPostgres(admin, t.settings(), "postgres");
        QSqlQuery su =
            vorntools::execute(admin.db(), "SELECT rolsuper FROM pg_roles WHERE rolname = current_user");
        if (!su.next() || !su.value(0).toBool())
            GTEST_SKIP() << "showing that no server command ran needs a login that could run one";
    }
    ledgero::run(t.business(),
                 ledgero::Sql("INSERT INTO chukudanwei (mc, bm) VALUES ('customer', 'c1')", {}));
    t.closeBusiness();

    struct Case {
        const char* what;
        QStringList sql;   // run on the other install; %M is the file a server command would make
        QStringList named; // what the refusal names
        // PostgreSQL: an archive statement that pg_restore itself would run, replaced by one of the same
        // length that makes the file.
        QByteArray edited = {};
    };
    // Renames every goods row added and empties the customers.
    const QStringList renaming = renamingTrigger("DELETE FROM chukudanwei;");
    const QString other = t.settings().database + "_h";
    // Objects of every kind in one backup: the refusal names each of them.
    Case everyKind{"code of every kind",
                   renaming + QStringList{"CREATE VIEW spy AS SELECT * FROM PASS",
                                          "CREATE INDEX mc_mc_x ON mc (mc)", "CREATE TABLE notes (x TEXT)"},
                   {QString::fromUtf8("触发器"), "mc_rename", QString::fromUtf8("视图 spy"),
                    QString::fromUtf8("索引 mc_mc_x"), QString::fromUtf8("表 notes")}};
    std::vector<Case> cases;
    if (t.postgres()) {
        everyKind.sql << "CREATE FUNCTION mc_ok(t text) RETURNS boolean LANGUAGE plpgsql AS $$ BEGIN IF "
                         "current_database() <> '" +
                             other +
                             "' THEN EXECUTE 'COPY (SELECT 1) TO PROGRAM ''touch "
                             "%M'''; END IF; RETURN true; END $$"
                      << "ALTER TABLE mc ADD CONSTRAINT mc_name_ok CHECK (mc_ok(mc::text))"
                      << "CREATE RULE mc_rule AS ON INSERT TO mc DO ALSO DELETE FROM chukudanwei"
                      << "CREATE EXTENSION hstore";
        everyKind.named << QString::fromUtf8("函数 rename_goods") << QString::fromUtf8("函数 mc_ok")
                        << QString::fromUtf8("规则") << "mc_rule" << QString::fromUtf8("扩展 hstore");
        cases = {
            everyKind,
            // Grants and comments are accepted on this system's objects only.
            {"objects of other kinds",
             {"CREATE TABLE notes (x text)", "GRANT SELECT ON notes TO PUBLIC",
              "COMMENT ON TABLE notes IS 'n'", "CREATE POLICY mc_policy ON mc USING (true)",
              "CREATE PUBLICATION mc_pub FOR TABLE mc", "SELECT lo_from_bytea(0, 'x')"},
             {QString::fromUtf8("表 notes"), QString::fromUtf8("权限 TABLE notes"),
              QString::fromUtf8("注释 TABLE notes"), QString::fromUtf8("行安全策略"), "mc_policy",
              QString::fromUtf8("发布 mc_pub"), QString::fromUtf8("大对象")}},
            {"a column of its own",
             {"ALTER TABLE mc ADD COLUMN extra text"},
             {QString::fromUtf8("表 mc 的定义"), "extra"}},
            {"a column default",
             {"ALTER TABLE mc ALTER COLUMN gg SET DEFAULT 'x'"},
             {QString::fromUtf8("表 mc 的定义"), "gg"}},
            {"a check of its own",
             {"ALTER TABLE dmsf ADD CONSTRAINT dmsf_short CHECK (length(bm) < 100)"},
             {QString::fromUtf8("表 dmsf 的定义"), "dmsf_short"}},
            {"a statement in the archive's search path",
             {},
             {QString::fromUtf8("不认识的语句")},
             "SELECT pg_catalog.set_config('search_path', '', false);"},
            {"a statement in a sequence value",
             {},
             {QString::fromUtf8("不认识的语句")},
             "SELECT pg_catalog.setval('public.mc_id_seq', 3, true);"},
        };
    } else {
        cases = {everyKind,
                 {"a column default",
                  {"ALTER TABLE dmsf ADD COLUMN z TEXT DEFAULT 'x'"},
                  {QString::fromUtf8("表 dmsf 的定义")}}};
    }
    const QString refused = QString::fromUtf8("数据恢复失败!");
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ++n;
        const QString marker = QString("vr%1_%2").arg(QCoreApplication::applicationPid()).arg(n);
        const QString archive = backupOfAnotherDatabase(other, true, [&](QSqlDatabase& db) {
            for (QString statement : c.sql)
                vorntools::execute(db, statement.replace("%M", marker));
            for (const char* bm : {"h1", "h2", "h3"})
                vorntools::execute(db, "INSERT INTO mc (bm, mc, xz) VALUES (:b, 'other', '0')", {{":b", bm}});
        });
        if (!c.edited.isEmpty()) {
            const QString file = tmp() + "/edited.BAK";
            ASSERT_TRUE(savorex::extractBackupEntry(archive, "TEMP.BAK", file).written);
            QFile f(file);
            ASSERT_TRUE(f.open(QIODevice::ReadOnly));
            QByteArray bytes = f.readAll();
            f.remove();
            const QByteArray command = "COPY (SELECT 1) TO PROGRAM 'touch " + marker.toUtf8() + "';";
            ASSERT_LE(command.size(), c.edited.size());
            const qsizetype at = bytes.indexOf(c.edited);
            ASSERT_GE(at, 0);
            bytes.replace(at, c.edited.size(), command.leftJustified(c.edited.size(), ' '));
            writeZip(archive, "TEMP.BAK", bytes);
        }
        const QString shown = restore(archive).last();
        EXPECT_TRUE(shown.startsWith(refused + "\n")) << shown.toStdString();
        for (const QString& name : c.named)
            EXPECT_TRUE(shown.section('\n', 1).contains(name)) << shown.toStdString();
        EXPECT_TRUE(QDir(tmp()).isEmpty());
        if (t.postgres()) {
            QSqlQuery ran = vorntools::execute(admin.db(), "SELECT (pg_stat_file(:f, true)).size IS NOT NULL",
                                               {{":f", marker}});
            EXPECT_TRUE(ran.next() && !ran.value(0).toBool()) << "the server ran the backup's command";
        }
        // The shop's database is as it was, and nothing of the backup acts on it.
        const QString bm = "n" + QString::number(n);
        addGoods(bm);
        EXPECT_EQ(t.count("SELECT count(*) FROM mc"), 3);
        QSqlQuery name =
            ledgero::run(t.business(), ledgero::Sql("SELECT mc FROM mc WHERE bm = :b", {{":b", bm}}));
        EXPECT_TRUE(name.next() && name.value(0).toString() == "goods");
        name.finish();
        EXPECT_EQ(t.count("SELECT count(*) FROM chukudanwei"), 1);
        ledgero::run(t.business(), ledgero::Sql("DELETE FROM mc WHERE bm = :b", {{":b", bm}}));
        t.closeBusiness();
        QFile::remove(archive);
    }
}

// The program's own backup comes back into the shipped schema: code left in the live database goes,
// and new rows take ids the backed-up database never gave out.
TEST_P(Savorex, TheProgramsOwnBackupComesBackIntoTheShippedSchemaAndIdsGoOn) {
    addGoods("g3");
    ledgero::run(t.business(), ledgero::Sql("DELETE FROM mc WHERE bm = 'g3'", {}));
    t.closeBusiness();
    ASSERT_EQ(backUp().last(), "备份完毕。");
    const QString archive = bak() + "/" + archives()[0];
    for (const QString& statement : renamingTrigger())
        ledgero::run(t.business(), ledgero::Sql(statement, {}));
    ledgero::run(t.business(), ledgero::Sql("DELETE FROM mc WHERE bm = 'g2'", {}));
    t.closeBusiness();

    EXPECT_EQ(restore(archive), (QStringList{"恢复将覆盖当前数据,确实要恢复数据码？", "数据恢复成功"}));
    EXPECT_EQ(goods(), 2);
    addGoods("g4");
    QSqlQuery q = ledgero::run(t.business(), ledgero::Sql("SELECT ID, mc FROM mc WHERE bm = 'g4'", {}));
    ASSERT_TRUE(q.next());
    EXPECT_EQ(q.value(0).toInt(), 4);
    EXPECT_EQ(q.value(1).toString(), "goods");
    q.finish();
    EXPECT_EQ(t.count("SELECT count(*) FROM dmsf"), 2) << "the delivered rows came back";
    t.closeBusiness();
    EXPECT_TRUE(QDir(tmp()).isEmpty());
    expectTheMainProgramOpens();
}

// Logins of a test on the shared PostgreSQL cluster: named after the test's process, and removed at its
// end with whatever they own or were granted in the test's database.
class PgRoles {
public:
    PgRoles(const ToolFolder& t, const QStringList& names) : t_(t) {
        vorntools::openPostgres(admin_, t_.settings(), "postgres");
        for (const QString& name : names) {
            roles_ << QString("%1 %2").arg(name).arg(QCoreApplication::applicationPid());
            vorntools::execute(admin_.db(), "CREATE ROLE " + quoted(roles_.last()) + " LOGIN");
        }
    }
    ~PgRoles() {
        {
            vorntools::ScopedConnection c;
            try {
                vorntools::openPostgres(c, t_.settings(), t_.settings().database);
                for (const QString& role : roles_)
                    QSqlQuery(c.db()).exec("DROP OWNED BY " + quoted(role));
            } catch (const vorntools::ToolError&) {
            }
        }
        for (const QString& role : roles_) {
            // A database the login made (the fixture drops it later) goes back to the test's login.
            QSqlQuery(admin_.db()).exec("REASSIGN OWNED BY " + quoted(role) + " TO CURRENT_USER");
            QSqlQuery(admin_.db()).exec("DROP ROLE IF EXISTS " + quoted(role));
        }
    }
    PgRoles(const PgRoles&) = delete;
    PgRoles& operator=(const PgRoles&) = delete;

    const QString& name(int i) const { return roles_[i]; }
    QString quotedName(int i) const { return quoted(roles_[i]); }

private:
    static QString quoted(const QString& name) { return '"' + name + '"'; }

    const ToolFolder& t_;
    vorntools::ScopedConnection admin_;
    QStringList roles_;
};

// The README's PostgreSQL set-up: a login that is no superuser makes the database (so it owns the
// tables) and gives the clerk's login its rights with the README's GRANTs. vorn.ini names the owner; the
// database holds the goods rows g1 and g2 again.
void setUpShopLogins(ToolFolder& t, const PgRoles& roles, int owner, int clerk) {
    {
        vorntools::ScopedConnection admin;
        vorntools::openPostgres(admin, t.settings(), "postgres");
        vorntools::execute(admin.db(), "ALTER ROLE " + roles.quotedName(owner) + " CREATEDB");
        vorntools::execute(admin.db(), "DROP DATABASE \"" + t.settings().database + "\" WITH (FORCE)");
    }
    vorn::ConnectionSettings asOwner = t.settings();
    asOwner.user = roles.name(owner);
    ASSERT_EQ(primora::initialise(t.folder(), asOwner, t.pg()), primora::Attached::Created);
    const QString c = roles.quotedName(clerk);
    for (const QString& statement :
         {"GRANT USAGE ON SCHEMA public TO " + c,
          "GRANT SELECT, INSERT, UPDATE, DELETE ON ALL TABLES IN SCHEMA public TO " + c,
          "GRANT USAGE, SELECT ON ALL SEQUENCES IN SCHEMA public TO " + c,
          QString("INSERT INTO mc (bm, mc, xz) VALUES ('g1', 'goods', '0'), ('g2', 'goods', '0')")})
        ledgero::run(t.business(), ledgero::Sql(statement, {}));
    t.closeBusiness();
}

// Another workstation's program keeps the database open, idle (on PostgreSQL with the clerk's login while
// the restore uses the owner's): the restore is refused and changes nothing; once the program has closed
// it goes ahead. A program started while a restore runs does not connect, and a killed restore's hold
// goes with it.
TEST_P(Savorex, ARestoreGoesAheadOnlyOnceNoOtherProgramHasTheDatabaseOpen) {
    std::unique_ptr<PgRoles> roles;
    QTemporaryDir workstation;
    QString programFolder = t.folder();
    if (t.postgres()) {
        roles = std::make_unique<PgRoles>(t, QStringList{"vr owner", "vr_clerk"});
        ASSERT_NO_FATAL_FAILURE(setUpShopLogins(t, *roles, 0, 1));
        programFolder = workstation.path() + "/";
        vorntest::makeScratchFiles(programFolder);
        vorn::ConnectionSettings asClerk = t.settings();
        asClerk.user = roles->name(1);
        primora::writeConnectionSection(programFolder, asClerk);
    }
    ASSERT_EQ(backUp().last(), "备份完毕。");
    const QString archive = bak() + "/" + archives()[0];
    ledgero::run(t.business(), ledgero::Sql("DELETE FROM mc WHERE bm = 'g2'", {}));
    t.closeBusiness();

    auto program = std::make_unique<vorn::TVORN_DATA>(programFolder);
    ASSERT_TRUE(program->openConnections());
    const QStringList refused = restore(archive).last().split('\n');
    EXPECT_EQ(refused[0], QString::fromUtf8("数据恢复失败,请终止其他访问数据的程序,然后重试!!"));
    const QString why = refused.size() == 2 ? refused[1] : QString();
    EXPECT_TRUE(why.contains(QString::fromUtf8("数据库正被其他程序使用")))
        << refused.join('\n').toStdString();
    if (t.postgres())
        EXPECT_TRUE(why.contains(QString::fromUtf8("另有 1 个连接"))) << why.toStdString();
    EXPECT_EQ(goods(), 1);
    {
        QSqlQuery q = ledgero::run(program->AC_VORNZ, ledgero::Sql("SELECT count(*) FROM mc", {}));
        EXPECT_TRUE(q.next() && q.value(0).toInt() == 1) << "the program works on as before";
    }
    program.reset();
    EXPECT_EQ(restore(archive), (QStringList{"恢复将覆盖当前数据,确实要恢复数据码？", "数据恢复成功"}));
    EXPECT_EQ(goods(), 2);
    if (!t.postgres())
        return; // SQLite's restore takes the file's lock only once it has unpacked the backup

    {
        RestoreProcess running(t.folder(), archive);
        ASSERT_TRUE(running.held());
        vorn::TVORN_DATA late(programFolder);
        EXPECT_FALSE(late.openConnections());
        EXPECT_EQ(late.connectionFault(), QString::fromUtf8(ledgero::kRestoreRunningText));
    } // killed, as a crash would end it
    vorn::TVORN_DATA after(programFolder);
    EXPECT_TRUE(after.openConnections()) << after.connectionFault().toStdString();

    // The server drops the program's connection (a restart, a network fault); the connection the program
    // opens in its place holds the books again.
    QSqlQuery pid = ledgero::run(after.AC_VORNZ, ledgero::Sql("SELECT pg_backend_pid()", {}));
    ASSERT_TRUE(pid.next());
    {
        vorntools::ScopedConnection admin;
        vorntools::openPostgres(admin, t.settings(), "postgres");
        vorntools::execute(admin.db(), "SELECT pg_terminate_backend(:p, 5000)", {{":p", pid.value(0)}});
    }
    EXPECT_THROW(ledgero::run(after.AC_VORNZ, ledgero::Sql("SELECT 1", {})), std::exception);
    ledgero::closeIfLost(after.AC_VORNZ);
    QSqlQuery works = ledgero::run(after.AC_VORNZ, ledgero::Sql("SELECT count(*) FROM mc", {}));
    EXPECT_TRUE(works.next() && works.value(0).toInt() == 2);
    const QStringList again = restore(archive).last().split('\n');
    EXPECT_EQ(again.value(1), QString::fromUtf8("数据库正被其他程序使用（另有 1 个连接）"));
}

// The window shows the database and login vorn.ini names and reads them again at each click, so a shop
// switching the login for a restore sees which one is in effect. A login that does not own the tables is
// refused saying so, and nothing changes.
TEST_P(Savorex, TheWindowShowsAndUsesTheLoginVornIniNamesAtEachClick) {
    std::unique_ptr<PgRoles> roles;
    if (t.postgres()) {
        roles = std::make_unique<PgRoles>(t, QStringList{"vr owner", "vr_clerk"});
        ASSERT_NO_FATAL_FAILURE(setUpShopLogins(t, *roles, 0, 1));
    }
    const QString database = t.settings().database;
    auto w = window();
    const QLabel* shown = w->findChild<QLabel*>("Label10");
    ASSERT_NE(shown, nullptr);
    const auto click = [&](QPushButton* button) {
        vorn::MessageRecorder m(true);
        w->Edit3->setText("7");
        QTest::mouseClick(button, Qt::LeftButton);
        return m.texts().last();
    };
    const QString password = vorn::iniRead(ini(), "sqlserver", "vorn_password", "");
    ASSERT_FALSE(password.isEmpty());
    EXPECT_FALSE(shown->text().contains(password)) << shown->text().toStdString();
    EXPECT_TRUE(shown->text().contains(database)) << shown->text().toStdString();

    if (!t.postgres()) {
        // Another database named in vorn.ini after the window opened is the one backed up.
        const QString other = database + "_b";
        ASSERT_TRUE(QFile::copy(vorntools::sqliteDatabaseFile(t.folder(), database),
                                vorntools::sqliteDatabaseFile(t.folder(), other)));
        vorn::iniWrite(ini(), "sqlserver", "vorn_db", other);
        EXPECT_EQ(click(w->BitBtn1), "备份完毕。");
        EXPECT_TRUE(shown->text().contains(other + ".db")) << shown->text().toStdString();
        EXPECT_EQ(w->Edit1->text(), other);
        ASSERT_EQ(archives().size(), 1);
        EXPECT_TRUE(archives()[0].endsWith("_" + other + ".zip"));
        return;
    }
    EXPECT_TRUE(shown->text().contains(roles->name(0))) << shown->text().toStdString();
    ASSERT_EQ(click(w->BitBtn1), "备份完毕。");
    ledgero::run(t.business(), ledgero::Sql("DELETE FROM mc WHERE bm = 'g2'", {}));
    t.closeBusiness();
    w->setRestoreFolder(bak());
    ASSERT_EQ(w->FileListBox1->count(), 1);
    w->FileListBox1->setCurrentRow(0);

    // The clerk's login, as the workstations use it, named in vorn.ini after the window opened.
    vorn::iniWrite(ini(), "sqlserver", "vorn_user", roles->name(1));
    const QStringList refused = click(w->BitBtn2).split('\n');
    EXPECT_TRUE(shown->text().contains(roles->name(1))) << shown->text().toStdString();
    EXPECT_EQ(refused[0], QString::fromUtf8("数据恢复失败!"));
    const QString why = refused.size() == 2 ? refused[1] : QString();
    EXPECT_TRUE(why.contains(QString::fromUtf8("登录 ") + roles->name(1) +
                             QString::fromUtf8(" 不是数据表的所有者")) &&
                why.contains(QString::fromUtf8("所有者是 ") + roles->name(0)))
        << refused.join('\n').toStdString();
    EXPECT_EQ(goods(), 1);

    vorn::iniWrite(ini(), "sqlserver", "vorn_user", roles->name(0));
    EXPECT_EQ(click(w->BitBtn2), "数据恢复成功");
    EXPECT_TRUE(shown->text().contains(roles->name(0))) << shown->text().toStdString();
    EXPECT_EQ(goods(), 2);
}

// Backups that this system made of databases carrying, besides their rows, what a shop's database comes
// to carry: each restores, its rows come back value for value, and the program opens the database.
TEST_P(Savorex, EveryBackupThisSystemMadeComesBackValueForValue) {
    std::unique_ptr<PgRoles> roles;
    if (t.postgres())
        roles = std::make_unique<PgRoles>(t, QStringList{"vr owner"});
    struct Case {
        const char* what;
        QStringList statements; // run on the database after its rows; %O names a login with a blank
        QString encoding = {};  // PostgreSQL: the database's character set, when not the cluster's
        bool postgresOnly = false;
    };
    const std::vector<Case> cases{
        {"an earlier build's index definitions",
         {"DROP INDEX chuku_llm_rq", QString::fromUtf8("CREATE INDEX chuku_llm_rq ON chuku (LLM, 日期)"),
          "DROP INDEX shoukuan_dw_rq", "CREATE INDEX shoukuan_dw_rq ON shoukuan (dan_wei, shi_jian)"}},
        {"a replacement index the program was still building under another name",
         {QString::fromUtf8("CREATE INDEX chuku_llm_rq_new ON chuku (LLM, 日期, SHOUJE)")},
         {},
         true},
        {"planner statistics",
         t.postgres() ? QStringList{"ANALYZE"} : QStringList{"ANALYZE", "PRAGMA optimize"}},
        {"comments",
         {"COMMENT ON TABLE mc IS 'goods'", QString::fromUtf8("COMMENT ON COLUMN chuku.名称 IS '品名'"),
          "COMMENT ON VIEW mc_v IS 'batches'"},
         {},
         true},
        {"an owner whose name holds a blank",
         {"ALTER TABLE chuku OWNER TO %O", "ALTER VIEW mc_v OWNER TO %O"},
         {},
         true},
        {"default privileges of two roles, in the database and in its schema",
         {"ALTER DEFAULT PRIVILEGES GRANT SELECT ON TABLES TO %O",
          "ALTER DEFAULT PRIVILEGES IN SCHEMA public GRANT USAGE ON SEQUENCES TO %O",
          "ALTER DEFAULT PRIVILEGES FOR ROLE %O GRANT SELECT ON TABLES TO PUBLIC",
          "ALTER DEFAULT PRIVILEGES FOR ROLE %O IN SCHEMA public GRANT USAGE ON SEQUENCES TO PUBLIC"},
         {},
         true},
        {"a SQL_ASCII database", {}, "SQL_ASCII", true},
        {"an EUC_CN database", {}, "EUC_CN", true},
    };
    int n = 0;
    for (const Case& c : cases) {
        if (c.postgresOnly && !t.postgres())
            continue;
        SCOPED_TRACE(c.what);
        std::map<std::string, std::vector<std::string>> before;
        const QString archive = backupOfAnotherDatabase(
            t.settings().database + "_v" + QString::number(++n), true,
            [&](QSqlDatabase& db) {
                addShopRows(db);
                for (QString statement : c.statements)
                    vorntools::execute(db, statement.replace("%O", roles ? roles->quotedName(0) : QString()));
                before = everyRow(db);
            },
            c.encoding);
        ASSERT_EQ(before.at("mc").size(), 2u);
        try {
            savorex::restoreDatabase(t.folder(), t.settings(), t.settings().database, archive, t.pg());
        } catch (const vorntools::ToolError& e) {
            ADD_FAILURE() << e.what();
        }
        EXPECT_EQ(liveRows(), before);
        EXPECT_TRUE(QDir(tmp()).isEmpty());
        expectTheMainProgramOpens();
        QFile::remove(archive);
    }
}

// The README's set-up: the database made by one role, the clerks' login given its rights with GRANT.
// A restore keeps the live database's owners and grants, runs none of the backup's, and the clerk
// works on afterwards.
TEST_P(Savorex, TheShopsLoginsKeepTheirRightsAcrossARestore) {
    if (!t.postgres())
        GTEST_SKIP() << "SQLite has no logins";
    const PgRoles roles(t, {"vr_clerk", "vr_other", "vr owner"});
    const QString clerk = roles.quotedName(0), other = roles.quotedName(1), owner = roles.quotedName(2);
    const auto grantsTo = [](const QString& login) {
        return QStringList{"GRANT USAGE ON SCHEMA public TO " + login,
                           "GRANT SELECT, INSERT, UPDATE, DELETE ON ALL TABLES IN SCHEMA public TO " + login,
                           "GRANT USAGE, SELECT ON ALL SEQUENCES IN SCHEMA public TO " + login};
    };
    // The old machine's database: its logins' grants, a column grant and default privileges.
    std::map<std::string, std::vector<std::string>> before;
    const QString archive =
        backupOfAnotherDatabase(t.settings().database + "_g", true, [&](QSqlDatabase& db) {
            addShopRows(db);
            for (const QString& statement :
                 grantsTo(clerk) + grantsTo(other) +
                     QStringList{"GRANT SELECT (bm) ON dmsf TO PUBLIC",
                                 "ALTER DEFAULT PRIVILEGES GRANT SELECT ON TABLES TO " + other,
                                 "ALTER DEFAULT PRIVILEGES IN SCHEMA public GRANT USAGE ON SEQUENCES TO " +
                                     other})
                vorntools::execute(db, statement);
            before = everyRow(db);
        });
    // The shop's database: the clerk's grants, and a table owned by another role.
    for (const QString& statement : grantsTo(clerk) + QStringList{"ALTER TABLE chuku OWNER TO " + owner})
        ledgero::run(t.business(), ledgero::Sql(statement, {}));
    t.closeBusiness();

    EXPECT_EQ(restore(archive), (QStringList{"恢复将覆盖当前数据,确实要恢复数据码？", "数据恢复成功"}));
    EXPECT_EQ(liveRows(), before);
    {
        QSqlQuery q = ledgero::run(
            t.business(),
            ledgero::Sql("SELECT pg_get_userbyid(relowner) FROM pg_class WHERE oid = 'chuku'::regclass "
                         "UNION ALL SELECT has_table_privilege(:o, 'mc', 'SELECT')::text "
                         "UNION ALL SELECT has_sequence_privilege(:p, 'mc_id_seq', 'USAGE')::text",
                         {{":o", roles.name(1)}, {":p", roles.name(1)}}));
        QStringList found;
        while (q.next())
            found << q.value(0).toString();
        EXPECT_EQ(found, (QStringList{roles.name(2), "false", "false"})) << "the owner; the backup's grants";
        q.finish();
        t.closeBusiness();
    }

    // The clerk's login reads, adds a goods row and a sale and takes their ids, as the program does.
    vorn::ConnectionSettings asClerk = t.settings();
    asClerk.user = roles.name(0);
    {
        vorntools::ScopedConnection c;
        vorntools::openPostgres(c, asClerk, t.settings().database);
        QSqlQuery count = vorntools::execute(c.db(), "SELECT count(*) FROM mc");
        EXPECT_TRUE(count.next() && count.value(0).toInt() == 2);
        count.finish();
        const std::pair<QString, int> takes[] = {
            {"INSERT INTO mc (bm, mc, xz) VALUES ('c9', 'clerk', '0') RETURNING ID", 4},
            {QString::fromUtf8("INSERT INTO chuku (名称码, 数量) VALUES ('c9', 1) RETURNING ID"), 3},
            {"SELECT nextval(pg_get_serial_sequence('shoukuan', 'id'))", 2}};
        for (const auto& [statement, id] : takes) {
            SCOPED_TRACE(statement.toStdString());
            QSqlQuery q = vorntools::execute(c.db(), statement);
            ASSERT_TRUE(q.next());
            EXPECT_EQ(q.value(0).toInt(), id) << "ids go on after the backup's";
        }
    }
    vorn::iniWrite(ini(), "sqlserver", "vorn_user", roles.name(0));
    expectTheMainProgramOpens();
}

// A SQL_ASCII database holds bytes as its clients wrote them, which need not be UTF-8. Its backup comes
// back byte for byte into a SQL_ASCII database; a UTF8 database refuses bytes that are not UTF-8, and the
// restore then changes nothing.
TEST_P(Savorex, ASqlAsciiDatabasesBytesComeBackAsTheyWereStored) {
    if (!t.postgres())
        GTEST_SKIP() << "a SQLite database has one encoding";
    std::map<std::string, std::vector<std::string>> before;
    const QString archive = backupOfAnotherDatabase(
        t.settings().database + "_a", true,
        [&](QSqlDatabase& db) {
            addShopRows(db);
            // A note typed on a workstation that wrote GBK: no check of the column reads it.
            vorntools::execute(db,
                               QString::fromUtf8("UPDATE chuku SET 备注 = convert_from('\\xb2e2d6d8'::bytea, "
                                                 "'SQL_ASCII') WHERE NUMBER1 = 'X0001'"));
            before = everyRow(db);
        },
        "SQL_ASCII");
    const auto rows = liveRows();
    try {
        savorex::restoreDatabase(t.folder(), t.settings(), t.settings().database, archive, t.pg());
        ADD_FAILURE() << "bytes that are no UTF-8 went into a UTF8 database";
    } catch (const vorntools::ToolError& e) {
        EXPECT_TRUE(e.text().contains("UTF8")) << e.what();
    }
    EXPECT_EQ(liveRows(), rows);

    // The shop's database as a cluster made with the C locale gave it before set-up made UTF8 databases.
    remakeDatabase("SQL_ASCII");
    EXPECT_NO_THROW(
        savorex::restoreDatabase(t.folder(), t.settings(), t.settings().database, archive, t.pg()));
    EXPECT_EQ(liveRows(), before);
    EXPECT_TRUE(QDir(tmp()).isEmpty());
}

// The program reads a database in EUC_CN as UTF-8, which the server converts it to. Its backup restored
// into a SQL_ASCII database (as a cluster made with the C locale gave them) and into a UTF8 one reads the
// same through the program's connection, or is refused naming why and changes nothing: a SQL_ASCII
// database counts a text's bytes against the column's width, and bytes of EUC_CN that have no UTF-8
// character (which no program of this system wrote or could read) come back into neither.
TEST_P(Savorex, AnEucCnBackupReadsTheSameThroughTheProgramInSqlAsciiAndUtf8Databases) {
    if (!t.postgres())
        GTEST_SKIP() << "a SQLite database has one encoding";
    enum Kind { Shop, LongName, Unmapped };
    // Nine characters: 18 bytes in EUC_CN, 27 in UTF-8, for a column 20 wide.
    const QString longName = QString::fromUtf8("复方阿司匹林肠溶片");
    std::map<Kind, QString> archives;
    std::map<Kind, std::map<std::string, std::vector<std::string>>> texts;
    for (const Kind kind : {Shop, LongName, Unmapped})
        archives[kind] = backupOfAnotherDatabase(
            t.settings().database + "_e" + QString::number(kind), true,
            [&](QSqlDatabase& db) {
                addShopRows(db);
                if (kind == LongName)
                    vorntools::execute(db, "INSERT INTO mc (bm, mc, xz) VALUES ('s9', :m, '0')",
                                       {{":m", longName}});
                texts[kind] = everyText(db);
                if (kind == Unmapped)
                    vorntools::execute(db, "INSERT INTO mc (bm, mc, xz) VALUES ('s9', "
                                           "convert_from('\\xa2a1'::bytea, 'EUC_CN'), '0')");
            },
            "EUC_CN");
    ASSERT_EQ(texts[Shop].at("mc").size(), 2u);
    ASSERT_TRUE(texts[Shop].at("chuku")[0].find("阿司匹林") != std::string::npos);

    struct Case {
        QString encoding; // of the database restored into
        Kind kind;
        QStringList refusal; // what the refusal says, when the backup is refused
    };
    const QStringList unmapped{"EUC_CN", "UTF8", "0xa2 0xa1"};
    for (const Case& c :
         {Case{"SQL_ASCII", Shop, {}}, Case{"UTF8", Shop, {}}, Case{"UTF8", LongName, {}},
          Case{"SQL_ASCII", LongName, {"SQL_ASCII", QString::fromUtf8("表 mc 列 mc"), "20"}},
          Case{"UTF8", Unmapped, unmapped},
          Case{"SQL_ASCII", Unmapped, {"EUC_CN", "UTF-8", "a2 a1", QString::fromUtf8("表 mc")}}}) {
        SCOPED_TRACE(c.encoding.toStdString() + " " + std::to_string(c.kind));
        remakeDatabase(c.encoding);
        addGoods("g1");
        const auto before = everyText(t.business());
        t.closeBusiness();
        const QStringList shown = restore(archives[c.kind]);
        if (c.refusal.isEmpty()) {
            EXPECT_EQ(shown, (QStringList{"恢复将覆盖当前数据,确实要恢复数据码？", "数据恢复成功"}));
            EXPECT_EQ(everyText(t.business()), texts[c.kind]);
            t.closeBusiness();
            expectTheMainProgramOpens();
        } else {
            const QStringList lines = shown.last().split('\n');
            ASSERT_GE(lines.size(), 2) << shown.join('\n').toStdString();
            for (const QString& said : c.refusal)
                EXPECT_TRUE(lines[1].contains(said)) << lines[1].toStdString();
            EXPECT_EQ(everyText(t.business()), before);
            t.closeBusiness();
        }
        EXPECT_TRUE(QDir(tmp()).isEmpty());
    }
}

// The names the set-up tool keeps for itself and for the server are never restored into: the shipped
// database is what every later set-up copies.
TEST_P(Savorex, ARestoreIntoAReservedDatabaseNameIsRefused) {
    ASSERT_EQ(backUp().last(), "备份完毕。");
    const QString archive = bak() + "/" + archives()[0];
    QStringList names{"vorn_rtwp", "VORN_DMK", "vornfz"};
    if (t.postgres())
        names << "template1"
              << "postgres";
    const auto state = [&](const QString& name) -> QByteArray {
        if (!t.postgres()) {
            QFile f(vorntools::sqliteDatabaseFile(t.folder(), name));
            return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("(none)");
        }
        vorntools::ScopedConnection c;
        try {
            vorntools::openPostgres(c, t.settings(), name);
        } catch (const vorntools::ToolError&) {
            return "(none)";
        }
        QSqlQuery q = vorntools::execute(c.db(), "SELECT string_agg(table_name, ',') FROM "
                                                 "information_schema.tables WHERE table_schema = 'public'");
        return q.next() ? q.value(0).toByteArray() : QByteArray();
    };
    for (const QString& name : names) {
        SCOPED_TRACE(name.toStdString());
        const QString copy = bak() + "/r_" + name + ".zip";
        ASSERT_TRUE(QFile::copy(archive, copy));
        const QByteArray before = state(name);
        EXPECT_EQ(restore(copy, "7", name).last().toStdString(),
                  QString::fromUtf8("数据恢复失败!\n"
                                    "数据库名“%1”是保留的名称，请换一个数据库名。")
                      .arg(name)
                      .toStdString());
        EXPECT_TRUE(state(name) == before) << "the database was changed";
        EXPECT_TRUE(QDir(tmp()).isEmpty());
    }
    EXPECT_EQ(goods(), 2);
}

TEST_P(Savorex, AnEntryLargerThanItSaysOrThanTheFreeSpaceIsNotWrittenOut) {
    ASSERT_EQ(backUp().last(), "备份完毕。");
    const QString archive = bak() + "/" + archives()[0];
    const QString bomb = bak() + "/bomb_" + t.settings().database + ".zip";
    writeZip(bomb, "TEMP.BAK", QByteArray(4 << 20, '\0'));
    declareSize(bomb, 1000);
    try {
        savorex::restoreDatabase(t.folder(), t.settings(), t.settings().database, bomb, t.pg());
        ADD_FAILURE() << "restored an entry longer than it says";
    } catch (const savorex::NothingExtracted& e) {
        EXPECT_TRUE(e.text().contains(QString::fromUtf8("大小不符"))) << e.what();
    }
    EXPECT_EQ(restore(bomb).last(),
              QString::fromUtf8("解压文件失败!\n备份文件解压后的大小与压缩包中记录的大小不符"));
    EXPECT_EQ(goods(), 2);
    EXPECT_TRUE(QDir(tmp()).isEmpty());

    // More than the file system holds: refused before a byte is written.
    const QString target = tmp() + "/TEMP.BAK";
    const savorex::Extracted e =
        savorex::extractBackupEntry(archive, "TEMP.BAK", target, QFileInfo(archive).size() / 4);
    EXPECT_TRUE(e.found);
    EXPECT_FALSE(e.written);
    EXPECT_TRUE(e.refused.contains(QString::fromUtf8("空间不足"))) << e.refused.toStdString();
    EXPECT_FALSE(QFileInfo::exists(target));
    // Enough room: written whole.
    EXPECT_TRUE(savorex::extractBackupEntry(archive, "TEMP.BAK", target).written);
    EXPECT_TRUE(QFile::remove(target));
}

TEST_P(Savorex, AnEntryDeclaringMoreThanTheDiskHoldsIsRefusedBeforeAByteIsWritten) {
    // An archive of a few hundred bytes whose one entry says it unpacks to more than the whole disk
    // holds: more than is free however much other programs free meanwhile.
    const qint64 declared = QStorageInfo(tmp()).bytesTotal() + (1LL << 30);
    const QString big = bak() + "/big_" + t.settings().database + ".zip";
    writeZip64Claiming(big, "TEMP.BAK", declared);
    {
        // Should the restore start writing the entry out, the write fails at 16 MiB and says otherwise.
        const FileSizeLimit nothingBig(16 << 20);
        const QStringList lines = restore(big).last().split('\n');
        ASSERT_EQ(lines.size(), 2);
        EXPECT_EQ(lines[0], QString::fromUtf8("解压文件失败!"));
        EXPECT_TRUE(lines[1].startsWith(
            QString::fromUtf8("磁盘空间不足：备份文件解压后有 %1 MB").arg((declared + (1 << 20) - 1) >> 20)))
            << lines[1].toStdString();
    }
    EXPECT_EQ(goods(), 2);
    EXPECT_TRUE(QDir(tmp()).isEmpty());
}

TEST_P(Savorex, AShopsBackupFarLargerThanAFreshInstallRestoresIntoIt) {
    if (t.postgres())
        GTEST_SKIP() << "one engine shows it; the size of a backup is the engine's own business";
    // The shop's old machine: the same schema, with a few hundred MiB of sales whose notes are random
    // bytes, so the archive is about as large as the database and the test writes little more.
    const QString live = vorntools::sqliteDatabaseFile(t.folder(), t.settings().database);
    const qint64 oldBound = (256LL << 20) + 4 * QFileInfo(live).size();
    const QString shop = vorntools::sqliteDatabaseFile(t.folder(), "shop");
    ASSERT_TRUE(QFile::copy(live, shop));
    constexpr int kNoteBytes = 32 << 10;
    const int sales = static_cast<int>(oldBound / kNoteBytes) + 256;
    {
        vorntools::ScopedConnection c;
        vorntools::openSqliteFile(c, shop);
        vorntools::execute(c.db(), "PRAGMA synchronous = OFF");
        vorntools::execute(c.db(),
                           QString::fromUtf8("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n "
                                             "WHERE i < :sales) INSERT INTO chuku (名称码, 数量, 备注) "
                                             "SELECT 'g1', 1, CAST(randomblob(:bytes) AS TEXT) FROM n"),
                           {{":sales", sales}, {":bytes", kNoteBytes}});
    }
    const QString archive = savorex::backupDatabase(t.folder(), t.settings(), "shop", bak(),
                                                    QDateTime::currentDateTime(), t.pg());
    ASSERT_TRUE(QFile::remove(shop));
    const QString mine = bak() + "/shop_" + t.settings().database + ".zip";
    ASSERT_TRUE(QFile::rename(archive, mine));
    ASSERT_GT(QFileInfo(mine).size(), oldBound);

    EXPECT_EQ(restore(mine), (QStringList{"恢复将覆盖当前数据,确实要恢复数据码？", "数据恢复成功"}));
    EXPECT_TRUE(QFile::remove(mine));
    EXPECT_EQ(t.count("SELECT count(*) FROM chuku"), sales);
    t.closeBusiness();
    EXPECT_GT(QFileInfo(live).size(), oldBound);
    EXPECT_TRUE(QDir(tmp()).isEmpty());
    EXPECT_TRUE(QFile::remove(live));
}

// A restore killed before its end leaves its copy of the backup in the temporary folder. The next
// restore removes such copies, never the one of a restore still running, so a temporary folder with
// room for the running restore's copy and one more suffices.
TEST_P(Savorex, ARestoreRemovesWhatKilledRestoresLeftButNotARunningOnesCopy) {
    ASSERT_EQ(backUp().last(), "备份完毕。");
    const QString archive = bak() + "/" + archives()[0];
    ledgero::run(t.business(), ledgero::Sql("DELETE FROM mc WHERE bm = 'g2'", {}));
    t.closeBusiness();
    // Restores of two other databases (a restore holds its own database alone while it runs).
    qputenv("TMPDIR", savedTmp_); // their program folders lie outside the watched temporary folder
    ToolFolder otherA{GetParam()}, otherB{GetParam()};
    otherA.initialise();
    otherB.initialise();
    qputenv("TMPDIR", QFile::encodeName(tmp()));
    {
        RestoreProcess first(otherA.folder(), archive), second(otherB.folder(), archive);
        ASSERT_TRUE(first.held());
        ASSERT_TRUE(second.held());
    } // both killed
    const QStringList leftovers = QDir(tmp()).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    ASSERT_EQ(leftovers.size(), 2);
    const qint64 copy = bytesBelow(tmp()) / 2;
    ASSERT_GT(copy, 0);

    auto running = std::make_unique<RestoreProcess>(t.folder(), archive);
    ASSERT_TRUE(running->held());
    QStringList runningFolder = QDir(tmp()).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    for (const QString& gone : leftovers)
        runningFolder.removeAll(gone);
    ASSERT_EQ(runningFolder.size(), 1);
    const QString runningCopy = tmp() + "/" + runningFolder[0] + "/TEMP.BAK";
    ASSERT_TRUE(QFileInfo::exists(runningCopy));

    // Room for the copies there are, the running one's and one more copy and a half.
    const qint64 disk = kMargin + 4 * copy + copy / 2;
    const PlayedDisk small([&](const QString& folder) {
        return folder.startsWith(tmp()) ? disk - bytesBelow(tmp()) : realFreeSpace(folder);
    });
    const QStringList lines = restore(archive).last().split('\n');
    if (t.postgres()) // the running restore is connected to the database
        EXPECT_TRUE(lines.last().contains(QString::fromUtf8("数据库正被其他程序使用")))
            << lines.join('\n').toStdString();
    else
        EXPECT_EQ(lines, QStringList{QString::fromUtf8("数据恢复成功")});
    EXPECT_EQ(QDir(tmp()).entryList(QDir::Dirs | QDir::NoDotAndDotDot), runningFolder);
    EXPECT_EQ(QFileInfo(runningCopy).size(), copy) << "the running restore's copy was touched";

    running.reset(); // killed as well
    ledgero::run(t.business(), ledgero::Sql("DELETE FROM mc WHERE bm = 'g2'", {}));
    t.closeBusiness();
    if (t.postgres()) {
        // The server notices the killed restores' connections only when it next reads them.
        vorntools::ScopedConnection admin;
        vorntools::openPostgres(admin, t.settings(), "postgres");
        for (int i = 0; i < 600; ++i) {
            QSqlQuery q = vorntools::execute(admin.db(),
                                             "SELECT count(*) FROM pg_stat_activity WHERE datname = :d "
                                             "AND backend_type = 'client backend'",
                                             {{":d", t.settings().database}});
            if (q.next() && q.value(0).toInt() == 0)
                break;
            QTest::qWait(50);
        }
    }
    EXPECT_EQ(restore(archive), (QStringList{"恢复将覆盖当前数据,确实要恢复数据码？", "数据恢复成功"}));
    EXPECT_EQ(goods(), 2);
    EXPECT_TRUE(QDir(tmp()).isEmpty());
}

// The temporary folder's disk without room for the backup: the refusal names the folder it measured
// and what is missing.
TEST_P(Savorex, ATemporaryFolderWithoutRoomIsNamedInTheRefusal) {
    ASSERT_EQ(backUp().last(), "备份完毕。");
    const QString archive = bak() + "/" + archives()[0];
    const PlayedDisk full([&](const QString& folder) {
        return folder.startsWith(tmp()) ? kMargin + 1024 : realFreeSpace(folder);
    });
    const QStringList lines = restore(archive).last().split('\n');
    ASSERT_EQ(lines.size(), 2);
    EXPECT_EQ(lines[0], QString::fromUtf8("解压文件失败!"));
    EXPECT_TRUE(lines[1].contains(QString::fromUtf8("%1 所在的磁盘只有 0 MB 可用，还差 1 MB").arg(tmp())))
        << lines[1].toStdString();
    EXPECT_EQ(goods(), 2);
    EXPECT_TRUE(QDir(tmp()).isEmpty());
}

// SQLite writes the restored database beside the live one: without room there the restore is refused
// in Chinese, naming the data folder, before a byte of the database is written.
TEST_P(Savorex, ADataFolderWithoutRoomIsRefusedBeforeTheDatabaseIsTouched) {
    if (t.postgres())
        GTEST_SKIP() << "the server keeps its data on its own disk";
    ASSERT_EQ(backUp().last(), "备份完毕。");
    const QString archive = bak() + "/" + archives()[0];
    ledgero::run(t.business(), ledgero::Sql("DELETE FROM mc WHERE bm = 'g2'", {}));
    t.closeBusiness();
    const QString data = t.folder() + "data";
    const QString live = vorntools::sqliteDatabaseFile(t.folder(), t.settings().database);
    const auto bytes = [](const QString& path) {
        QFile f(path);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("(none)");
    };
    struct Case {
        const char* what;
        qint64 room; // beyond the margin
        bool restored;
    };
    const qint64 backup = 4 * QFileInfo(live).size() + (1 << 20);
    for (const Case& c : {Case{"no room", 0, false},
                          Case{"room for a quarter of the database", QFileInfo(live).size() / 4, false},
                          Case{"room enough", 2 * backup, true}}) {
        SCOPED_TRACE(c.what);
        const QByteArray before = bytes(live);
        const QByteArray walBefore = bytes(live + "-wal");
        QStringList lines;
        {
            const PlayedDisk small([&](const QString& folder) {
                return QDir(folder) == QDir(data) ? kMargin + c.room : realFreeSpace(folder);
            });
            lines = restore(archive).last().split('\n');
        }
        if (c.restored) {
            EXPECT_EQ(lines, QStringList{QString::fromUtf8("数据恢复成功")});
            EXPECT_EQ(goods(), 2);
            continue;
        }
        ASSERT_EQ(lines.size(), 2) << lines.join('\n').toStdString();
        EXPECT_EQ(lines[0], QString::fromUtf8("数据恢复失败,磁盘空间不足!"));
        EXPECT_TRUE(lines[1].startsWith(QString::fromUtf8("数据文件夹 %1 所在的磁盘只有 %2 MB 可用，恢复需要")
                                            .arg(QDir(data).absolutePath())
                                            .arg(c.room >> 20)))
            << lines[1].toStdString();
        EXPECT_TRUE(lines[1].contains(QString::fromUtf8("还差"))) << lines[1].toStdString();
        EXPECT_EQ(bytes(live), before);
        EXPECT_EQ(bytes(live + "-wal"), walBefore);
        EXPECT_EQ(goods(), 1);
        EXPECT_TRUE(QDir(tmp()).isEmpty());
    }
}

// Under the usual umask another local account could read every sale and the password digests.
TEST_P(Savorex, BackupsAndRestoredDatabasesAreOwnerOnly) {
    const mode_t savedMask = ::umask(022);
    const QString live = vorntools::sqliteDatabaseFile(t.folder(), t.settings().database);
    if (!t.postgres())
        ::chmod(QFile::encodeName(live).constData(), 0644); // as an older version made it
    ASSERT_EQ(backUp().last(), "备份完毕。");
    const QString archive = bak() + "/" + archives()[0];
    EXPECT_EQ(modeOf(archive), 0600u);
    EXPECT_EQ(restore(archive).last(), QString::fromUtf8("数据恢复成功"));
    if (!t.postgres()) {
        EXPECT_EQ(modeOf(live), 0600u);
        for (const QString& beside : {live + "-wal", live + "-shm"})
            if (QFileInfo::exists(beside))
                EXPECT_EQ(modeOf(beside) & 077, 0u) << beside.toStdString();
    }
    ::umask(savedMask);
}

TEST_P(Savorex, TheFileListShowsOnlyTheRestoreDatabasesArchives) {
    for (const QString& name : {"1_" + t.settings().database + ".zip", QString("2_other.zip"),
                                "3_" + t.settings().database + ".zip.txt"})
        QFile(bak() + "/" + name).open(QIODevice::WriteOnly);
    auto w = window();
    ASSERT_EQ(w->FileListBox1->count(), 1);
    EXPECT_EQ(w->FileListBox1->item(0)->text(), "1_" + t.settings().database + ".zip");
    w->Edit2->setText("other");
    w->Edit2Exit();
    ASSERT_EQ(w->FileListBox1->count(), 1);
    EXPECT_EQ(w->FileListBox1->item(0)->text(), "2_other.zip");
}

VORN_ENGINE_SUITE(Savorex);

TEST(SavorexPlain, TimeStampAndPasswordCheck) {
    EXPECT_EQ(savorex::GetDateTimeStamp(QDateTime(QDate(2025, 2, 3), QTime(14, 5))), "202502031405");
    struct Case {
        QString entered;
        std::optional<QString> stored;
        savorex::PasswordCheck expected;
    };
    using savorex::PasswordCheck;
    for (const Case& c : std::vector<Case>{{" 7 ", "7", PasswordCheck::Ok},
                                           {"8", "7", PasswordCheck::Wrong},
                                           {"a", "A", PasswordCheck::Wrong},
                                           {"", std::nullopt, PasswordCheck::NotSet},
                                           {"", "", PasswordCheck::NotSet}}) {
        SCOPED_TRACE(c.entered.toStdString());
        EXPECT_EQ(savorex::checkToolPassword(c.entered, c.stored), c.expected);
    }
}

// Helper run by the tests above in a process of their own: a restore that stops once it has extracted
// the backup and waits there to be killed.
TEST(SavorexChild, DISABLED_HeldRestore) {
    const QString folder = qEnvironmentVariable("VORN_CHILD_FOLDER");
    const vorn::ConnectionSettings s = vorn::readConnectionSettings(folder);
    savorex::restoreDatabase(folder, s, s.database, qEnvironmentVariable("VORN_CHILD_ARCHIVE"),
                             {QFileInfo(qEnvironmentVariable("VORN_TEST_PSQL")).path()},
                             [](const QString& step) {
                                 if (step != QString::fromUtf8("正在恢复数据库,请稍候..."))
                                     return;
                                 std::printf("extracted\n");
                                 std::fflush(stdout);
                                 for (;;)
                                     ::pause();
                             });
}

} // namespace
