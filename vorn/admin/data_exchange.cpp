#include "vorn/admin/data_exchange.h"

#include "ledgero/dbutil.h"
#include "ledgero/dialect.h"
#include "ledgero/schema.h"
#include "ledgero/scratch.h"
#include "vorn/shell/rights.h"
#include "vorn/widgets/numberformat.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSqlError>
#include <QSqlQuery>
#include <QUuid>
#include <algorithm>
#include <cerrno>
#include <climits>
#include <cmath>
#include <cstring>
#include <fcntl.h>
#include <optional>
#include <sys/stat.h>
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

// Numbers travel as their exact decimal text ("-12.5"): a double as the shortest text that reads back
// as the same double, a PostgreSQL numeric with all its digits. Empty when `v` is no finite number.
std::optional<QString> exactNumberText(const QVariant& v) {
    static const QRegularExpression plain("^([-+]?)0*([0-9]*)(?:\\.([0-9]*))?$");
    QString text;
    switch (v.metaType().id()) {
    case QMetaType::Double:
    case QMetaType::Float: {
        const double d = v.toDouble();
        if (!std::isfinite(d))
            return std::nullopt;
        return vorn::numberText(d);
    }
    default:
        text = v.toString().trimmed();
        break;
    }
    static const QRegularExpression digit("[0-9]");
    const QRegularExpressionMatch m = plain.match(text);
    if (!m.hasMatch() || !text.contains(digit)) {
        // A number written otherwise ("1e3") is taken as the double it reads as.
        bool ok = false;
        const double d = text.toDouble(&ok);
        if (!ok || !std::isfinite(d))
            return std::nullopt;
        return exactNumberText(d);
    }
    QString whole = m.captured(2), fraction = m.captured(3);
    while (fraction.endsWith('0'))
        fraction.chop(1);
    if (whole.isEmpty())
        whole = "0";
    const bool zero = whole == "0" && fraction.isEmpty();
    return (m.captured(1) == "-" && !zero ? "-" : "") + whole + (fraction.isEmpty() ? "" : "." + fraction);
}

// `text` (as exactNumberText gives it) rounded half away from zero to four decimals, the way the
// decimal(20,4) columns round.
QString toFourDecimals(const QString& text) {
    const int point = text.indexOf('.');
    if (point < 0 || text.size() - point - 1 <= 4)
        return text;
    const bool negative = text.startsWith('-');
    QString digits = text.mid(negative ? 1 : 0, point - (negative ? 1 : 0)) + text.mid(point + 1, 4);
    if (text[point + 5] >= '5') {
        int i = digits.size() - 1;
        for (; i >= 0 && digits[i] == '9'; --i)
            digits[i] = '0';
        if (i < 0)
            digits.prepend('1');
        else
            digits[i] = QChar(digits[i].unicode() + 1);
    }
    const QString whole = digits.left(digits.size() - 4), fraction = digits.right(4);
    return *exactNumberText((negative ? "-" : "") + whole + "." + fraction);
}

// The double `text` reads as; `held` gets that double's own text, which differs from `text` when the
// double lost some of its digits.
double asDouble(const QString& text, QString* held) {
    const double d = text.toDouble();
    *held = *exactNumberText(d);
    return d;
}

// Digits before the decimal point.
int wholeDigits(const QString& text) {
    const QString whole = text.section('.', 0, 0).remove('-');
    return whole == "0" ? 0 : static_cast<int>(whole.size());
}

// A date as the exchange carries it: the second and, apart, its microseconds.
struct DateText {
    QString second; // "yyyy-MM-dd HH:mm:ss"
    int micro = 0;
    bool valid = false;
};

DateText readDateText(const QString& input) {
    static const QRegularExpression iso(
        "^([0-9]{4}-[0-9]{2}-[0-9]{2})(?:[ T]([0-9]{2}:[0-9]{2}:[0-9]{2})(?:\\.([0-9]{1,6}))?)?$");
    const QString text = input.trimmed();
    DateText out;
    const QRegularExpressionMatch m = iso.match(text);
    if (m.hasMatch()) {
        const QString time = m.captured(2).isEmpty() ? QString("00:00:00") : m.captured(2);
        if (!QDate::fromString(m.captured(1), "yyyy-MM-dd").isValid() ||
            !QTime::fromString(time, "HH:mm:ss").isValid())
            return out;
        out.second = m.captured(1) + " " + time;
        out.micro = m.captured(3).leftJustified(6, '0').toInt();
        out.valid = true;
        return out;
    }
    const QDateTime dt = ledgero::parseDateText(text);
    if (dt.isValid()) {
        out.second = dt.toString("yyyy-MM-dd HH:mm:ss");
        out.valid = true;
    }
    return out;
}

// The date's text with as many decimals of the second as it needs: none, milliseconds or microseconds.
QString dateText(const DateText& d) {
    if (d.micro == 0)
        return d.second;
    if (d.micro % 1000 == 0)
        return d.second + QString(".%1").arg(d.micro / 1000, 3, 10, QChar('0'));
    return d.second + QString(".%1").arg(d.micro, 6, 10, QChar('0'));
}

// How the side written to keeps a column's values, and so what it can hold exactly.
enum class Store {
    Text,       // the text as it stands, blanks included
    Double,     // a double: only numbers whose every digit it keeps
    Numeric,    // PostgreSQL numeric(20,4): at most 16 digits before the point
    NumberText, // a column of the exchange file that keeps a number's decimal text
    Int64,
    Int32,      // PostgreSQL integer
    DateFile,   // the exchange file: the date's text as it was read
    DateSqlite, // the text the program reads back, to the millisecond
    Timestamp,  // PostgreSQL timestamp, to the microsecond
};

struct Slot {
    Store store;
    bool fourDecimals = false; // a price column of the server: more decimals are rounded away
};

// Columns of an exchange file table whose declared type keeps a bound text as text.
QStringList columnsKeepingText(QSqlDatabase& file, const QString& table) {
    QStringList names;
    QSqlQuery q = ledgero::run(file, ledgero::Sql("PRAGMA table_info(" + table + ")", {}));
    while (q.next()) {
        const QString type = q.value("type").toString().toUpper();
        // SQLite's affinity rules: INT first, then text types, then none (BLOB) keeps what it is given.
        if (!type.contains("INT") && (type.contains("CHAR") || type.contains("CLOB") ||
                                      type.contains("TEXT") || type.contains("BLOB") || type.isEmpty()))
            names << q.value("name").toString().toLower();
    }
    return names;
}

std::vector<Slot> slotsFor(const Table& t, QSqlDatabase& to, bool exchangeFile) {
    const bool pg = !exchangeFile && ledgero::engineOf(to) == ledgero::Engine::PostgreSQL;
    const QStringList keepText = exchangeFile ? columnsKeepingText(to, t.name) : QStringList();
    std::vector<Slot> out;
    for (const Column& c : t.columns) {
        const bool asText = keepText.contains(c.name.toLower());
        switch (c.kind) {
        case Kind::Text:
            out.push_back({Store::Text});
            break;
        case Kind::Float:
            out.push_back({asText ? Store::NumberText : Store::Double});
            break;
        case Kind::Decimal:
            if (exchangeFile)
                out.push_back({asText ? Store::NumberText : Store::Double});
            else
                out.push_back({pg ? Store::Numeric : Store::Double, true});
            break;
        case Kind::Integer:
        case Kind::Identity:
            out.push_back({pg ? Store::Int32 : Store::Int64});
            break;
        case Kind::DateTime:
            out.push_back({exchangeFile ? Store::DateFile : pg ? Store::Timestamp : Store::DateSqlite});
            break;
        }
    }
    return out;
}

// A value read from either side, as the side written to keeps it exactly; NULL stays NULL, but for an
// identity. What the other side cannot hold to the last digit is refused, naming the column.
QVariant carried(const Column& c, const QVariant& v, const Slot& slot) {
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
    switch (slot.store) {
    case Store::Text:
        return text;
    case Store::Double:
    case Store::Numeric:
    case Store::NumberText: {
        if (slot.store == Store::Double && !slot.fourDecimals && v.metaType().id() == QMetaType::Double &&
            std::isfinite(v.toDouble()))
            return v.toDouble(); // a double holds itself
        const std::optional<QString> exact = exactNumberText(v);
        if (!exact)
            throw refuse("列%1的值“%2”不是数字");
        const QString number = slot.fourDecimals ? toFourDecimals(*exact) : *exact;
        if (slot.store == Store::NumberText)
            return number;
        if (slot.store == Store::Numeric) {
            if (wholeDigits(number) > 16)
                throw ExchangeError(
                    QString::fromUtf8("列%1的值“%2”超出范围：这一列最多存16位整数").arg(c.name, number));
            return number;
        }
        QString held;
        const double d = asDouble(number, &held);
        if (held != number)
            throw ExchangeError(
                QString::fromUtf8("列%1的值“%2”存不下全部数字：这里只能存成“%3”").arg(c.name, number, held));
        return d;
    }
    case Store::Int64:
    case Store::Int32: {
        bool ok = false;
        qlonglong n = text.trimmed().toLongLong(&ok);
        if (!ok) {
            const double d = text.trimmed().toDouble(&ok);
            if (!ok || d != std::trunc(d) || std::abs(d) > 9e15)
                throw refuse("列%1的值“%2”不是整数");
            n = static_cast<qlonglong>(d);
        }
        if (slot.store == Store::Int32 && (n > INT_MAX || n < INT_MIN))
            throw ExchangeError(QString::fromUtf8("列%1的值“%2”超出范围：这一列最大存%3")
                                    .arg(c.name, QString::number(n), QString::number(INT_MAX)));
        return n;
    }
    case Store::DateFile:
    case Store::DateSqlite:
    case Store::Timestamp: {
        const DateText date = readDateText(text);
        if (!date.valid)
            throw refuse("列%1的值“%2”不是日期");
        if (slot.store == Store::DateFile)
            return text;
        if (slot.store == Store::Timestamp)
            return dateText(date);
        if (date.micro % 1000 != 0)
            throw refuse("列%1的值“%2”存不下：这里的日期只精确到毫秒");
        // A date the program reads as it stands is kept as it stands ("2024-03-05" stays so).
        return ledgero::parseDateText(text).isValid() ? text : dateText(date);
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

// The column the rows of `t` are numbered by, as the server table names its identity; empty when none.
QString identityColumn(const Table& t) {
    if (const Table* server = ledgero::schema::findTable(t.name))
        for (const Column& c : server->columns)
            if (c.kind == Kind::Identity)
                return c.name;
    return {};
}

// The rows of `t` in the order of their identity, every value to its last digit: PostgreSQL gives
// numerics as text and timestamps with their microseconds, which a double or a QDateTime would lose.
QSqlQuery readRows(QSqlDatabase& db, const Table& t) {
    const bool pg = ledgero::engineOf(db) == ledgero::Engine::PostgreSQL;
    QStringList columns;
    for (const Column& c : t.columns)
        columns << (pg && c.kind == Kind::DateTime ? "to_char(" + c.name + ", 'YYYY-MM-DD HH24:MI:SS.US')"
                                                   : c.name);
    const QString identity = identityColumn(t);
    QSqlQuery q(db);
    q.setForwardOnly(true);
    if (pg)
        q.setNumericalPrecisionPolicy(QSql::HighPrecision);
    ledgero::prepare(q, ledgero::Sql("SELECT " + columns.join(", ") + " FROM " + t.name +
                                         (identity.isEmpty() ? QString() : " ORDER BY " + identity),
                                     {}));
    ledgero::exec(q);
    return q;
}

// What a value is read as: a PostgreSQL timestamp comes as text with six decimals of the second,
// which keeps only those it needs.
QVariant readValue(const QSqlQuery& rows, int i, const Column& c, bool fromPg) {
    const QVariant v = rows.value(i);
    if (fromPg && c.kind == Kind::DateTime && !v.isNull())
        return dateText(readDateText(v.toString()));
    return v;
}

// The words that name row `n` (from 1) of `t` in a refusal: its number and its identity.
QString rowName(const Table& t, int n, const QSqlQuery& rows) {
    const QString identity = identityColumn(t);
    for (int i = 0; i < static_cast<int>(t.columns.size()) && !identity.isEmpty(); ++i)
        if (t.columns[i].name == identity)
            return QString::fromUtf8("第%1行(%2=%3)").arg(n).arg(identity, rows.value(i).toString());
    return QString::fromUtf8("第%1行").arg(n);
}

// The row's values as the side written to keeps them; a refusal names the row.
QVariantList carriedRow(const Table& t, const std::vector<Slot>& plan, const QSqlQuery& rows, int n,
                        bool fromPg) {
    QVariantList values;
    try {
        for (int i = 0; i < static_cast<int>(t.columns.size()); ++i)
            values << carried(t.columns[i], readValue(rows, i, t.columns[i], fromPg), plan[i]);
    } catch (const ExchangeError& e) {
        throw ExchangeError(rowName(t, n, rows) + e.message());
    }
    return values;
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

// Copies every row of `t` as read from `from` into the table of the same name on `to`, the exchange
// file when `toFile`.
void copyTable(QSqlDatabase& from, QSqlDatabase& to, const Table& t, bool toFile) {
    const std::vector<Slot> plan = slotsFor(t, to, toFile);
    const bool fromPg = ledgero::engineOf(from) == ledgero::Engine::PostgreSQL;
    QSqlQuery rows = readRows(from, t);
    BatchInsert out(to, t);
    for (int n = 1; rows.next(); ++n)
        out.add(carriedRow(t, plan, rows, n, fromPg));
    out.finish();
}

// Small seeded tables: one statement per file row is fine, they hold a handful of rows.
void mergeSeededTable(QSqlDatabase& from, QSqlDatabase& to, const Table& t) {
    const bool counter = isCounterTable(t.name);
    const QString key = counter ? "biao = :k1 AND lie = :k2" : "bm = :k1";
    const std::vector<Slot> plan = slotsFor(t, to, false);
    QSqlQuery rows = readRows(from, t);
    const QStringList names = columnNames(t);
    for (int n = 1; rows.next(); ++n) {
        const QVariantList row = carriedRow(t, plan, rows, n, false);
        QVariantMap byName;
        for (int i = 0; i < static_cast<int>(t.columns.size()); ++i)
            byName.insert(names[i].toLower(), row[i]);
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

ExportStepProbe& exportStepProbe() {
    static ExportStepProbe probe;
    return probe;
}

void reached(ExportStep step) {
    if (exportStepProbe())
        exportStepProbe()(step);
}

// A file of SQLite with everything its connection may leave beside it.
void removeDatabaseFiles(const QString& path) {
    for (const char* suffix : {"", "-journal", "-wal", "-shm"})
        QFile::remove(path + suffix);
}

// Takes a write lock on the file's first byte, which SQLite never locks (its locks lie at 1 GiB). The
// lock belongs to the open file, not to the process: another export of this same program sees it, and
// SQLite closing its own handle on the file does not drop it. False, with errno, when not taken.
bool lockFirstByte(int fd, bool wait) {
    struct flock lock {};
    lock.l_type = F_WRLCK;
    lock.l_whence = SEEK_SET;
    lock.l_start = 0;
    lock.l_len = 1;
    int result;
    do
        result = ::fcntl(fd, wait ? F_OFD_SETLKW : F_OFD_SETLK, &lock);
    while (result == -1 && errno == EINTR);
    return result == 0;
}

// The passing copy of one export, under a name of this export alone that the import's file list
// (*.db) does not show. The export locks it before anything is written into it and holds the lock
// until the file has its final name, so no other export's cleanup takes it for a killed export's.
class PassingFile {
public:
    PassingFile(const QString& templatePath, const QString& folder, const QString& stamp) {
        for (int attempt = 0; attempt < 10; ++attempt) {
            path_ = QDir(folder).filePath(stamp + "." + QUuid::createUuid().toString(QUuid::Id128).left(12) +
                                          ".part");
            file_.setFileName(path_);
            // It holds the books: its owner's alone.
            if (!file_.open(QIODevice::ReadWrite | QIODevice::NewOnly,
                            QFileDevice::ReadOwner | QFileDevice::WriteOwner))
                throw ExchangeError(QString::fromUtf8("无法写入%1: %2").arg(path_, file_.errorString()));
            try {
                reached(ExportStep::Created);
                if (!lockFirstByte(file_.handle(), true))
                    throw ExchangeError(QString::fromUtf8("无法锁定%1: %2")
                                            .arg(path_, QString::fromLocal8Bit(std::strerror(errno))));
                // Another export's cleanup may have removed the file before it was locked: start afresh.
                if (!stillNamed()) {
                    file_.close();
                    continue;
                }
                reached(ExportStep::Locked);
                fill(templatePath);
                reached(ExportStep::Filled);
                return;
            } catch (...) {
                QFile::remove(path_);
                throw;
            }
        }
        throw ExchangeError(QString::fromUtf8("无法写入%1").arg(folder));
    }
    PassingFile(const PassingFile&) = delete;
    PassingFile& operator=(const PassingFile&) = delete;

    const QString& path() const { return path_; }

private:
    bool stillNamed() const {
        struct stat open {
        }, named{};
        return ::fstat(file_.handle(), &open) == 0 &&
               ::stat(QFile::encodeName(path_).constData(), &named) == 0 && open.st_dev == named.st_dev &&
               open.st_ino == named.st_ino;
    }
    void fill(const QString& templatePath) {
        QFile source(templatePath);
        if (!source.open(QIODevice::ReadOnly))
            throw ExchangeError(QString::fromUtf8("无法读取%1: %2").arg(templatePath, source.errorString()));
        while (!source.atEnd()) {
            const QByteArray chunk = source.read(1 << 20);
            if (chunk.isEmpty() || file_.write(chunk) != chunk.size())
                throw ExchangeError(QString::fromUtf8("无法写入%1: %2").arg(path_, file_.errorString()));
        }
        if (!file_.flush())
            throw ExchangeError(QString::fromUtf8("无法写入%1: %2").arg(path_, file_.errorString()));
    }

    QString path_;
    QFile file_; // open, and so locked, as long as the export runs
};

// What a killed export leaves beside the exports: its passing copy and the files SQLite keeps beside it.
const QRegularExpression& leftoverName() {
    static const QRegularExpression re("^[0-9]{12}\\.[0-9a-f]{12}\\.part(-journal|-wal|-shm)?$");
    return re;
}

// Removes a passing file that no export holds any more: its export was killed. It is removed under
// this export's lock, so an export that has only just created it finds it gone and starts afresh.
void removeIfAbandoned(const QString& part) {
    QFile file(part);
    if (file.open(QIODevice::ReadWrite) && lockFirstByte(file.handle(), false))
        removeDatabaseFiles(part);
}

// Removes what killed exports left in `folder`, and nothing else: only names of the export's own
// passing files, and never one that an export still holds.
void removeLeftovers(const QString& folder) {
    const QDir dir(folder);
    const QStringList names = dir.entryList({"*.part*"}, QDir::Files | QDir::Hidden | QDir::System);
    for (const QString& name : names) {
        if (!leftoverName().match(name).hasMatch())
            continue;
        const QString path = dir.filePath(name);
        if (name.endsWith(".part"))
            removeIfAbandoned(path);
        else if (!QFileInfo::exists(path.left(path.lastIndexOf(".part") + 5)))
            QFile::remove(path); // a journal whose database is gone belongs to no export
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

void setExportStepProbe(ExportStepProbe probe) {
    exportStepProbe() = std::move(probe);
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
    std::optional<PassingFile> part;
    try {
        part.emplace(templatePath, folder, stamp);
        {
            ExchangeFile file(part->path(), false);
            QSqlDatabase out = file.db();
            ReadSnapshot snapshot(server);
            ledgero::WriteTransaction t(out);
            for (const Table& table : ledgero::scratch::exportTables()) {
                onTable(table, [&] { copyTable(server, out, table, true); });
                if (exportProbe())
                    exportProbe()(table.name);
            }
            t.commit();
            reached(ExportStep::Committed);
        }
        reached(ExportStep::Closed);
        const QString done = renameToFreeName(part->path(), folder, stamp);
        reached(ExportStep::Renamed);
        return done;
    } catch (const std::exception& e) {
        if (part)
            removeDatabaseFiles(part->path());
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
                    copyTable(in, server, table, false);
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
