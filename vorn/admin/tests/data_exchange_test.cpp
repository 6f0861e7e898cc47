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

using namespace vorn::admin;
using ledgero::schema::Column;
using ledgero::schema::Kind;
using ledgero::schema::Table;
using vorntest::TestDb;

namespace {

// An SQLite file of this test: a fresh export template, or an exchange file to read or fill.
class File {
public:
    explicit File(const QString& path, bool makeTemplate = false) : name_(QUuid::createUuid().toString()) {
        db_ = ledgero::connectSqlite(name_, path, ledgero::SqliteJournal::Rollback);
        if (makeTemplate)
            ledgero::scratch::createExportTemplate(db_);
    }
    ~File() {
        db_.close();
        db_ = QSqlDatabase();
        QSqlDatabase::removeDatabase(name_);
    }
    QSqlDatabase& db() { return db_; }
    void exec(const QString& sql, const ledgero::Binds& binds = {}) {
        ledgero::run(db_, ledgero::Sql(sql, binds));
    }
    QVariant scalar(const QString& sql) {
        QSqlQuery q = ledgero::run(db_, ledgero::Sql(sql, {}));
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
    QSqlQuery q = ledgero::run(db, ledgero::Sql("SELECT " + names.join(", ") + " FROM " + t.name, {}));
    QStringList rows;
    while (q.next()) {
        QStringList fields;
        for (int i = 0; i < static_cast<int>(t.columns.size()); ++i) {
            const QVariant v = q.value(i);
            if (v.isNull()) {
                fields << "<NULL>";
                continue;
            }
            switch (t.columns[i].kind) {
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
                QVariant v;
                if (c.kind == Kind::Identity) {
                    v = 40 + row;
                } else if (row == 0) {
                    switch (c.kind) {
                    case Kind::Text:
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

class Exchange : public ::testing::TestWithParam<std::string> {
protected:
    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        File(templatePath(), true);
        QDir().mkpath(exports());
    }
    QString templatePath() const { return dir.filePath("vorn_dmk.db"); }
    QString exports() const { return dir.filePath("exports"); }
    QStringList exportedFiles() const { return QDir(exports()).entryList(QDir::Files, QDir::Name); }

    QTemporaryDir dir;
};
VORN_ENGINE_SUITE(Exchange);

TEST_P(Exchange, ExportHoldsEveryRowOfEveryTableButPasswordDigests) {
    TestDb t(GetParam());
    fillEveryTable(t);
    const QString path = exportDatabase(t.db(), "00", templatePath(), exports(), "202403050907");
    EXPECT_EQ(path, exports() + "/202403050907.db");
    File file(path);
    for (const Table& exported : ledgero::scratch::exportTables()) {
        SCOPED_TRACE(exported.name.toStdString());
        const QStringList rows = rowsOf(file.db(), exported);
        EXPECT_EQ(rows, rowsOf(t.db(), exported));
        EXPECT_GE(rows.size(), 2);
    }
    EXPECT_EQ(file.scalar("SELECT count(*) FROM chukudanwei WHERE mc IS NULL AND id = 41").toInt(), 1);
    EXPECT_EQ(file.scalar("SELECT mc FROM chukudanwei WHERE id = 40").toString(), u("O'Brien的"));
    const QSqlRecord pass = file.db().record("PASS");
    EXPECT_EQ(pass.indexOf("PASSWORD1"), -1);
    EXPECT_NE(pass.indexOf("CZY"), -1);
}

TEST_P(Exchange, ExportsOfOneMinuteNeverOverwriteAndAFailedOneLeavesNoFile) {
    TestDb t(GetParam());
    const QString first = exportDatabase(t.db(), "00", templatePath(), exports(), "202403050907");
    t.exec("INSERT INTO chukudanwei (mc, bm) VALUES ('later', '01')");
    const QByteArray firstBytes = [&] {
        QFile f(first);
        f.open(QIODevice::ReadOnly);
        return f.readAll();
    }();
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
    const auto everything = [&] {
        return QDir(exports()).entryList(QDir::Files | QDir::Hidden | QDir::System, QDir::Name);
    };
    struct ProbeOff {
        ~ProbeOff() { setExportProbe({}); }
    } probeOff;

    // What the import's file list would offer while the export is still writing: nothing.
    int looks = 0;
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
    setExportProbe([&](const QString& table) {
        if (table != "kucun" || !second.isEmpty())
            return;
        second = "started";
        second = exportDatabase(other.db(), "00", templatePath(), exports(), "202403050908");
    });
    EXPECT_EQ(exportDatabase(t.db(), "00", templatePath(), exports(), "202403050907"),
              QDir(exports()).filePath("202403050907.db"));
    EXPECT_EQ(second, QDir(exports()).filePath("202403050908.db"));
    EXPECT_EQ(QDir(exports()).entryList(QDir::Files | QDir::Hidden, QDir::Name),
              (QStringList{"202403050907.db", "202403050908.db"}));
}

TEST_P(Exchange, ExportAndImportAreTheAdministratorsWork) {
    TestDb t(GetParam());
    t.exec("INSERT INTO chukudanwei (id, mc) VALUES (1, 'a')");
    const QString source = exportDatabase(t.db(), "00", templatePath(), exports(), "202403050907");
    t.exec("DELETE FROM chukudanwei");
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
    const int shippedYesNo = t.scalar("SELECT count(*) FROM dmsf").toInt();
    ASSERT_GT(shippedYesNo, 0);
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
        t.exec("INSERT INTO ckmc (id, mc) VALUES (7, 'server')");
        const QString source = dir.filePath(QString("spoilt%1.db").arg(&c - cases));
        {
            File file(source, true);
            file.exec("INSERT INTO chukudanwei (id, mc) VALUES (1, 'a'), (2, 'b')");
            file.exec("INSERT INTO kucun (ID, BM, SHULIANG) VALUES (3, 'g', 5)");
            file.exec(c.spoil);
        }
        const int dmsf = t.scalar("SELECT count(*) FROM dmsf").toInt();
        try {
            importDatabase(t.db(), "00", source);
            ADD_FAILURE() << "imported";
        } catch (const ExchangeError& e) {
            for (const QString& part : c.namedInTheRefusal)
                EXPECT_TRUE(e.message().contains(part)) << e.message().toStdString();
        }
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
    from.exec("DELETE FROM kucun WHERE BM IN ('g1', 'g2')"); // the remaining batches keep their ids
    from.exec("INSERT INTO chuku (名称码, 数量, kucunid) VALUES ('g4', 2, 4), ('g3', 1, 3)");
    from.exec("INSERT INTO lbmc (bm, mc) VALUES ('1', 'one')");
    const QString path = exportDatabase(from.db(), "00", templatePath(), exports(), "202403050907");

    TestDb to(GetParam());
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
    EXPECT_EQ(to.scalar("INSERT INTO kucun (BM) VALUES ('g131') RETURNING ID").toInt(), 131);
}
