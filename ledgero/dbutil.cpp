#include "ledgero/dbutil.h"

#include "ledgero/dialect.h"

#include <QSqlDriver>
#include <QSqlError>
#include <cmath>

namespace ledgero {

namespace {
// SQLITE_BUSY or one of its extended codes, as the driver reports the code.
bool sqliteBusy(const QSqlError& e) {
    bool number = false;
    const int code = e.nativeErrorCode().toInt(&number);
    return number && (code & 0xff) == 5;
}
} // namespace

Engine engineOf(const QSqlDatabase& db) {
    return db.driverName().startsWith("QPSQL") ? Engine::PostgreSQL : Engine::SQLite;
}

DbError::DbError(const QString& message) : std::runtime_error(message.toStdString()), message_(message) {}

void ensureOpen(QSqlDatabase& db) {
    if (db.isOpen())
        return;
    if (!db.open())
        throw std::runtime_error(db.lastError().text().toStdString());
    // A connection the server dropped went with its hold on the books: the one opened in its place takes
    // it again, or a restore could run under this program.
    if (!holdBooksShared(db)) {
        db.close();
        throw DbError(QString::fromUtf8(kRestoreRunningText));
    }
}

QSqlDatabase addSqlite(const QString& connectionName, const QString& path, bool readOnly) {
    QSqlDatabase db = QSqlDatabase::addDatabase("QSQLITE", connectionName);
    db.setDatabaseName(path);
    QString options = QString("QSQLITE_BUSY_TIMEOUT=%1").arg(kSqliteBusyTimeoutMs);
    if (readOnly)
        options += ";QSQLITE_OPEN_READONLY";
    db.setConnectOptions(options);
    return db;
}

bool openSqlite(QSqlDatabase& db, SqliteJournal journal) {
    if (!db.isOpen() && !db.open())
        return false;
    if (db.connectOptions().contains("QSQLITE_OPEN_READONLY"))
        return true;
    QSqlQuery q(db);
    const QString mode = journal == SqliteJournal::Wal ? "wal" : "delete";
    // The pragma answers with the mode in force; an in-memory database stays "memory".
    if (!q.exec("PRAGMA journal_mode=" + mode) || !q.next()) {
        db.close();
        return false;
    }
    const QString inForce = q.value(0).toString().toLower();
    q.finish();
    if (inForce != mode && inForce != "memory") {
        db.close();
        return false;
    }
    return true;
}

QSqlDatabase connectSqlite(const QString& connectionName, const QString& path, SqliteJournal journal,
                           bool readOnly) {
    QSqlDatabase db = addSqlite(connectionName, path, readOnly);
    if (!openSqlite(db, journal))
        throw std::runtime_error(path.toStdString() + ": " + db.lastError().text().toStdString());
    return db;
}

QSqlDatabase addPostgres(const QString& connectionName, const PgLogin& login) {
    QSqlDatabase db = QSqlDatabase::addDatabase("QPSQL", connectionName);
    if (!login.host.isEmpty())
        db.setHostName(login.host);
    if (login.port > 0)
        db.setPort(login.port);
    db.setDatabaseName(login.database);
    db.setUserName(login.user);
    db.setPassword(login.password);
    db.setConnectOptions("options='-c standard_conforming_strings=on'");
    return db;
}

void beginWrite(QSqlDatabase& db) {
    ensureOpen(db);
    if (engineOf(db) == Engine::SQLite) {
        QSqlQuery q(db);
        if (!q.exec("BEGIN IMMEDIATE")) {
            // Another workstation kept the write lock past the busy timeout: nothing was written,
            // and the clerk can simply save again.
            if (sqliteBusy(q.lastError()))
                throw DbError(QString::fromUtf8(kDatabaseBusyText));
            throw DbError("BEGIN: " + errorText(q));
        }
        return;
    }
    if (!db.transaction())
        throw DbError("BEGIN: " + db.lastError().text());
}

QString errorText(const QSqlQuery& q) {
    const QSqlError e = q.lastError();
    QString t = e.databaseText().trimmed();
    if (t.isEmpty())
        t = e.text().trimmed();
    return t;
}

void prepare(QSqlQuery& q, const Sql& sql, const QString& errorPrefix) {
    if (!q.prepare(sql.text))
        throw DbError(errorPrefix + errorText(q));
    for (const auto& [name, value] : sql.binds)
        q.bindValue(name, value);
}

void exec(QSqlQuery& q, const QString& errorPrefix) {
    if (!q.exec())
        throw DbError(errorPrefix + errorText(q));
}

QSqlQuery run(QSqlDatabase& db, const Sql& sql, const QString& errorPrefix) {
    ensureOpen(db);
    QSqlQuery q(db);
    q.setForwardOnly(true);
    // Statements without values run directly: PostgreSQL cannot prepare DDL.
    if (sql.binds.empty()) {
        if (!q.exec(sql.text))
            throw DbError(errorPrefix + errorText(q));
        return q;
    }
    prepare(q, sql, errorPrefix);
    exec(q, errorPrefix);
    return q;
}

PreparedStatements::PreparedStatements(QSqlDatabase db) : db_(std::move(db)) {}

QSqlQuery& PreparedStatements::run(const Sql& sql, const QString& errorPrefix) {
    auto found = queries_.find(sql.text);
    if (found == queries_.end()) {
        ensureOpen(db_);
        auto q = std::make_unique<QSqlQuery>(db_);
        q->setForwardOnly(true);
        if (!q->prepare(sql.text))
            throw DbError(errorPrefix + errorText(*q));
        found = queries_.emplace(sql.text, std::move(q)).first;
    }
    QSqlQuery& q = *found->second;
    for (const auto& [name, value] : sql.binds)
        q.bindValue(name, value);
    exec(q, errorPrefix);
    return q;
}

void PreparedStatements::finish() {
    for (auto& [text, q] : queries_)
        q->finish();
}

double decimal4(double value) {
    const double rounded =
        static_cast<double>(std::round(static_cast<long double>(value) * 10000.0L) / 10000.0L);
    return rounded == 0 ? 0.0 : rounded; // no negative zero
}

WriteTransaction::WriteTransaction(QSqlDatabase& db) : db_(db) {
    beginWrite(db_);
    active_ = true;
}

WriteTransaction::~WriteTransaction() {
    if (active_)
        rollback();
}

void WriteTransaction::commit() {
    if (!db_.commit()) {
        const QString text = db_.lastError().text();
        rollback();
        throw DbError(text);
    }
    active_ = false;
}

void WriteTransaction::rollback() {
    active_ = false;
    db_.rollback();
}

bool closeIfLost(QSqlDatabase& db) {
    if (engineOf(db) != Engine::PostgreSQL)
        return false;
    // The driver closes a connection itself when it finds the server gone.
    if (!db.isOpen())
        return true;
    {
        QSqlQuery q(db);
        if (q.exec("SELECT 1"))
            return false;
    }
    db.close();
    return true;
}

QDateTime parseDateText(const QString& input) {
    const QString t = input.trimmed();
    if (t.isEmpty())
        return {};
    // The form dates are stored in comes first: ledgers and lists read it for every row. No text in
    // that form matches any other format, so the order decides nothing else.
    static const char* const formats[] = {"yyyy-MM-dd HH:mm:ss",
                                          "yyyyMMdd",
                                          "yyyyMMddHHmm",
                                          "yyyyMMddHHmmss",
                                          "yyyy-MM-dd",
                                          "yyyy-M-d",
                                          "yyyy-MM-dd HH:mm",
                                          "yyyy-MM-ddTHH:mm:ss",
                                          "yyyy-MM-dd HH:mm:ss.zzz",
                                          "yyyy/MM/dd",
                                          "yyyy/M/d"};
    for (const char* f : formats) {
        QDateTime dt = QDateTime::fromString(t, QString::fromLatin1(f));
        if (dt.isValid())
            return dt;
        // Dates without a time part: QDateTime needs the date alone when the day has no midnight.
        QDate d = QDate::fromString(t, QString::fromLatin1(f));
        if (d.isValid())
            return QDateTime(d, QTime(0, 0));
    }
    return {};
}

QVariant dateValue(const QDateTime& dt) {
    if (!dt.isValid())
        return QVariant(QMetaType(QMetaType::QString));
    return dt.toString("yyyy-MM-dd HH:mm:ss");
}

QVariant dateValue(const QString& text) {
    return dateValue(parseDateText(text));
}

QDateTime readDate(const QVariant& v) {
    if (v.isNull())
        return {};
    if (v.metaType().id() == QMetaType::QDateTime)
        return v.toDateTime();
    if (v.metaType().id() == QMetaType::QDate)
        return QDateTime(v.toDate(), QTime(0, 0));
    return parseDateText(v.toString());
}

QString openRecordCondition(const QSqlDatabase& db, const QString& column) {
    if (engineOf(db) == Engine::PostgreSQL)
        return QString("(%1 IS NULL OR %1 = TIMESTAMP '1900-01-01')").arg(column);
    return QString("(COALESCE(%1,'') = '' OR %1 LIKE '1900-01-01%')").arg(column);
}

QString numberTextSql(const QSqlDatabase& db, const QString& expr) {
    // PostgreSQL turns a double into numeric through 15 significant digits and prints it without
    // trailing zeros; SQLite's %g does the same.
    const QString text = engineOf(db) == Engine::PostgreSQL ? QString("CAST(CAST(%1 AS numeric) AS text)")
                                                            : QString("printf('%.15g', %1)");
    return QString("CASE WHEN %1 IS NULL THEN '' ELSE %2 END").arg(expr, text.arg(expr));
}

QString escapeLike(const QString& text) {
    QString out;
    out.reserve(text.size() + 4);
    for (QChar c : text) {
        if (c == '!' || c == '%' || c == '_')
            out += '!';
        out += c;
    }
    return out;
}

QString roundedSql(Engine engine, const QString& expression, int digits) {
    // Fifteen significant digits drop a sum's binary residue. Where they stop short of the decimals
    // (cents from 10^13 on) the value is rounded on every digit it holds, as the grids show it:
    // PostgreSQL's text of a double is the shortest that reads back as it, and SQLite's ROUND keeps
    // only sixteen digits, so there the whole part is set aside first.
    const QString x = "(" + expression + ")";
    const QString fits = QString("abs(%1) < 1e%2").arg(x, QString::number(15 - digits));
    if (engine == Engine::PostgreSQL)
        return QString("round(CASE WHEN %1 THEN %2::numeric ELSE %2::text::numeric END, %3)")
            .arg(fits, x, QString::number(digits));
    return QString("CASE WHEN %1 THEN ROUND(%2, %3) "
                   "ELSE CAST(%2 AS INTEGER) + ROUND(%2 - CAST(%2 AS INTEGER), %3) END")
        .arg(fits, x, QString::number(digits));
}

QString caseFreeLike(Engine engine, const QString& column, const QString& placeholder) {
    if (engine == Engine::PostgreSQL)
        return "lower(" + column + "::text) LIKE lower(" + placeholder + ")" + kLikeEscape;
    return column + " LIKE " + placeholder + kLikeEscape;
}

} // namespace ledgero
