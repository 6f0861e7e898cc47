#pragma once
// Shared database helpers: the engine in use, bound SQL fragments, date and value binding,
// LIKE escaping and the open-record test. Every statement of the system goes through these.
#include <QDateTime>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QString>
#include <QVariant>
#include <map>
#include <memory>
#include <stdexcept>
#include <utility>
#include <vector>

namespace ledgero {

enum class Engine { SQLite, PostgreSQL };

Engine engineOf(const QSqlDatabase& db);

// A database refusal re-raised with the text of the operation that failed in front of it.
class DbError : public std::runtime_error {
public:
    explicit DbError(const QString& message);
    QString message() const { return message_; }

private:
    QString message_;
};

using Binds = std::vector<std::pair<QString, QVariant>>;

// An SQL fragment together with the values of its named placeholders (":name", ASCII only).
struct Sql {
    Sql() = default;
    Sql(const char* constantText) : text(QString::fromUtf8(constantText)) {}
    Sql(QString sqlText, Binds values) : text(std::move(sqlText)), binds(std::move(values)) {}

    bool isEmpty() const { return text.trimmed().isEmpty(); }

    QString text;
    Binds binds;
};
using Where = Sql;

// Opens the connection when it is closed; throws std::runtime_error with the driver's text on failure.
void ensureOpen(QSqlDatabase& db);

// SQLite connections -------------------------------------------------------------------------------

// How long an SQLite connection waits for another connection's lock before it reports "database is locked".
inline constexpr int kSqliteBusyTimeoutMs = 10000;

// The business database runs in WAL mode, so readers never block the writer. Files that are replaced or
// copied as whole files (scratch database, its clean copy, templates, exports) keep the rollback journal,
// which leaves nothing beside the file once it is closed.
enum class SqliteJournal { Wal, Rollback };

// Adds a named SQLite connection on `path` that waits for locks instead of failing at once; opens nothing.
// Every SQLite connection of the system is made here or by connectSqlite.
QSqlDatabase addSqlite(const QString& connectionName, const QString& path, bool readOnly = false);

// Opens a connection made by addSqlite and sets its journal mode (a read-only connection keeps the file's).
// False, with the reason in db.lastError(), when the file cannot be opened or the mode cannot be set.
bool openSqlite(QSqlDatabase& db, SqliteJournal journal);

// addSqlite and openSqlite in one step; throws std::runtime_error with the driver's text on failure.
QSqlDatabase connectSqlite(const QString& connectionName, const QString& path, SqliteJournal journal,
                           bool readOnly = false);

// PostgreSQL connections ---------------------------------------------------------------------------

struct PgLogin {
    QString host; // empty: the driver's default (local socket)
    int port = 0; // 0: the driver's default
    QString database, user, password;
};

// Adds a named PostgreSQL connection; opens nothing. The session always runs with
// standard_conforming_strings on, whatever the server's default: the driver formats bound values into
// the statement text, and a backslash in a value must stay an ordinary character.
QSqlDatabase addPostgres(const QString& connectionName, const PgLogin& login);

// What a write refused because another connection held the lock too long says to the clerk.
inline constexpr const char* kDatabaseBusyText = "数据库正忙，请稍后重试";

// Begins a transaction that is going to write. On SQLite it is BEGIN IMMEDIATE: the write lock is taken
// (waiting out the busy timeout) before anything is read, so two writers queue instead of one of them
// failing halfway; when the wait runs out the DbError says kDatabaseBusyText. On PostgreSQL an ordinary
// transaction. Throws DbError when it cannot begin; end it with db.commit() or db.rollback().
void beginWrite(QSqlDatabase& db);

// Prepares `sql` on `db` and binds its values; throws DbError(prefix + text) when preparing fails.
void prepare(QSqlQuery& q, const Sql& sql, const QString& errorPrefix = QString());

// Runs a prepared query; throws DbError(prefix + the database's text) on failure.
void exec(QSqlQuery& q, const QString& errorPrefix = QString());

// Prepares, binds and runs in one step; returns the active query for reading.
QSqlQuery run(QSqlDatabase& db, const Sql& sql, const QString& errorPrefix = QString());

// The database's own message for a failed query, falling back to the driver's text.
QString errorText(const QSqlQuery& q);

// A value for a decimal(20,4) column, rounded to four places before it is bound: PostgreSQL would
// round it on storing while SQLite keeps the double as it is, and both must return the same.
double decimal4(double value);

// The statements of one piece of work on one connection (a save runs the same few per line): each
// text is prepared the first time it comes and run again with new values after that.
class PreparedStatements {
public:
    explicit PreparedStatements(QSqlDatabase db);
    PreparedStatements(const PreparedStatements&) = delete;
    PreparedStatements& operator=(const PreparedStatements&) = delete;

    QSqlDatabase& database() { return db_; }

    // Runs `sql`: the statement of its text, prepared once, with its values bound. The query can be
    // read until a statement of the same text runs again. Throws DbError(prefix + text) on failure.
    QSqlQuery& run(const Sql& sql, const QString& errorPrefix = QString());

    // Lets go of every result, statements still prepared: SQLite commits only once no statement
    // that wrote is left half-read.
    void finish();

private:
    QSqlDatabase db_;
    std::map<QString, std::unique_ptr<QSqlQuery>> queries_;
};

// A write transaction begun by beginWrite, rolled back when it goes out of scope uncommitted;
// commit() throws DbError when the commit fails.
class WriteTransaction {
public:
    explicit WriteTransaction(QSqlDatabase& db);
    ~WriteTransaction();
    WriteTransaction(const WriteTransaction&) = delete;
    WriteTransaction& operator=(const WriteTransaction&) = delete;

    void commit();
    void rollback();
    bool active() const { return active_; }

private:
    QSqlDatabase db_;
    bool active_ = false;
};

// After a failed statement: true when `db` lost its server (a PostgreSQL connection that is closed or
// no longer answers; a SQLite file cannot be lost). Such a connection is left closed, so the next
// statement on it connects afresh instead of failing too.
bool closeIfLost(QSqlDatabase& db);

// `expression` rounded half away from zero to `digits` decimals, as a number, as the grids round it
// (gridspill::decimalText); PostgreSQL rounds doubles only as numeric.
QString roundedSql(Engine engine, const QString& expression, int digits);

// Dates -------------------------------------------------------------------------------------------

// Parses the date texts the windows use: eight digits (yyyyMMdd), twelve digits (yyyyMMddHHmm),
// "yyyy-MM-dd", "yyyy-M-d", "yyyy-MM-dd HH:mm" and "yyyy-MM-dd HH:mm:ss". Empty or unknown → invalid.
QDateTime parseDateText(const QString& text);

// The value to bind for a date: NULL for an invalid (empty) date, else "yyyy-MM-dd HH:mm:ss",
// which both engines store and compare correctly.
QVariant dateValue(const QDateTime& dt);
QVariant dateValue(const QString& text);

// A date read from a column: NULL or unparsable gives an invalid (zero) date.
QDateTime readDate(const QVariant& v);

// The condition that a closing-date column marks an open record: NULL or 1900-01-01.
QString openRecordCondition(const QSqlDatabase& db, const QString& column);

// The shortest decimal text (up to 15 significant digits) of the number expression `expr`, as SQL:
// 50 gives "50", 2.5 gives "2.5", NULL the empty text. `expr` is code's own text (a column name).
QString numberTextSql(const QSqlDatabase& db, const QString& expr);

// Values ------------------------------------------------------------------------------------------

// A text bound as itself; a null QString still reaches the database as '' (never NULL).
inline QVariant textValue(const QString& s) {
    return s.isNull() ? QVariant(QString("")) : QVariant(s);
}
inline QString readText(const QVariant& v) {
    return v.isNull() ? QString("") : v.toString();
}
inline double readDouble(const QVariant& v) {
    return v.isNull() ? 0.0 : v.toDouble();
}
inline int readInt(const QVariant& v) {
    return v.isNull() ? 0 : v.toInt();
}

// LIKE patterns -----------------------------------------------------------------------------------

// Escapes '!', '%' and '_' with '!' so that user text matches literally; pair it with kLikeEscape.
// The escape character is not a backslash, so the clause reads the same whatever a PostgreSQL
// server's standard_conforming_strings says.
QString escapeLike(const QString& text);
inline QString likeContains(const QString& text) {
    return "%" + escapeLike(text) + "%";
}
inline QString likePrefix(const QString& text) {
    return escapeLike(text) + "%";
}
inline constexpr const char* kLikeEscape = " ESCAPE '!'";

// "`column` LIKE `placeholder`" without regard to letter case, written so an index serves it, with the
// escape clause of escapeLike. SQLite's NOCASE columns serve LIKE from their own index. PostgreSQL
// serves LIKE on citext from no index, so there both sides are lower-cased, which is what citext's
// LIKE compares, and the goods table's pattern and trigram indexes are on the lower-cased text.
QString caseFreeLike(Engine engine, const QString& column, const QString& placeholder);

} // namespace ledgero
