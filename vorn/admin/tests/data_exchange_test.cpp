/*
 * Tests the database export and import functions directly, on each engine and between engine
 * pairs. Every test gets a temporary folder holding a fresh SQLite export template and an empty
 * exports folder. File opens such SQLite files under a unique connection name. rowsOf turns a
 * table into sorted, kind-normalised texts, so rows read from the server and from a file compare
 * as equal. The tests cover file naming and permissions, a passing file kept out of the import's
 * *.db list until it is complete, concurrent exports into one folder, rights checks, what an
 * import keeps or refuses, and values surviving a round trip or being refused by name.
 */
#include "ledgero/schema.h"
#include "ledgero/scratch.h"
#include "ledgero/utf8.h"
#include "testdb.h"
#include "vorn/admin/data_exchange.h"
#include "vorn/shell/rights.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QTemporaryDir>
#include <QUuid>
#include <algorithm>
#include <gtest/gtest.h>
#include <sys/stat.h>

using namespace vorn::admin;
using ledgero::schema::Column;
using ledgero::schema::Kind;
using ledgero::schema::Table;
using vorntest::TestDb;

namespace {

// An SQLite file of this test: a fresh export template, or an exchange file to read or fill.
class File {
public:
    // A UUID connection name lets several Files be open at once, and lets the destructor remove
    // exactly this connection.
    explicit File(const QString& path, bool makeTemplate = false) : name_(QUuid::createUuid().toString()) {
        db_ = ledgero::connectSqlite(name_, path, ledgero::SqliteJournal::Rollback);
        if (makeTemplate)
            ledgero::scratch::createExportTemplate(db_);
    }
    ~File() {
        db_.close();
        // The handle is emptied before removeDatabase, so no QSqlDatabase still refers to the
        // connection when it is removed.
        db_ = QSqlDatabase();
        QSqlDatabase::removeDatabase(name_);
    }
    QSqlDatabase& db() { return db_; }
    void exec(const QString& sql, const ledgero::Binds& binds = {}) {
        ledgero::run(db_, ledgero::Sql(sql, binds));
    }
    QVariant scalar(const QString& sql) {
        QSqlQuery q = ledgero::run(db_, ledgero::Sql(sql, {}));
        // Returns an invalid QVariant when the query yields no row.
        return q.next() ? q.value(0) : QVariant();
    }

private:
    QString name_;
    QSqlDatabase db_;
};

// A table's rows as comparable texts, in a fixed order, whatever the engine returned.
QStringList rowsOf(QSqlDatabase& db, const Table& t) {
    QStringList names;
    for (const Column& c : t.columns)
        names << c.name;
    // Columns are named in schema order, so value(i) belongs to t.columns[i].
    QSqlQuery q = ledgero::run(db, ledgero::Sql("SELECT " + names.join(", ") + " FROM " + t.name, {}));
    QStringList rows;
    while (q.next()) {
        QStringList fields;
        for (int i = 0; i < static_cast<int>(t.columns.size()); ++i) {
            const QVariant v = q.value(i);
            // NULL gets its own marker so it cannot equal an empty text.
            if (v.isNull()) {
                fields << "<NULL>";
                continue;
            }
            switch (t.columns[i].kind) {
            // Numbers go through double or long long, so the engines' different stored forms of
            // one number print the same.
            case Kind::Float:
            case Kind::Decimal:
                fields << QString::number(v.toDouble());
                break;
            case Kind::Integer:
            case Kind::Identity:
                fields << QString::number(v.toLongLong());
                break;
            case Kind::DateTime:
                fields << ledgero::readDate(v).toString("yyyy-MM-dd HH:mm:ss");
                break;
            case Kind::Text:
                fields << v.toString();
                break;
            }
        }
        rows << fields.join("|");
    }
    // Sorted because the engines may return rows in different orders.
    rows.sort();
    return rows;
}

// One row with a value in every column (identities given, texts with a quote) and one row of NULLs.
void fillEveryTable(TestDb& t) {
    for (const Table& table : ledgero::schema::businessTables()) {
        for (int row = 0; row < 2; ++row) {
            QStringList names, marks;
            ledgero::Binds binds;
            for (const Column& c : table.columns) {
                // A QVariant left unset stays null. Row 1 therefore has NULL in every column but
                // the identities.
                QVariant v;
                if (c.kind == Kind::Identity) {
                    // Identities 40 and 41 are given explicitly, so later checks can find rows by
                    // id.
                    v = 40 + row;
                } else if (row == 0) {
                    switch (c.kind) {
                    case Kind::Text:
                        // The quote tests escaping. The text is cut to the column's width, or to
                        // 100 characters when the width is 0 or less.
                        v = u("O'Brien的").left(c.width > 0 ? c.width : 100);
                        break;
                    case Kind::Float:
                        v = 1.5;
                        break;
                    case Kind::Decimal:
                        v = 2.25;
                        break;
                    case Kind::Integer:
                        v = 3;
                        break;
                    case Kind::DateTime:
                        v = "2024-03-05 09:07:00";
                        break;
                    case Kind::Identity:
                        break;
                    }
                }
                names << c.name;
                // Placeholders are numbered by position: :v0, :v1, and so on.
                marks << QString(":v%1").arg(marks.size());
                binds.emplace_back(marks.back(), v);
            }
            t.exec("INSERT INTO " + table.name + " (" + names.join(", ") + ") VALUES (" + marks.join(", ") +
                       ")",
                   binds);
        }
    }
}

} // namespace

// A fresh export template and an empty folder to export into.
template <class Param> class ExchangeFolder : public ::testing::TestWithParam<Param> {
protected:
    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        // The temporary File creates the template and closes its connection at the end of this
        // statement.
        File(templatePath(), true);
        QDir().mkpath(exports());
    }
    QString templatePath() const { return dir.filePath("vorn_dmk.db"); }
    QString exports() const { return dir.filePath("exports"); }
    QStringList exportedFiles() const { return QDir(exports()).entryList(QDir::Files, QDir::Name); }

    QTemporaryDir dir;
};

class Exchange : public ExchangeFolder<std::string> {};
VORN_ENGINE_SUITE(Exchange);

// Exports from a database of the first engine, imports into one of the second.
class ExchangeBetween : public ExchangeFolder<std::pair<std::string, std::string>> {};

namespace {

// With acrossOnly false, each engine is also paired with itself. With it true, only pairs of
// different engines remain, so a single engine yields none.
std::vector<std::pair<std::string, std::string>> enginePairs(bool acrossOnly) {
    std::vector<std::pair<std::string, std::string>> pairs;
    for (const std::string& from : vorntest::engines())
        for (const std::string& to : vorntest::engines())
            if (!acrossOnly || from != to)
                pairs.emplace_back(from, to);
    return pairs;
}

std::string pairName(const ::testing::TestParamInfo<std::pair<std::string, std::string>>& i) {
    // Gives test names such as sqlite_to_postgresql.
    return i.param.first + "_to_" + i.param.second;
}

// What a database holds in one column of a table's only row, to the last digit: a double as the
// shortest text that reads back as it, a numeric with its digits, a date to the microsecond.
QString held(TestDb& db, const QString& table, const QString& column) {
    const Column* c = ledgero::schema::findTable(table)->column(column);
    // On PostgreSQL, dates are formatted to the microsecond and other non-float columns are cast
    // to text, so numerics keep every digit.
    const bool pg = db.engine() == ledgero::Engine::PostgreSQL;
    QString select = column;
    if (pg && c->kind == Kind::DateTime)
        select = "to_char(" + column + ", 'YYYY-MM-DD HH24:MI:SS.US')";
    else if (pg && c->kind != Kind::Float)
        select = "CAST(" + column + " AS text)";
    const QVariant v = db.scalar("SELECT " + select + " FROM " + table);
    if (v.isNull())
        return "<NULL>";
    // A double prints as its shortest round-tripping text: 0.1 + 0.2 gives 0.30000000000000004.
    if (v.metaType().id() == QMetaType::Double)
        return QString::number(v.toDouble(), 'f', QLocale::FloatingPointShortest);
    QString text = v.toString();
    // Trailing fractional zeros are stripped from PostgreSQL's text. For example, "2024-03-05
    // 09:07:00.123000" becomes "...00.123" and "...00.000000" becomes "...00". A value without a
    // dot is left alone.
    if (pg && (c->kind == Kind::Decimal || c->kind == Kind::DateTime) && text.contains('.')) {
        while (text.endsWith('0'))
            text.chop(1);
        if (text.endsWith('.'))
            text.chop(1);
    }
    return text;
}

// Every row of every table but the operators', so that a refused import shows it wrote nothing.
int rowsInAllTables(TestDb& db) {
    int rows = 0;
    for (const Table& t : ledgero::schema::businessTables())
        rows += db.scalar("SELECT count(*) FROM " + t.name).toInt();
    return rows;
}

// The one row of each table the edge values go into.
void addEdgeRows(TestDb& db) {
    // One row per table, so an UPDATE without WHERE sets exactly that row. chuku 7 points at kucun
    // 3.
    db.exec("INSERT INTO mc (ID, bm) VALUES (40, 'g40')");
    db.exec("INSERT INTO kucun (ID, BM) VALUES (3, 'g40')");
    db.exec("INSERT INTO chuku (ID, kucunid) VALUES (7, 3)");
}

} // namespace

// All pairs, same-engine ones included.
INSTANTIATE_TEST_SUITE_P(Engines, ExchangeBetween, ::testing::ValuesIn(enginePairs(false)), pairName);

// Between two engines, where one holds values the other cannot.
class ExchangeAcross : public ExchangeFolder<std::pair<std::string, std::string>> {};
GTEST_ALLOW_UNINSTANTIATED_PARAMETERIZED_TEST(ExchangeAcross); // SQLite alone
INSTANTIATE_TEST_SUITE_P(Engines, ExchangeAcross, ::testing::ValuesIn(enginePairs(true)), pairName);

TEST_P(Exchange, ExportHoldsEveryRowOfEveryTableButPasswordDigests) {
    TestDb t(GetParam());
    fillEveryTable(t);
    // "00" acts as the administrator. The stamp becomes the file name.
    const QString path = exportDatabase(t.db(), "00", templatePath(), exports(), "202403050907");
    EXPECT_EQ(path, exports() + "/202403050907.db");
    File file(path);
    // Every exported table must match the server row for row and hold at least the two filled
    // rows.
    for (const Table& exported : ledgero::scratch::exportTables()) {
        SCOPED_TRACE(exported.name.toStdString());
        const QStringList rows = rowsOf(file.db(), exported);
        EXPECT_EQ(rows, rowsOf(t.db(), exported));
        EXPECT_GE(rows.size(), 2);
    }
    EXPECT_EQ(file.scalar("SELECT count(*) FROM chukudanwei WHERE mc IS NULL AND id = 41").toInt(), 1);
    EXPECT_EQ(file.scalar("SELECT mc FROM chukudanwei WHERE id = 40").toString(), u("O'Brien的"));
    // The file's PASS table has a CZY column but no PASSWORD1 column.
    const QSqlRecord pass = file.db().record("PASS");
    EXPECT_EQ(pass.indexOf("PASSWORD1"), -1);
    EXPECT_NE(pass.indexOf("CZY"), -1);
}

// An export holds the books: under the usual umask, and from a template readable by all, it is
// readable by its owner only.
TEST_P(Exchange, AnExportIsReadableByItsOwnerOnly) {
    TestDb t(GetParam());
    // Under umask 022 a copy of the 0644 template would come out as 0644. The export must still be
    // 0600.
    const mode_t savedMask = ::umask(022);
    ::chmod(QFile::encodeName(templatePath()).constData(), 0644);
    const QString path = exportDatabase(t.db(), "00", templatePath(), exports(), "202403050907");
    ::umask(savedMask);
    struct stat st {};
    ASSERT_EQ(::stat(QFile::encodeName(path).constData(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0600u);
}

TEST_P(Exchange, ExportsOfOneMinuteNeverOverwriteAndAFailedOneLeavesNoFile) {
    TestDb t(GetParam());
    const QString first = exportDatabase(t.db(), "00", templatePath(), exports(), "202403050907");
    // A row added between the exports, so the second file differs from the first and must not
    // replace it.
    t.exec("INSERT INTO chukudanwei (mc, bm) VALUES ('later', '01')");
    const QByteArray firstBytes = [&] {
        QFile f(first);
        f.open(QIODevice::ReadOnly);
        return f.readAll();
    }();
    // The same minute stamp makes the second export take the _2 suffix.
    const QString second = exportDatabase(t.db(), "00", templatePath(), exports(), "202403050907");
    EXPECT_NE(second, first);
    {
        QFile f(first);
        f.open(QIODevice::ReadOnly);
        EXPECT_EQ(f.readAll(), firstBytes);
    }
    EXPECT_EQ(File(second).scalar("SELECT count(*) FROM chukudanwei").toInt(), 1);
    EXPECT_EQ(exportedFiles(), QStringList({"202403050907.db", "202403050907_2.db"}));

    // A template without a table of the server, a missing template or folder: an error and no file.
    File(templatePath()).exec("DROP TABLE yueqm");
    // A template missing yueqm, a missing template and a missing folder each throw ExchangeError,
    // and none of them leaves a file.
    EXPECT_THROW(exportDatabase(t.db(), "00", templatePath(), exports(), "202403050908"), ExchangeError);
    EXPECT_THROW(exportDatabase(t.db(), "00", dir.filePath("none.db"), exports(), "202403050909"),
                 ExchangeError);
    EXPECT_THROW(exportDatabase(t.db(), "00", templatePath(), dir.filePath("none"), "202403050910"),
                 ExchangeError);
    EXPECT_EQ(exportedFiles(), QStringList({"202403050907.db", "202403050907_2.db"}));
}

TEST_P(Exchange, AnExportHasItsNameOnlyOnceCompleteAndAFailedOneLeavesNothing) {
    TestDb t(GetParam());
    t.exec("INSERT INTO kucun (ID, BM, SHULIANG) VALUES (1, 'g', 5)");
    const QString fileName = "202403050907.db";
    // Hidden and system files are listed too, so a dot-file or a journal would show up.
    const auto everything = [&] {
        return QDir(exports()).entryList(QDir::Files | QDir::Hidden | QDir::System, QDir::Name);
    };
    struct ProbeOff {
        ~ProbeOff() { setExportProbe({}); }
    } probeOff;

    // What the import's file list would offer while the export is still writing: nothing.
    int looks = 0;
    // The probe runs once per exported table while the export is writing. At each call no *.db
    // file and no journal under the final name may be visible.
    setExportProbe([&](const QString& table) {
        ++looks;
        const QStringList offered = QDir(exports()).entryList({"*.db"}, QDir::Files);
        EXPECT_TRUE(offered.isEmpty()) << table.toStdString() << ": " << offered.join(", ").toStdString();
        EXPECT_FALSE(QFileInfo::exists(QDir(exports()).filePath(fileName + "-journal")));
    });
    EXPECT_EQ(exportDatabase(t.db(), "00", templatePath(), exports(), "202403050907"),
              QDir(exports()).filePath(fileName));
    EXPECT_EQ(looks, static_cast<int>(ledgero::scratch::exportTables().size()));
    EXPECT_EQ(everything(), QStringList{fileName});
    EXPECT_EQ(File(QDir(exports()).filePath(fileName)).scalar("SELECT count(*) FROM kucun").toInt(), 1);

    // A failure halfway through (a full disk, say) leaves neither a file nor its journal behind.
    QDir(exports()).removeRecursively();
    QDir().mkpath(exports());
    // Throwing while kucun is written makes the export fail midway. The export reports it as an
    // ExchangeError carrying the same message.
    setExportProbe([](const QString& table) {
        if (table == "kucun")
            throw std::runtime_error("database or disk is full");
    });
    try {
        exportDatabase(t.db(), "00", templatePath(), exports(), "202403050907");
        ADD_FAILURE() << "exported";
    } catch (const ExchangeError& e) {
        EXPECT_EQ(e.message(), "database or disk is full");
    }
    EXPECT_EQ(everything(), QStringList());
}

TEST_P(Exchange, AnExportLeavesAlonePassingFilesThatAnotherExportIsStillWriting) {
    TestDb t(GetParam());
    TestDb other(GetParam());
    struct ProbeOff {
        ~ProbeOff() { setExportProbe({}); }
    } probeOff;
    // A second workstation exports into the same folder while the first is still writing.
    QString second;
    // On kucun the first export starts a complete second one. Setting second to "started" first
    // makes the nested probe calls return at once instead of recursing.
    setExportProbe([&](const QString& table) {
        if (table != "kucun" || !second.isEmpty())
            return;
        second = "started";
        second = exportDatabase(other.db(), "00", templatePath(), exports(), "202403050908");
    });
    EXPECT_EQ(exportDatabase(t.db(), "00", templatePath(), exports(), "202403050907"),
              QDir(exports()).filePath("202403050907.db"));
    EXPECT_EQ(second, QDir(exports()).filePath("202403050908.db"));
    // Exactly the two finished files exist: neither export's cleanup removed the other's passing
    // file.
    EXPECT_EQ(QDir(exports()).entryList(QDir::Files | QDir::Hidden, QDir::Name),
              (QStringList{"202403050907.db", "202403050908.db"}));
}

TEST_P(Exchange, AnotherExportsCleanupNeverTakesAnExportsPassingFileAtAnyOfItsSteps) {
    TestDb t(GetParam());
    TestDb other(GetParam());
    t.exec("INSERT INTO kucun (ID, BM, SHULIANG) VALUES (1, 'first', 5)");
    other.exec("INSERT INTO kucun (ID, BM, SHULIANG) VALUES (1, 'second', 7)");
    struct ProbeOff {
        ~ProbeOff() { setExportStepProbe({}); }
    } probeOff;
    const struct {
        ExportStep step;
        const char* name;
    } steps[] = {{ExportStep::Created, "created"}, {ExportStep::Locked, "locked"},
                 {ExportStep::Filled, "filled"},   {ExportStep::Committed, "committed"},
                 {ExportStep::Closed, "closed"},   {ExportStep::Renamed, "renamed"}};
    const QDir dir(exports());
    // For each step, the folder is emptied and the second export runs while the first is held at
    // that step.
    for (const auto& held : steps) {
        SCOPED_TRACE(held.name);
        QDir(exports()).removeRecursively();
        QDir().mkpath(exports());
        // A second workstation exports into the same folder while the first is held at this step.
        QString second;
        setExportStepProbe([&](ExportStep step) {
            if (step != held.step || !second.isEmpty())
                return;
            second = "started";
            second = exportDatabase(other.db(), "00", templatePath(), exports(), "202403050908");
        });
        QString first;
        try {
            first = exportDatabase(t.db(), "00", templatePath(), exports(), "202403050907");
        } catch (const ExchangeError& e) {
            ADD_FAILURE() << e.message().toStdString();
        }
        setExportStepProbe({});
        EXPECT_EQ(first.toStdString(), dir.filePath("202403050907.db").toStdString());
        EXPECT_EQ(second.toStdString(), dir.filePath("202403050908.db").toStdString());
        EXPECT_EQ(
            dir.entryList(QDir::Files | QDir::Hidden | QDir::System, QDir::Name).join(", ").toStdString(),
            "202403050907.db, 202403050908.db");
        // Each file holds its own database's kucun row, so neither export wrote into the other's
        // file.
        if (QFileInfo::exists(first) && QFileInfo::exists(second)) {
            EXPECT_EQ(File(first).scalar("SELECT BM FROM kucun").toString(), "first");
            EXPECT_EQ(File(second).scalar("SELECT BM FROM kucun").toString(), "second");
        }
    }
}

TEST_P(Exchange, ExportAndImportAreTheAdministratorsWork) {
    TestDb t(GetParam());
    t.exec("INSERT INTO chukudanwei (id, mc) VALUES (1, 'a')");
    const QString source = exportDatabase(t.db(), "00", templatePath(), exports(), "202403050907");
    t.exec("DELETE FROM chukudanwei");
    // Both operator 01 and an empty code are refused by export and import, and neither adds a file
    // or rows.
    for (const char* acting : {"01", ""}) {
        SCOPED_TRACE(acting);
        EXPECT_THROW(exportDatabase(t.db(), acting, templatePath(), exports(), "202403050908"),
                     vorn::RightRefused);
        EXPECT_EQ(exportedFiles(), QStringList{"202403050907.db"});
        EXPECT_THROW(importDatabase(t.db(), acting, source), vorn::RightRefused);
        EXPECT_EQ(t.scalar("SELECT count(*) FROM chukudanwei").toInt(), 0);
    }
}

TEST_P(Exchange, ImportAppendsTheFilesRowsAndLeavesOperatorsAndRightsAlone) {
    TestDb t(GetParam());
    t.exec("INSERT INTO lbmc (bm, mc) VALUES ('1', 'kept')");
    const QString digest = t.scalar("SELECT PASSWORD1 FROM PASS WHERE BM = '00'").toString();
    const QString source = dir.filePath("source.db");
    {
        File file(source, true);
        file.exec(
            "INSERT INTO chukudanwei (id, mc, bm, zjm, dxdj, XZ) VALUES (1, 'O''Brien', '01', 'OB', NULL, "
            "'0'), (2, :n, '02', 'ZS', '1', NULL)",
            {{":n", u("张三")}});
        // PASS rows from the file, one of them claiming code 00, and czyqx rows for 77 must not
        // come in.
        file.exec("INSERT INTO PASS (BM, CZY, DW) VALUES ('00', 'intruder', 'x'), ('77', 'intruder', 'x')");
        file.exec("INSERT INTO czyqx (czybm, menuname) VALUES ('77', 'XTWH')");
        file.exec("INSERT INTO lbmc (id, bm, mc) VALUES (5, '2', 'from file')");
    }
    importDatabase(t.db(), "00", source);

    EXPECT_EQ(t.scalar("SELECT count(*) FROM chukudanwei").toInt(), 2);
    EXPECT_EQ(t.scalar("SELECT mc FROM chukudanwei WHERE id = 1").toString(), "O'Brien");
    EXPECT_TRUE(t.scalar("SELECT dxdj FROM chukudanwei WHERE id = 1").isNull());
    EXPECT_EQ(t.scalar("SELECT mc FROM chukudanwei WHERE id = 2").toString(), u("张三"));
    EXPECT_EQ(t.scalar("SELECT count(*) FROM PASS").toInt(), 1);
    EXPECT_EQ(t.scalar("SELECT CZY FROM PASS WHERE BM = '00'").toString(), u("系统管理员"));
    EXPECT_EQ(t.scalar("SELECT PASSWORD1 FROM PASS WHERE BM = '00'").toString(), digest);
    EXPECT_EQ(t.scalar("SELECT count(*) FROM czyqx").toInt(), 0);
    EXPECT_EQ(t.scalar("SELECT count(*) FROM lbmc").toInt(), 1) << "lbmc is filled only while empty";
    // New rows are numbered after the imported ones.
    EXPECT_EQ(t.scalar("INSERT INTO chukudanwei (mc) VALUES ('new') RETURNING id").toInt(), 3);
}

TEST_P(Exchange, ImportIntoANewDatabaseKeepsOneRowPerCodeAndTheHigherCounter) {
    TestDb t(GetParam());
    // A new database ships dmsf rows. The file's row with bm '1' must not add a second one.
    const int shippedYesNo = t.scalar("SELECT count(*) FROM dmsf").toInt();
    ASSERT_GT(shippedYesNo, 0);
    // Each (biao, lie) ends with one row holding the higher counter: kehu keeps the server's
    // 000900 over the file's 000100.
    t.exec("INSERT INTO maxbh (biao, lie, maxbm) VALUES ('kehu', 'bm', '000900')");
    const QString source = dir.filePath("source.db");
    {
        File file(source, true);
        file.exec("INSERT INTO maxbh (biao, lie, maxbm) VALUES ('mc', 'bm', '000123'), ('kehu', 'bm', "
                  "'000100'), ('gys', 'bm', '000007')");
        file.exec("INSERT INTO dmsf (bm, mc) VALUES ('1', :y), ('2', :n)",
                  {{":y", u("是")}, {":n", u("待定")}});
    }
    importDatabase(t.db(), "00", source);

    EXPECT_EQ(t.scalar("SELECT count(*) FROM maxbh WHERE biao = 'mc' AND lie = 'bm'").toInt(), 1);
    EXPECT_EQ(t.scalar("SELECT maxbm FROM maxbh WHERE biao = 'mc' AND lie = 'bm'").toString(), "000123");
    EXPECT_EQ(t.scalar("SELECT maxbm FROM maxbh WHERE biao = 'kehu'").toString(), "000900");
    EXPECT_EQ(t.scalar("SELECT maxbm FROM maxbh WHERE biao = 'gys'").toString(), "000007");
    EXPECT_EQ(t.scalar("SELECT count(*) FROM dmsf WHERE bm = '1'").toInt(), 1);
    EXPECT_EQ(t.scalar("SELECT count(*) FROM dmsf").toInt(), shippedYesNo + 1);
}

TEST_P(Exchange, AnImportThatFailsMidwayChangesNothing) {
    const struct {
        const char* what;
        const char* spoil;             // run on the file after the good rows went in
        QStringList namedInTheRefusal; // what the clerk is told, in part
    } cases[] = {
        {"a number column holding text",
         "INSERT INTO yskqmyue (dwdm, je) VALUES ('01', 'abc')",
         {u("表yskqmyue"), u("列je")}},
        {"a table missing from the file", "DROP TABLE yueqm", {u("yueqm")}},
        {"an identity the server already has",
         "INSERT INTO ckmc (id, mc) VALUES (7, 'taken')",
         {u("表ckmc"), u("编号id=7"), u("请先清空原数据库")}},
        // Without its identity a batch would get a new one, and the sale lines pointing at it would
        // then point at another.
        {"a batch without its identity",
         "INSERT INTO kucun (ID, BM, SHULIANG) VALUES (NULL, 'h', 1)",
         {u("表kucun"), u("列ID")}},
        {"an identity that is no whole number", "UPDATE kucun SET ID = 3.5", {u("表kucun"), u("列ID")}},
        {"an endless quantity", "UPDATE kucun SET SHULIANG = 1e999", {u("表kucun"), u("列SHULIANG")}},
        {"an endless amount",
         "INSERT INTO yskqmyue (dwdm, je) VALUES ('01', -1e999)",
         {u("表yskqmyue"), u("列je")}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TestDb t(GetParam());
        // The server already has ckmc id 7, which the third case repeats in the file.
        t.exec("INSERT INTO ckmc (id, mc) VALUES (7, 'server')");
        // &c - cases is the case's index, giving spoilt0.db, spoilt1.db, and so on.
        const QString source = dir.filePath(QString("spoilt%1.db").arg(&c - cases));
        {
            File file(source, true);
            file.exec("INSERT INTO chukudanwei (id, mc) VALUES (1, 'a'), (2, 'b')");
            file.exec("INSERT INTO kucun (ID, BM, SHULIANG) VALUES (3, 'g', 5)");
            file.exec(c.spoil);
        }
        // dmsf is counted before the import because a new database already ships rows in it.
        const int dmsf = t.scalar("SELECT count(*) FROM dmsf").toInt();
        try {
            importDatabase(t.db(), "00", source);
            ADD_FAILURE() << "imported";
        } catch (const ExchangeError& e) {
            for (const QString& part : c.namedInTheRefusal)
                EXPECT_TRUE(e.message().contains(part)) << e.message().toStdString();
        }
        // After any refusal, the file's good rows are absent too, and the server's own ckmc and
        // dmsf rows are unchanged.
        EXPECT_EQ(t.scalar("SELECT count(*) FROM chukudanwei").toInt(), 0);
        EXPECT_EQ(t.scalar("SELECT count(*) FROM kucun").toInt(), 0);
        EXPECT_EQ(t.scalar("SELECT count(*) FROM ckmc").toInt(), 1);
        EXPECT_EQ(t.scalar("SELECT count(*) FROM dmsf").toInt(), dmsf);
    }
}

TEST_P(Exchange, SalesStillPointAtTheirBatchAfterExportAndImportIntoAnEmptyDatabase) {
    TestDb from(GetParam());
    // Enough batches for several multi-row statements and a part-filled last one.
    for (int i = 1; i <= 130; ++i)
        from.exec("INSERT INTO kucun (BM, MC, SHULIANG, qmkucun) VALUES (:b, :b2, :q, :q2)",
                  {{":b", QString("g%1").arg(i)}, {":b2", QString("g%1").arg(i)}, {":q", i}, {":q2", i}});
    // Leaves 128 batches with ids 3 to 130, which the import must keep unchanged.
    from.exec("DELETE FROM kucun WHERE BM IN ('g1', 'g2')"); // the remaining batches keep their ids
    // Sale g4 points at batch 4 and sale g3 at batch 3. The join below checks that the names still
    // match after the import.
    from.exec("INSERT INTO chuku (名称码, 数量, kucunid) VALUES ('g4', 2, 4), ('g3', 1, 3)");
    from.exec("INSERT INTO lbmc (bm, mc) VALUES ('1', 'one')");
    const QString path = exportDatabase(from.db(), "00", templatePath(), exports(), "202403050907");

    TestDb to(GetParam());
    // Every business table of the target is emptied first, shipped rows included.
    for (const Table& table : ledgero::schema::businessTables())
        to.exec("DELETE FROM " + table.name);
    importDatabase(to.db(), "00", path);

    for (const Table& table : ledgero::scratch::exportTables()) {
        if (table.name == "PASS" || table.name == "czyqx")
            continue;
        EXPECT_EQ(rowsOf(to.db(), table), rowsOf(from.db(), table)) << table.name.toStdString();
    }
    QSqlQuery q =
        ledgero::run(to.db(), ledgero::Sql("SELECT c.名称码, k.BM FROM chuku c JOIN kucun k ON k.ID = "
                                           "c.kucunid ORDER BY c.ID",
                                           {}));
    int sales = 0;
    while (q.next()) {
        ++sales;
        EXPECT_EQ(q.value(0).toString(), q.value(1).toString());
    }
    EXPECT_EQ(sales, 2);
    EXPECT_EQ(to.scalar("SELECT count(*) FROM kucun").toInt(), 128);
    // The identity counter continues after the highest imported id: 130 + 1 = 131.
    EXPECT_EQ(to.scalar("INSERT INTO kucun (BM) VALUES ('g131') RETURNING ID").toInt(), 131);
}

TEST_P(ExchangeBetween, ExportThenImportIntoAnEmptyDatabaseGivesBackEveryValue) {
    const std::string& fromEngine = GetParam().first;
    const std::string& toEngine = GetParam().second;
    const struct {
        const char* what;
        const char* from; // only from a database of this engine; nullptr: from either
        const char* to;   // only into one of this engine
        const char* table;
        const char* column;
        QVariant value;       // as stored on the database exported from
        const char* back;     // what the database imported into holds
        const char* backOnPg; // ... when that one is PostgreSQL, if it differs
    } cases[] = {
        {"a price of 17 digits", "postgresql", "postgresql", "mc", "dj0", "1234567890123.4567",
         "1234567890123.4567", nullptr},
        // SQLite holds the nearest double, whose shortest text has the last digit one up.
        {"a price of 17 digits as SQLite holds it", "sqlite", nullptr, "mc", "dj0", "1234567890123.4567",
         "1234567890123.4568", nullptr},
        {"sixteen nines", "postgresql", "postgresql", "mc", "dj2", "9999999999999999", "9999999999999999",
         nullptr},
        {"sixteen nines as SQLite holds them", "sqlite", "sqlite", "mc", "dj2", "9999999999999999",
         "10000000000000000", nullptr},
        {"a price with five decimals comes back at four", nullptr, nullptr, "mc", "dj1", 1.23456, "1.2346",
         nullptr},
        {"a negative ten-thousandth", nullptr, nullptr, "mc", "dj3", "-0.0001", "-0.0001", nullptr},
        {"a padded member-price flag", nullptr, nullptr, "mc", "ywhuiyuan", " 1  ", " 1  ", nullptr},
        {"a name with trailing blanks", nullptr, nullptr, "mc", "mc", "a  ", "a  ", nullptr},
        {"a double of 17 digits", nullptr, nullptr, "kucun", "SHULIANG", 0.1 + 0.2, "0.30000000000000004",
         nullptr},
        {"a tiny double", nullptr, nullptr, "kucun", "JINE", -1e-7, "-0.0000001", nullptr},
        {"a large double", nullptr, nullptr, "kucun", "DANJIA", 123456789012345678.0, "123456789012345680",
         nullptr},
        {"a date alone", "sqlite", nullptr, "kucun", "RQ", "2024-03-05", "2024-03-05", "2024-03-05 00:00:00"},
        {"midnight", "postgresql", nullptr, "kucun", "RQ", "2024-03-05", "2024-03-05 00:00:00", nullptr},
        {"milliseconds", nullptr, nullptr, "chuku", "日期", "2024-03-05 09:07:00.123",
         "2024-03-05 09:07:00.123", nullptr},
        {"microseconds", "postgresql", "postgresql", "chuku", "jzrq", "2024-03-05 09:07:00.123456",
         "2024-03-05 09:07:00.123456", nullptr},
        {"a batch id beyond 32 bits", "sqlite", "sqlite", "chuku", "kucunid", 3000000000LL, "3000000000",
         nullptr},
    };
    // A case applies when both of its engines match, with nullptr matching any engine.
    const auto applies = [&](const auto& c) {
        return (!c.from || fromEngine == c.from) && (!c.to || toEngine == c.to);
    };
    TestDb from(fromEngine);
    addEdgeRows(from);
    // Each UPDATE sets the single edge row of its table.
    for (const auto& c : cases)
        if (applies(c))
            from.exec(QString("UPDATE %1 SET %2 = :v").arg(c.table, QString::fromUtf8(c.column)),
                      {{":v", c.value}});
    const QString path = exportDatabase(from.db(), "00", templatePath(), exports(), "202403050907");

    TestDb to(toEngine);
    importDatabase(to.db(), "00", path);
    for (const auto& c : cases) {
        if (!applies(c))
            continue;
        SCOPED_TRACE(c.what);
        // backOnPg is used only when importing into PostgreSQL: a date alone from SQLite comes
        // back as "2024-03-05 00:00:00".
        const char* back = toEngine == "postgresql" && c.backOnPg ? c.backOnPg : c.back;
        EXPECT_EQ(held(to, c.table, QString::fromUtf8(c.column)).toStdString(), std::string(back));
    }
}

TEST_P(ExchangeAcross, AValueTheDatabaseImportedIntoCannotHoldRefusesTheImportNamingIt) {
    const std::string& fromEngine = GetParam().first;
    const std::string& toEngine = GetParam().second;
    const struct {
        const char* what;
        const char* from;
        const char* to;
        const char* table;
        const char* column;
        QVariant value;
        const char* row; // how the refusal names the row
    } cases[] = {
        {"a price of 17 digits into doubles", "postgresql", "sqlite", "mc", "dj0", "1234567890123.4567",
         "ID=40"},
        {"sixteen nines into doubles", "postgresql", "sqlite", "mc", "dj2", "9999999999999999", "ID=40"},
        {"ten to the sixteenth into numeric(20,4)", "sqlite", "postgresql", "mc", "dj2", "9999999999999999",
         "ID=40"},
        {"microseconds into dates kept to the millisecond", "postgresql", "sqlite", "chuku", "jzrq",
         "2024-03-05 09:07:00.123456", "ID=7"},
        {"a batch id beyond 32 bits", "sqlite", "postgresql", "chuku", "kucunid", 3000000000LL, "ID=7"},
    };
    TestDb from(fromEngine);
    addEdgeRows(from);
    TestDb to(toEngine);
    const int before = rowsInAllTables(to);
    int tried = 0;
    for (const auto& c : cases) {
        // Only cases for exactly this pair run. tried counts them, so a pair with no case fails at
        // the end.
        if (fromEngine != c.from || toEngine != c.to)
            continue;
        SCOPED_TRACE(c.what);
        ++tried;
        const QString column = QString::fromUtf8(c.column);
        from.exec(QString("UPDATE %1 SET %2 = :v").arg(c.table, column), {{":v", c.value}});
        // Each case gets its own stamp (202403050901, 202403050902, and so on), so the exports
        // never collide.
        const QString path = exportDatabase(from.db(), "00", templatePath(), exports(),
                                            QString("2024030509%1").arg(tried, 2, 10, QChar('0')));
        // Reset to NULL so the next export carries only that case's value.
        from.exec(QString("UPDATE %1 SET %2 = NULL").arg(c.table, column));
        try {
            importDatabase(to.db(), "00", path);
            ADD_FAILURE() << "imported";
        } catch (const ExchangeError& e) {
            // The refusal must name the table, the first row with its id, and the column.
            for (const QString& part : {u("表") + c.table, u("第1行"), QString(c.row), u("列") + column})
                EXPECT_TRUE(e.message().contains(part)) << e.message().toStdString();
        }
        // The target's row count is unchanged after each refusal.
        EXPECT_EQ(rowsInAllTables(to), before);
    }
    EXPECT_GT(tried, 0);
}

TEST_P(Exchange, AnExportIntoATemplateThatKeepsPricesAsDoublesRefusesAPriceOfMoreDigits) {
    TestDb t(GetParam());
    // The template of an older build, whose price columns are REAL.
    QFile::remove(templatePath());
    {
        File old(templatePath());
        // The template is rebuilt from the plain schema of the export tables.
        ledgero::schema::createTables(old.db(), ledgero::scratch::exportTables());
    }
    // dj1 gets 17 significant digits, more than a double can hold exactly.
    t.exec("INSERT INTO mc (ID, bm, dj0, dj1) VALUES (40, 'g40', 2.5, :p)", {{":p", "1234567890123.4567"}});
    if (t.engine() == ledgero::Engine::SQLite) {
        // A double always fits: the file holds what SQLite holds.
        const QString path = exportDatabase(t.db(), "00", templatePath(), exports(), "202403050907");
        EXPECT_EQ(File(path).scalar("SELECT dj1 FROM mc").toDouble(),
                  t.scalar("SELECT dj1 FROM mc").toDouble());
        return;
    }
    // On other engines the export is refused, naming the table, the row with its id, the column
    // and the value, and it leaves neither a file nor a journal.
    try {
        exportDatabase(t.db(), "00", templatePath(), exports(), "202403050907");
        ADD_FAILURE() << "exported";
    } catch (const ExchangeError& e) {
        for (const QString& part : {u("表mc"), u("第1行(ID=40)"), u("列dj1"), u("1234567890123.4567")})
            EXPECT_TRUE(e.message().contains(part)) << e.message().toStdString();
    }
    EXPECT_EQ(QDir(exports()).entryList(QDir::Files | QDir::Hidden).join(", ").toStdString(), "");
}
