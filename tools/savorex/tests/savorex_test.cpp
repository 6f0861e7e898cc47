#include "ledgero/schema.h"
#include "savorex/archive.h"
#include "savorex/backup_restore.h"
#include "savorex/backup_window.h"
#include "shell_fixture.h"
#include "tool_fixture.h"
#include "vorn/shell/config.h"
#include "vorn/shell/data_module.h"
#include "vorn/shell/messages.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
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

// An archive whose one entry is `size` zero bytes: honest, and deflated to a small fraction of that.
void writeZerosZip(const QString& path, const QString& entry, qint64 size) {
    const QString zeros = path + ".zeros";
    {
        QFile f(zeros);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly) && f.resize(size)); // sparse: no disk taken
    }
    int code = 0;
    zip_t* za = zip_open(QFile::encodeName(path).constData(), ZIP_CREATE | ZIP_TRUNCATE, &code);
    ASSERT_NE(za, nullptr);
    zip_source_t* src = zip_source_file(za, QFile::encodeName(zeros).constData(), 0, -1);
    const zip_int64_t index = zip_file_add(za, entry.toUtf8().constData(), src, 0);
    ASSERT_GE(index, 0);
    zip_set_file_compression(za, static_cast<zip_uint64_t>(index), ZIP_CM_DEFLATE, 1);
    ASSERT_EQ(zip_close(za), 0);
    QFile::remove(zeros);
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
        QString message;
    };
    std::unique_ptr<vorn::TVORN_DATA> mainProgram;
    const std::vector<Case> cases{
        {"wrong password, backup", [&] { return backUp("8"); }, "请输入正确的口令!"},
        {"wrong password, restore", [&] { return restore(archive, "77"); }, "请输入正确的口令!"},
        {"zip without a backup", [&] { return restore(noBackup); }, "解压文件失败!"},
        {"no archive chosen", [&] { return restore(bak() + "/none.zip"); }, "解压文件失败!"},
        {"backup entry that is no backup", [&] { return restore(notADatabase); },
         "数据恢复失败,请终止其他访问数据的程序,然后重试!!"},
        {"main program running",
         [&] {
             mainProgram = std::make_unique<vorn::TVORN_DATA>(t.folder());
             EXPECT_TRUE(mainProgram->openConnections());
             mainProgram->openGoodsList();
             try {
                 savorex::restoreDatabase(t.folder(), t.settings(), t.settings().database, archive, t.pg());
                 ADD_FAILURE() << "restored under a running main program";
             } catch (const vorntools::ToolError& e) {
                 EXPECT_TRUE(e.text().contains("正被其他程序使用")) << e.what();
             }
             return restore(archive);
         },
         "数据恢复失败,请终止其他访问数据的程序,然后重试!!"},
        {"no tool password",
         [&] {
             mainProgram.reset();
             vorn::iniWrite(ini(), "hf", "hf_password", "");
             return restore(archive);
         },
         "vorn.ini 中没有设置口令（[hf] 段 hf_password），不能备份或恢复。"},
    };
    const QStringList before = archives();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(c.act().last(), c.message);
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

        try {
            savorex::restoreDatabase(t.folder(), t.settings(), t.settings().database, renamed, t.pg());
            ADD_FAILURE() << "restored a backup of another database";
        } catch (const vorntools::ToolError& e) {
            EXPECT_TRUE(e.text().contains(QString::fromUtf8("不是本系统的备份"))) << e.what();
        }
        EXPECT_EQ(restore(renamed).last(),
                  QString::fromUtf8("数据恢复失败,请终止其他访问数据的程序,然后重试!!"));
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
    EXPECT_EQ(restore(bomb).last(), QString::fromUtf8("解压文件失败!"));
    EXPECT_EQ(goods(), 2);
    EXPECT_TRUE(QDir(tmp()).isEmpty());

    // More than the file system holds: refused before a byte is written.
    const QString target = tmp() + "/TEMP.BAK";
    const qint64 live = 0; // the margin alone holds a backup of the small test database
    const savorex::Extracted e =
        savorex::extractBackupEntry(archive, "TEMP.BAK", target, live, QFileInfo(archive).size() / 4);
    EXPECT_TRUE(e.found);
    EXPECT_FALSE(e.written);
    EXPECT_TRUE(e.refused.contains(QString::fromUtf8("空间不足"))) << e.refused.toStdString();
    EXPECT_FALSE(QFileInfo::exists(target));
    // Enough room: written whole.
    EXPECT_TRUE(savorex::extractBackupEntry(archive, "TEMP.BAK", target, live).written);
    EXPECT_TRUE(QFile::remove(target));
}

TEST_P(Savorex, AnEntryFarLargerThanTheDatabaseIsRefusedBeforeAByteIsWritten) {
    // 384 MiB of zeros in an archive of a megabyte or two: far more than any backup of a test database.
    const QString big = bak() + "/big_" + t.settings().database + ".zip";
    writeZerosZip(big, "TEMP.BAK", 384LL << 20);
    ASSERT_LT(QFileInfo(big).size(), 4 << 20);
    {
        // Should the restore start writing the entry out, the write fails at 16 MiB and says otherwise.
        const FileSizeLimit nothingBig(16 << 20);
        try {
            savorex::restoreDatabase(t.folder(), t.settings(), t.settings().database, big, t.pg());
            ADD_FAILURE() << "restored an entry far larger than the database";
        } catch (const savorex::NothingExtracted& e) {
            EXPECT_TRUE(e.text().startsWith(QString::fromUtf8("备份文件过大，不能解压"))) << e.what();
        }
        EXPECT_TRUE(QDir(tmp()).isEmpty());
        EXPECT_EQ(restore(big).last(), QString::fromUtf8("解压文件失败!"));
    }
    EXPECT_EQ(goods(), 2);
    EXPECT_TRUE(QDir(tmp()).isEmpty());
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
