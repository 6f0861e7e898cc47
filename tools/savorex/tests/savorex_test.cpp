#include "ledgero/schema.h"
#include "savorex/archive.h"
#include "savorex/backup_restore.h"
#include "savorex/backup_window.h"
#include "shell_fixture.h"
#include "tool_fixture.h"
#include "vorn/shell/config.h"
#include "vorn/shell/data_module.h"
#include "vorn/shell/messages.h"

#include <QDataStream>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QStorageInfo>
#include <QTest>
#include <csignal>
#include <functional>
#include <gtest/gtest.h>
#include <sys/resource.h>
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
    QStringList restore(const QString& archive, const QString& password = "7") {
        vorn::MessageRecorder m(true);
        auto w = window();
        w->setRestoreFolder(QFileInfo(archive).path());
        const auto found = w->FileListBox1->findItems(QFileInfo(archive).fileName(), Qt::MatchExactly);
        if (!found.isEmpty())
            w->FileListBox1->setCurrentItem(found[0]);
        w->Edit3->setText(password);
        QTest::mouseClick(w->BitBtn2, Qt::LeftButton);
        return m.texts();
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
        {"backup entry that is no backup", [&] { return restore(notADatabase); }, inUse,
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
        const QString other = t.settings().database + "_o" + QString::number(++n);
        if (t.postgres()) {
            {
                vorntools::ScopedConnection admin;
                vorntools::openPostgres(admin, t.settings(), "postgres");
                vorntools::execute(admin.db(), "CREATE DATABASE \"" + other + "\"");
            }
            vorntools::ScopedConnection c2;
            vorntools::openPostgres(c2, t.settings(), other);
            vorntools::execute(c2.db(), "CREATE EXTENSION IF NOT EXISTS citext");
            c.fill(c2.db());
        } else {
            const QString file = vorntools::sqliteDatabaseFile(t.folder(), other);
            QSqlDatabase db = ledgero::connectSqlite("other_db", file, ledgero::SqliteJournal::Rollback);
            c.fill(db);
            db.close();
            db = QSqlDatabase();
            QSqlDatabase::removeDatabase("other_db");
        }
        const QString archive = savorex::backupDatabase(t.folder(), t.settings(), other, bak(),
                                                        QDateTime::currentDateTime(), t.pg());
        if (t.postgres()) {
            vorntools::ScopedConnection admin;
            vorntools::openPostgres(admin, t.settings(), "postgres");
            vorntools::execute(admin.db(), "DROP DATABASE \"" + other + "\"");
        }
        const QString renamed = bak() + "/" + QString::number(n) + "_" + t.settings().database + ".zip";
        ASSERT_TRUE(QFile::rename(archive, renamed));

        QString why;
        try {
            savorex::restoreDatabase(t.folder(), t.settings(), t.settings().database, renamed, t.pg());
            ADD_FAILURE() << "restored a backup of another database";
        } catch (const vorntools::ToolError& e) {
            EXPECT_TRUE(e.text().contains(QString::fromUtf8("不是本系统的备份"))) << e.what();
            why = e.text();
        }
        EXPECT_EQ(restore(renamed).last().split('\n'),
                  (QStringList{QString::fromUtf8("数据恢复失败,请终止其他访问数据的程序,然后重试!!"), why}));
        EXPECT_EQ(goods(), 2);
        EXPECT_EQ(t.count("SELECT count(*) FROM kucunmx"), 0) << "the ledger is still there";
        t.closeBusiness();
        EXPECT_TRUE(QDir(tmp()).isEmpty());
    }
    vorn::TVORN_DATA data(t.folder());
    ASSERT_TRUE(data.openConnections());
    EXPECT_NO_THROW(data.openGoodsList());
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

} // namespace
