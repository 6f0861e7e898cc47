#include "vorn/admin/data_exchange.h"

#include "ledgero/dbutil.h"
#include "ledgero/dialect.h"
#include "ledgero/schema.h"
#include "ledgero/scratch.h"
#include "vorn/shell/rights.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSqlError>
#include <QSqlQuery>
#include <QUuid>
#include <algorithm>
#include <cmath>
#include <vector>

namespace vorn::admin {
namespace {

using ledgero::schema::Column;
using ledgero::schema::Kind;
using ledgero::schema::Table;

// Who may log in, and what they may use, is decided on this server and never taken from a file.
bool keptOnServer(const QString& table) {
    return table.compare("PASS", Qt::CaseInsensitive) == 0 ||
           table.compare("czyqx", Qt::CaseInsensitive) == 0;
}

// Filled from a file only while the server table holds no row.
bool filledOnlyWhileEmpty(const QString& table) {
    return table.compare("lbmc", Qt::CaseInsensitive) == 0;
}

// Code tables the schema ships with rows: a file's code joins them only where the code is new,
// so an import into a new database does not list 是/否 twice.
bool mergedByCode(const QString& table) {
    return table.compare("dmsf", Qt::CaseInsensitive) == 0 || table.compare("dmyw", Qt::CaseInsensitive) == 0;
}

// The code counters: the higher of the two counters wins, so no imported code is handed out again.
bool isCounterTable(const QString& table) {
    return table.compare("maxbh", Qt::CaseInsensitive) == 0;
}

QStringList columnNames(const Table& t) {
    QStringList names;
    for (const Column& c : t.columns)
        names << c.name;
    return names;
}

// A value read from either side as the column's kind takes it; NULL stays NULL, but for an identity.
QVariant carried(const Column& c, const QVariant& v) {
    const QString text = v.toString();
    const auto refuse = [&](const char* what) {
        return ExchangeError(QString::fromUtf8(what).arg(c.name, text));
    };
    if (v.isNull()) {
        // A row without its identity would get a new one and lose the rows that point at it.
        if (c.kind == Kind::Identity)
            throw ExchangeError(QString::fromUtf8("列%1的值为空，而编号不能为空").arg(c.name));
        return QVariant();
    }
    switch (c.kind) {
    case Kind::Text:
        return c.trimmed ? text.trimmed() : text;
    case Kind::Float:
    case Kind::Decimal: {
        bool ok = false;
        const double d = v.toDouble(&ok);
        if (!ok || !std::isfinite(d))
            throw refuse("列%1的值“%2”不是数字");
        return c.kind == Kind::Decimal ? ledgero::decimal4(d) : d;
    }
    case Kind::Integer:
    case Kind::Identity: {
        bool ok = false;
        qlonglong n = text.trimmed().toLongLong(&ok);
        if (!ok) {
            const double d = text.trimmed().toDouble(&ok);
            if (!ok || d != std::trunc(d) || std::abs(d) > 9e15)
                throw refuse("列%1的值“%2”不是整数");
            n = static_cast<qlonglong>(d);
        }
        return n;
    }
    case Kind::DateTime: {
        const QDateTime dt = v.metaType().id() == QMetaType::QDateTime
                                 ? v.toDateTime()
                                 : ledgero::parseDateText(text.trimmed());
        if (!dt.isValid())
            throw refuse("列%1的值“%2”不是日期");
        return ledgero::dateValue(dt);
    }
    }
    return v;
}

// An SQLite exchange file on a connection of its own, closed and removed when done.
class ExchangeFile {
public:
    ExchangeFile(const QString& path, bool readOnly)
        : name_("vorn_exchange_" + QUuid::createUuid().toString(QUuid::WithoutBraces)) {
        QString error;
        {
            QSqlDatabase db = ledgero::addSqlite(name_, path, readOnly);
            if (!ledgero::openSqlite(db, ledgero::SqliteJournal::Rollback))
                error = db.lastError().text();
        }
        if (!error.isEmpty()) {
            QSqlDatabase::removeDatabase(name_);
            throw ExchangeError(path + ": " + error);
        }
    }
    ~ExchangeFile() {
        QSqlDatabase::database(name_, false).close();
        QSqlDatabase::removeDatabase(name_);
    }
    ExchangeFile(const ExchangeFile&) = delete;
    ExchangeFile& operator=(const ExchangeFile&) = delete;

    QSqlDatabase db() const { return QSqlDatabase::database(name_, false); }

private:
    QString name_;
};

// One consistent state of the server for the whole export, so references between tables hold.
class ReadSnapshot {
public:
    explicit ReadSnapshot(QSqlDatabase& db) : db_(db) {
        ledgero::ensureOpen(db_);
        if (!db_.transaction())
            throw ExchangeError("BEGIN: " + db_.lastError().text());
        try {
            if (ledgero::engineOf(db_) == ledgero::Engine::PostgreSQL)
                ledgero::run(db_, "SET TRANSACTION ISOLATION LEVEL REPEATABLE READ, READ ONLY");
        } catch (...) {
            db_.rollback();
            throw;
        }
    }
    ~ReadSnapshot() { db_.rollback(); }
    ReadSnapshot(const ReadSnapshot&) = delete;
    ReadSnapshot& operator=(const ReadSnapshot&) = delete;

private:
    QSqlDatabase db_;
};

QSqlQuery readRows(QSqlDatabase& db, const Table& t) {
    return ledgero::run(db, ledgero::Sql("SELECT " + columnNames(t).join(", ") + " FROM " + t.name, {}));
}

// Appends rows with a few multi-row INSERTs instead of one statement per row.
class BatchInsert {
public:
    // Prepared at once, so a table or column the target lacks is an error even without rows.
    BatchInsert(QSqlDatabase db, const Table& t)
        : db_(std::move(db)), table_(t.name), columns_(columnNames(t)),
          perStatement_(std::clamp(900 / std::max<int>(1, columns_.size()), 1, 100)), full_(db_) {
        for (int i = 0; i < static_cast<int>(t.columns.size()); ++i)
            if (t.columns[i].kind == Kind::Identity)
                identity_ = i;
        if (!full_.prepare(statement(perStatement_)))
            throw ExchangeError(ledgero::errorText(full_));
    }

    void add(QVariantList row) {
        pending_.push_back(std::move(row));
        if (static_cast<int>(pending_.size()) == perStatement_)
            flush();
    }
    void finish() {
        if (!pending_.empty())
            flush();
    }

private:
    QString statement(int rows) const {
        const QString one = "(" + QStringList(columns_.size(), "?").join(", ") + ")";
        return "INSERT INTO " + table_ + " (" + columns_.join(", ") + ") VALUES " +
               QStringList(rows, one).join(", ");
    }
    // Rows carry their identities: one the target already holds is refused in words the clerk can
    // act on, the same on both engines, before anything of the batch is written.
    void refuseTakenIdentities() {
        QStringList marks;
        for (std::size_t i = 0; i < pending_.size(); ++i)
            marks << "?";
        const QString column = columns_[identity_];
        QSqlQuery q(db_);
        if (!q.prepare("SELECT " + column + " FROM " + table_ + " WHERE " + column + " IN (" +
                       marks.join(", ") + ") LIMIT 1"))
            throw ExchangeError(ledgero::errorText(q));
        for (int i = 0; i < static_cast<int>(pending_.size()); ++i)
            q.bindValue(i, pending_[i][identity_]);
        if (!q.exec())
            throw ExchangeError(ledgero::errorText(q));
        if (q.next())
            throw ExchangeError(
                QString::fromUtf8(
                    "本数据库已有编号%1=%2的行。导入只用来填充空的数据库：请先清空原数据库，再导入。")
                    .arg(column, q.value(0).toString()));
    }
    void flush() {
        if (identity_ >= 0)
            refuseTakenIdentities();
        const int rows = static_cast<int>(pending_.size());
        QSqlQuery* q = &full_;
        QSqlQuery partial(db_);
        if (rows != perStatement_) {
            if (!partial.prepare(statement(rows)))
                throw ExchangeError(ledgero::errorText(partial));
            q = &partial;
        }
        int i = 0;
        for (const QVariantList& row : pending_)
            for (const QVariant& v : row)
                q->bindValue(i++, v);
        if (!q->exec())
            throw ExchangeError(ledgero::errorText(*q));
        pending_.clear();
    }

    QSqlDatabase db_;
    QString table_;
    QStringList columns_;
    int perStatement_;
    int identity_ = -1;
    QSqlQuery full_;
    std::vector<QVariantList> pending_;
};

// Runs `work` on table `t`; its errors name the table.
template <class Work> void onTable(const Table& t, Work work) {
    try {
        work();
    } catch (const ExchangeError& e) {
        throw ExchangeError(QString::fromUtf8("表%1: %2").arg(t.name, e.message()));
    } catch (const ledgero::DbError& e) {
        throw ExchangeError(QString::fromUtf8("表%1: %2").arg(t.name, e.message()));
    }
}

// Copies every row of `t` as read from `from` into the table of the same name on `to`.
void copyTable(QSqlDatabase& from, QSqlDatabase& to, const Table& t) {
    QSqlQuery rows = readRows(from, t);
    BatchInsert out(to, t);
    while (rows.next()) {
        QVariantList values;
        for (int i = 0; i < static_cast<int>(t.columns.size()); ++i)
            values << carried(t.columns[i], rows.value(i));
        out.add(std::move(values));
    }
    out.finish();
}

// Small seeded tables: one statement per file row is fine, they hold a handful of rows.
void mergeSeededTable(QSqlDatabase& from, QSqlDatabase& to, const Table& t) {
    const bool counter = isCounterTable(t.name);
    const QString key = counter ? "biao = :k1 AND lie = :k2" : "bm = :k1";
    QSqlQuery rows = readRows(from, t);
    const QStringList names = columnNames(t);
    while (rows.next()) {
        QVariantMap byName;
        for (int i = 0; i < static_cast<int>(t.columns.size()); ++i)
            byName.insert(names[i].toLower(), carried(t.columns[i], rows.value(i)));
        const QVariant k1 = counter ? byName.value("biao") : byName.value("bm");
        const QVariant k2 = byName.value("lie");
        ledgero::Sql exists("SELECT 1 FROM " + t.name + " WHERE " + key, {{":k1", k1}});
        if (counter)
            exists.binds.push_back({":k2", k2});
        if (ledgero::run(to, exists).next()) {
            if (counter)
                ledgero::run(to, ledgero::Sql("UPDATE maxbh SET maxbm = :m WHERE " + key + " AND maxbm < :m2",
                                              {{":m", byName.value("maxbm")},
                                               {":k1", k1},
                                               {":k2", k2},
                                               {":m2", byName.value("maxbm")}}));
            continue;
        }
        BatchInsert out(to, t);
        QVariantList values;
        for (const QString& n : names)
            values << byName.value(n.toLower());
        out.add(std::move(values));
        out.finish();
    }
}

ExportProbe& exportProbe() {
    static ExportProbe probe;
    return probe;
}

// A file of SQLite with everything its connection may leave beside it.
void removeDatabaseFiles(const QString& path) {
    for (const char* suffix : {"", "-journal", "-wal", "-shm"})
        QFile::remove(path + suffix);
}

// The template copied under a name of this export alone, which the import's file list (*.db) does
// not show.
QString copyUnderPassingName(const QString& templatePath, const QString& folder, const QString& stamp) {
    const QString path =
        QDir(folder).filePath(stamp + "." + QUuid::createUuid().toString(QUuid::Id128).left(12) + ".part");
    QFile source(templatePath);
    if (!source.copy(path))
        throw ExchangeError(QString::fromUtf8("无法写入%1: %2").arg(path, source.errorString()));
    QFile::setPermissions(path, QFile::permissions(path) | QFileDevice::WriteOwner);
    return path;
}

// What a killed export leaves beside the exports: its passing copy and the files SQLite keeps beside it.
const QRegularExpression& leftoverName() {
    static const QRegularExpression re("^[0-9]{12}\\.[0-9a-f]{12}\\.part(-journal|-wal|-shm)?$");
    return re;
}

// True while another export (another workstation, say) holds its passing copy open for writing.
bool beingWritten(const QString& part) {
    const QString name = "vorn_leftover_" + QUuid::createUuid().toString(QUuid::WithoutBraces);
    bool busy = false;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase("QSQLITE", name);
        db.setDatabaseName(part);
        db.setConnectOptions("QSQLITE_BUSY_TIMEOUT=0");
        if (db.open()) {
            QSqlQuery q(db);
            if (q.exec("BEGIN EXCLUSIVE"))
                q.exec("ROLLBACK");
            else
                busy = q.lastError().nativeErrorCode() == "5" || q.lastError().nativeErrorCode() == "6";
        }
        db.close();
    }
    QSqlDatabase::removeDatabase(name);
    return busy;
}

// Removes what killed exports left in `folder`, and nothing else: only names of the export's own
// passing files, and never one that an export still writes.
void removeLeftovers(const QString& folder) {
    const QDir dir(folder);
    const QStringList names = dir.entryList({"*.part*"}, QDir::Files | QDir::Hidden | QDir::System);
    for (const QString& name : names) {
        if (!leftoverName().match(name).hasMatch())
            continue;
        const QString path = dir.filePath(name);
        if (name.endsWith(".part")) {
            if (!beingWritten(path))
                removeDatabaseFiles(path);
        } else if (!QFileInfo::exists(path.left(path.lastIndexOf(".part") + 5))) {
            QFile::remove(path); // a journal whose database is gone belongs to no export
        }
    }
}

// Gives the complete file the first free name of the export's minute; a name is never reused.
QString renameToFreeName(const QString& part, const QString& folder, const QString& stamp) {
    const QDir dir(folder);
    for (int n = 1; n < 1000; ++n) {
        const QString path = dir.filePath(stamp + (n == 1 ? QString() : QString("_%1").arg(n)) + ".db");
        if (QFileInfo::exists(path))
            continue;
        QFile file(part);
        if (file.rename(path))
            return path;
        // Another workstation may have taken the name in the meantime; anything else is an error.
        if (!QFileInfo::exists(path))
            throw ExchangeError(QString::fromUtf8("无法写入%1: %2").arg(path, file.errorString()));
    }
    throw ExchangeError(QString::fromUtf8("无法在%1中找到未用的文件名").arg(folder));
}

bool hasRows(QSqlDatabase& db, const QString& table) {
    return ledgero::run(db, ledgero::Sql("SELECT 1 FROM " + table + " LIMIT 1", {})).next();
}

// Moves each identity sequence past the highest value now stored, never back.
void resetSequences(QSqlDatabase& db) {
    for (const Table& t : ledgero::schema::businessTables())
        for (const Column& c : t.columns)
            if (c.kind == Kind::Identity)
                ledgero::run(db, ledgero::Sql("SELECT setval(pg_get_serial_sequence(:t1, :c1), GREATEST("
                                              "(SELECT COALESCE(max(" +
                                                  c.name + "), 0) FROM " + t.name +
                                                  ") + 1, nextval(pg_get_serial_sequence(:t2, :c2))), false)",
                                              {{":t1", t.name},
                                               {":c1", c.name.toLower()},
                                               {":t2", t.name},
                                               {":c2", c.name.toLower()}}));
}

} // namespace

void setExportProbe(ExportProbe probe) {
    exportProbe() = std::move(probe);
}

QString exportDatabase(QSqlDatabase& server, const QString& actingOperator, const QString& templatePath,
                       const QString& folder, const QString& stamp) {
    requireAdministrator(actingOperator);
    if (!QFileInfo(templatePath).isFile())
        throw ExchangeError(QString::fromUtf8("找不到导出模板%1").arg(templatePath));
    if (folder.isEmpty() || !QFileInfo(folder).isDir())
        throw ExchangeError(QString::fromUtf8("找不到文件夹%1").arg(folder));
    // Whatever stops the export (an error, a full disk, the program killed), no file under an export's
    // name is ever incomplete: the name is given only once the file is. A killed export's passing
    // files stay behind, so each export clears those it finds.
    removeLeftovers(folder);
    const QString part = copyUnderPassingName(templatePath, folder, stamp);
    try {
        {
            ExchangeFile file(part, false);
            QSqlDatabase out = file.db();
            ReadSnapshot snapshot(server);
            ledgero::WriteTransaction t(out);
            for (const Table& table : ledgero::scratch::exportTables()) {
                onTable(table, [&] { copyTable(server, out, table); });
                if (exportProbe())
                    exportProbe()(table.name);
            }
            t.commit();
        }
        return renameToFreeName(part, folder, stamp);
    } catch (const std::exception& e) {
        removeDatabaseFiles(part);
        if (const auto* x = dynamic_cast<const ExchangeError*>(&e))
            throw *x;
        throw ExchangeError(QString::fromUtf8(e.what()));
    }
}

void importDatabase(QSqlDatabase& server, const QString& actingOperator, const QString& sourcePath) {
    requireAdministrator(actingOperator);
    if (sourcePath.isEmpty() || !QFileInfo(sourcePath).isFile())
        throw ExchangeError(QString::fromUtf8("找不到导入文件%1").arg(sourcePath));
    try {
        ExchangeFile file(sourcePath, true);
        QSqlDatabase in = file.db();
        ledgero::WriteTransaction t(server);
        // The import adds batches and ledger rows: it waits for the saves that move stock, as they do.
        ledgero::takeStockLock(server);
        for (const Table& table : ledgero::schema::businessTables()) {
            if (keptOnServer(table.name))
                continue;
            if (filledOnlyWhileEmpty(table.name) && hasRows(server, table.name))
                continue;
            onTable(table, [&] {
                if (mergedByCode(table.name) || isCounterTable(table.name))
                    mergeSeededTable(in, server, table);
                else
                    copyTable(in, server, table);
            });
        }
        if (ledgero::engineOf(server) == ledgero::Engine::PostgreSQL)
            resetSequences(server);
        t.commit();
    } catch (const ExchangeError&) {
        throw;
    } catch (const ledgero::DbError& e) {
        throw ExchangeError(e.message());
    } catch (const std::exception& e) {
        throw ExchangeError(QString::fromUtf8(e.what()));
    }
}

} // namespace vorn::admin
