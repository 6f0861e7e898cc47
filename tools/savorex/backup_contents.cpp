#include "backup_contents.h"

#include "backup_restore.h"

#include "ledgero/schema.h"

#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QProcess>
#include <QRegularExpression>
#include <QSqlDriver>
#include <QSqlError>
#include <QSqlQuery>
#include <QStringDecoder>
#include <algorithm>
#include <cerrno>
#include <iconv.h>
#include <libpq-fe.h>
#include <memory>
#include <optional>
#include <utility>

namespace savorex {

using ledgero::Engine;
using ledgero::schema::Column;
using ledgero::schema::Kind;
using ledgero::schema::Table;
using vorntools::ScopedConnection;
using vorntools::ToolError;

namespace {

const QString kNotOurs = QStringLiteral("备份文件不是本系统的备份：");

// Names every object found, so the shop sees at once what the file carries.
[[noreturn]] void refuseForeign(const QStringList& objects) {
    constexpr int kNamed = 10;
    QString list = objects.mid(0, kNamed).join(QStringLiteral("、"));
    if (objects.size() > kNamed)
        list += QStringLiteral(" 等 %1 个").arg(objects.size());
    throw BackupRefused(kNotOurs + QStringLiteral("有本系统没有的") + list);
}

[[noreturn]] void refuseTable(const QString& table, const QString& detail = {}) {
    throw BackupRefused(kNotOurs + QStringLiteral("表 %1 的定义与本系统的不同").arg(table) +
                        (detail.isEmpty() ? QString() : QStringLiteral("：") + detail));
}

const Column* identityOf(const Table& t) {
    for (const Column& c : t.columns)
        if (c.kind == Kind::Identity)
            return &c;
    return nullptr;
}

QString columnList(const Table& t) {
    QStringList names;
    for (const Column& c : t.columns)
        names << c.name;
    return names.join(", ");
}

// The schema a fresh install makes, without its delivered rows.
QStringList shippedStatements(Engine e, bool withTrigrams = true) {
    return ledgero::schema::createStatements(e) + ledgero::schema::indexStatements(e, withTrigrams);
}

// Drops the business views and tables (with whatever hangs on them: triggers, rules, constraints,
// indexes) and makes them anew from the shipped schema.
void makeShippedSchema(QSqlDatabase& db, Engine e, bool withTrigrams, const QString& prefix) {
    const bool pg = e == Engine::PostgreSQL;
    const QString cascade = pg ? QStringLiteral(" CASCADE") : QString();
    for (const ledgero::schema::View& v : ledgero::schema::businessViews())
        vorntools::execute(db, "DROP VIEW IF EXISTS " + prefix + v.name + cascade);
    for (const Table& t : ledgero::schema::businessTables())
        vorntools::execute(db, "DROP TABLE IF EXISTS " + prefix + t.name + cascade);
    for (const QString& statement : shippedStatements(e, withTrigrams))
        vorntools::execute(db, statement);
}

// ---- SQLite ----

struct SqliteObject {
    QString type;
    QString name;
    QString table; // of an index: the table it is on
    QString sql;
};

std::vector<SqliteObject> sqliteObjects(QSqlDatabase& db) {
    QSqlQuery q(db);
    if (!q.exec("SELECT type, name, tbl_name, sql FROM sqlite_master ORDER BY rowid"))
        throw BackupRefused(QStringLiteral("备份文件已损坏"));
    std::vector<SqliteObject> out;
    while (q.next())
        out.push_back(
            {q.value(0).toString(), q.value(1).toString(), q.value(2).toString(), q.value(3).toString()});
    return out;
}

QString sqliteKey(const QString& type, const QString& name) {
    return type + ' ' + name.toLower();
}

// type + name -> the object, as a database made from the shipped schema holds them.
QHash<QString, SqliteObject> shippedSqliteObjects() {
    ScopedConnection reference;
    reference.set(ledgero::addSqlite(reference.name(), ":memory:", false));
    if (!reference.db().open())
        throw ToolError(reference.db().lastError().text());
    for (const QString& statement : shippedStatements(Engine::SQLite))
        vorntools::execute(reference.db(), statement);
    QHash<QString, SqliteObject> out;
    for (const SqliteObject& o : sqliteObjects(reference.db()))
        out.insert(sqliteKey(o.type, o.name), o);
    return out;
}

// What SQLite itself writes into a database where ANALYZE or PRAGMA optimize ran: planner statistics,
// which describe the backup's tables and are left out.
bool isSqliteStatistics(const SqliteObject& o) {
    return o.type == "table" && (o.name == "sqlite_stat1" || o.name == "sqlite_stat4");
}

// An index or view of the shipped schema that an earlier build defined otherwise. Neither is taken from
// a backup (the restore makes both from the shipped schema), so its definition does not matter; an index
// still has to be on the table the shipped one is on.
bool isEarlierDefinition(const SqliteObject& o, const SqliteObject& shipped) {
    return o.type == "view" ||
           (o.type == "index" && o.table.compare(shipped.table, Qt::CaseInsensitive) == 0);
}

QString sqliteKind(const QString& type) {
    static const QHash<QString, QString> kinds{{"table", QStringLiteral("表")},
                                               {"view", QStringLiteral("视图")},
                                               {"index", QStringLiteral("索引")},
                                               {"trigger", QStringLiteral("触发器")}};
    return kinds.value(type, type);
}

// ---- PostgreSQL ----

void writeList(const QString& path, const QStringList& lines) {
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate) ||
        f.write((lines.join('\n') + '\n').toUtf8()) < 0)
        throw ToolError(QStringLiteral("不能写入临时文件 ") + path);
}

// An identifier of pg_dump's script: "quoted" (with "" inside) or bare, read from `at`.
QString readIdentifier(const QString& text, int& at) {
    QString out;
    if (at < text.size() && text[at] == '"') {
        for (++at; at < text.size(); ++at) {
            if (text[at] == '"') {
                if (at + 1 < text.size() && text[at + 1] == '"') {
                    out += '"';
                    ++at;
                    continue;
                }
                ++at;
                break;
            }
            out += text[at];
        }
        return out;
    }
    while (at < text.size() && !text[at].isSpace() && text[at] != '.' && text[at] != '(' && text[at] != ',')
        out += text[at++];
    return out.toLower();
}

// The character sets a database of this system can be in, each with the name Qt and iconv know it by.
// Of PostgreSQL's other server character sets none holds the shipped schema's Chinese column names. A
// SQL_ASCII database holds the bytes as its clients wrote them; this system's programs write UTF-8.
struct PgEncoding {
    const char* name;
    const char* decoder;
};
constexpr PgEncoding kPgEncodings[] = {
    {"UTF8", "UTF-8"},
    {"SQL_ASCII", "UTF-8"},
    {"EUC_CN", "EUC-CN"},
};

// Text of one character set turned into UTF-8 by iconv, whose tables give for every character of these
// sets what PostgreSQL's conversion to UTF-8 gives, so a row reads the same as the server would send it.
class Utf8Converter {
public:
    explicit Utf8Converter(const char* from) : cd_(::iconv_open("UTF-8", from)) {
        if (cd_ == reinterpret_cast<iconv_t>(-1))
            throw ToolError(QStringLiteral("不能转换字符集 ") + from);
    }
    ~Utf8Converter() { ::iconv_close(cd_); }
    Utf8Converter(const Utf8Converter&) = delete;
    Utf8Converter& operator=(const Utf8Converter&) = delete;

    // Empty, with `bad` at the first byte that is no character of the set or has no UTF-8 one.
    std::optional<QByteArray> convert(const QByteArray& in, qsizetype& bad) {
        ::iconv(cd_, nullptr, nullptr, nullptr, nullptr);
        QByteArray out(in.size() * 2 + 16, Qt::Uninitialized);
        char* from = const_cast<char*>(in.constData());
        size_t left = static_cast<size_t>(in.size());
        size_t written = 0;
        while (left > 0) {
            char* to = out.data() + written;
            size_t room = static_cast<size_t>(out.size()) - written;
            const size_t done = ::iconv(cd_, &from, &left, &to, &room);
            written = static_cast<size_t>(to - out.data());
            if (done != static_cast<size_t>(-1))
                break;
            if (errno != E2BIG) {
                bad = from - in.constData();
                return std::nullopt;
            }
            out.resize(out.size() * 2);
        }
        out.truncate(static_cast<qsizetype>(written));
        return out;
    }

private:
    iconv_t cd_;
};

// The text of pg_restore's output for one archive: its table of contents and scripts are written in the
// character set of the database it was made from, which the scripts' frame names.
class ArchiveText {
public:
    explicit ArchiveText(const PgEncoding& e) : encoding_(e) {}
    QString encoding() const { return QString::fromLatin1(encoding_.name); }
    // Whether the rows are in a character set other than the UTF-8 this system's programs read.
    bool isForeign() const { return qstrcmp(encoding_.decoder, "UTF-8") != 0; }
    std::unique_ptr<Utf8Converter> toUtf8() const {
        return std::make_unique<Utf8Converter>(encoding_.decoder);
    }
    QString decode(const QByteArray& bytes) const {
        QStringDecoder decoder(encoding_.decoder);
        return decoder.decode(bytes);
    }
    // Lines pg_restore itself writes around every script: fixed settings, the search path it always
    // sets, and the psql guard lines. None of them is ever run; anything else outside the rows is
    // refused.
    bool isFrame(const QString& line) const {
        static const QRegularExpression setting("^SET [a-z_]+ = ('[A-Za-z0-9_]*'|[A-Za-z0-9_]+);$");
        static const QRegularExpression guard("^\\\\(un)?restrict [A-Za-z0-9]+$");
        if (line.isEmpty() || line.startsWith("--"))
            return true;
        if (line.startsWith("SET client_encoding"))
            return line == "SET client_encoding = '" + encoding() + "';";
        return setting.match(line).hasMatch() || guard.match(line).hasMatch() ||
               line == "SELECT pg_catalog.set_config('search_path', '', false);";
    }

private:
    PgEncoding encoding_;
};

[[noreturn]] void refuseStatement(const QString& line) {
    throw BackupRefused(kNotOurs + QStringLiteral("有本系统不认识的语句：") + line.left(120).trimmed());
}

ArchiveText namedText(const QString& encoding) {
    for (const PgEncoding& e : kPgEncodings)
        if (encoding == QLatin1String(e.name))
            return ArchiveText(e);
    throw BackupRefused(
        QStringLiteral("备份文件的字符编码 %1 本程序不能读取（本系统的数据库只能是 UTF8、EUC_CN 或 "
                       "SQL_ASCII）")
            .arg(encoding));
}

// The character set of the archive, from the frame pg_restore writes around an empty selection.
ArchiveText archiveText(const QString& backupFile, const QString& folder, const vorntools::PgClient& pg,
                        const vorn::ConnectionSettings& s) {
    writeList(folder + "none.list", {});
    vorntools::runPgProgram(
        pg, "pg_restore",
        {"--use-list=" + folder + "none.list", "--file=" + folder + "frame.sql", backupFile}, s);
    QFile f(folder + "frame.sql");
    if (!f.open(QIODevice::ReadOnly))
        throw ToolError(QStringLiteral("不能读取备份文件的表目录"));
    static const QRegularExpression declared("^SET client_encoding = '([A-Z0-9_]+)';$");
    for (const QString& line : QString::fromLatin1(f.readAll()).split('\n'))
        if (const QRegularExpressionMatch m = declared.match(line); m.hasMatch())
            return namedText(m.captured(1));
    throw BackupRefused(QStringLiteral("备份文件中没有字符编码"));
}

enum class Role { Table, Data, SequenceSet, Other };

struct Expected {
    Role role = Role::Other;
    QString name; // the table or sequence, lower case
};

QString sequenceOf(const Table& t) {
    const Column* id = identityOf(t);
    return id ? t.name.toLower() + "_" + id->name.toLower() + "_seq" : QString();
}

// A column's name as pg_dump writes it in a tag: bare when lower-case ASCII, else quoted.
QString dumpedColumn(const Column& c) {
    static const QRegularExpression bare("^[a-z_][a-z0-9_]*$");
    const QString n = c.name.toLower();
    return bare.match(n).hasMatch() ? n : '"' + QString(n).replace('"', "\"\"") + '"';
}

// The table of contents of a pg_dump of a database made from the shipped schema: "DESC schema tag".
// Besides the shipped objects it may carry what a shop's database administrator adds to them: grants
// (to the shop's logins, also as default privileges), and comments. These are never taken from a
// backup: the restore keeps the live database's grants.
QHash<QString, Expected> expectedEntries() {
    QHash<QString, Expected> e;
    // Dumps of databases made on older servers carry the public schema itself.
    e.insert("SCHEMA - public", {});
    e.insert("COMMENT - SCHEMA public", {});
    for (const char* extension : {"citext", "pg_trgm"}) {
        e.insert(QString("EXTENSION - ") + extension, {});
        e.insert(QString("COMMENT - EXTENSION ") + extension, {});
    }
    for (const Table& t : ledgero::schema::businessTables()) {
        const QString n = t.name.toLower();
        e.insert("TABLE public " + n, {Role::Table, n});
        e.insert("TABLE DATA public " + n, {Role::Data, n});
        const QString seq = sequenceOf(t);
        if (!seq.isEmpty()) {
            e.insert("SEQUENCE public " + seq, {});
            e.insert("SEQUENCE SET public " + seq, {Role::SequenceSet, seq});
            e.insert("CONSTRAINT public " + n + " " + n + "_pkey", {});
        }
    }
    for (const ledgero::schema::View& v : ledgero::schema::businessViews())
        e.insert("VIEW public " + v.name.toLower(), {});
    for (const QString& statement : ledgero::schema::indexStatements(Engine::PostgreSQL)) {
        const QString index = statement.section(' ', 2, 2).toLower();
        e.insert("INDEX public " + index, {});
        // A replacement of an earlier build's index, made when the program opened, not yet renamed.
        e.insert("INDEX public " + ledgero::schema::replacementIndexName(index), {});
    }

    e.insert("ACL - SCHEMA public", {});
    for (const char* kind : {"TABLES", "SEQUENCES", "FUNCTIONS", "TYPES", "SCHEMAS"})
        for (const char* schema : {"-", "public"})
            e.insert(QString("DEFAULT ACL %1 DEFAULT PRIVILEGES FOR %2").arg(schema, kind), {});
    for (const Table& t : ledgero::schema::businessTables()) {
        const QString n = t.name.toLower();
        e.insert("ACL public TABLE " + n, {});
        e.insert("COMMENT public TABLE " + n, {});
        for (const Column& c : t.columns) {
            e.insert("ACL public COLUMN " + n + "." + dumpedColumn(c), {});
            e.insert("COMMENT public COLUMN " + n + "." + dumpedColumn(c), {});
        }
        if (const QString seq = sequenceOf(t); !seq.isEmpty()) {
            e.insert("ACL public SEQUENCE " + seq, {});
            e.insert("COMMENT public SEQUENCE " + seq, {});
        }
    }
    for (const ledgero::schema::View& v : ledgero::schema::businessViews()) {
        e.insert("ACL public TABLE " + v.name.toLower(), {});
        e.insert("COMMENT public VIEW " + v.name.toLower(), {});
    }
    for (const QString& statement : ledgero::schema::indexStatements(Engine::PostgreSQL))
        e.insert("COMMENT public INDEX " + statement.section(' ', 2, 2).toLower(), {});
    return e;
}

// "FUNCTION public mc_ok(text)" -> "函数 mc_ok(text)".
QString describeEntry(const QString& entry) {
    static const std::pair<const char*, const char*> kinds[] = {
        {"EVENT TRIGGER", "事件触发器"},
        {"FK CONSTRAINT", "外键约束"},
        {"CHECK CONSTRAINT", "约束"},
        {"MATERIALIZED VIEW DATA", "物化视图数据"},
        {"MATERIALIZED VIEW", "物化视图"},
        {"TABLE DATA", "表数据"},
        {"SEQUENCE SET", "序列值"},
        {"SEQUENCE OWNED BY", "序列"},
        {"DEFAULT ACL", "默认权限"},
        {"LARGE OBJECT", "大对象"},
        {"FOREIGN TABLE", "外部表"},
        {"USER MAPPING", "用户映射"},
        {"PROCEDURAL LANGUAGE", "过程语言"},
        {"TRIGGER", "触发器"},
        {"FUNCTION", "函数"},
        {"PROCEDURE", "过程"},
        {"AGGREGATE", "聚合函数"},
        {"RULE", "规则"},
        {"VIEW", "视图"},
        {"EXTENSION", "扩展"},
        {"CONSTRAINT", "约束"},
        {"INDEX", "索引"},
        {"TABLE", "表"},
        {"SEQUENCE", "序列"},
        {"DEFAULT", "默认值"},
        {"TYPE", "类型"},
        {"DOMAIN", "域"},
        {"CAST", "类型转换"},
        {"OPERATOR", "运算符"},
        {"PUBLICATION", "发布"},
        {"SUBSCRIPTION", "订阅"},
        {"POLICY", "行安全策略"},
        {"ACL", "权限"},
        {"SCHEMA", "模式"},
        {"COMMENT", "注释"},
        {"BLOB", "大对象"},
        {"SERVER", "外部服务器"},
        {"COLLATION", "排序规则"},
        {"CONVERSION", "编码转换"},
        {"STATISTICS", "统计对象"},
        {"LANGUAGE", "过程语言"},
    };
    for (const auto& [desc, kind] : kinds) {
        const QString prefix = QString(desc) + ' ';
        if (!entry.startsWith(prefix))
            continue;
        QStringList words = entry.mid(prefix.size()).split(' ', Qt::SkipEmptyParts);
        if (words.size() > 1) // the schema, or "-" for none
            words.removeFirst();
        return QString::fromUtf8(kind) + ' ' + words.join(' ');
    }
    return QStringLiteral("对象 ") + entry;
}

struct TocLine {
    QString line; // as pg_restore -l wrote it, for a list file
    QString item; // "DESC schema tag owner"
};

std::vector<TocLine> readToc(const QString& tocFile, const ArchiveText& text) {
    QFile f(tocFile);
    if (!f.open(QIODevice::ReadOnly))
        throw ToolError(QStringLiteral("不能读取备份文件的表目录"));
    static const QRegularExpression item("^\\d+; \\d+ \\d+ (.*)$");
    std::vector<TocLine> out;
    for (const QString& line : text.decode(f.readAll()).split('\n')) {
        if (line.isEmpty() || line.startsWith(';'))
            continue;
        const QRegularExpressionMatch m = item.match(line);
        if (!m.hasMatch() || !m.captured(1).contains(' '))
            refuseStatement(line);
        out.push_back({line, m.captured(1)});
    }
    return out;
}

// "DESC schema tag owner" without its owner. A tag and an owner may both hold blanks, so the entry is the
// longest start, ended by a blank, that `expected` knows; otherwise all but the last word.
QString entryOf(const QString& item, const QHash<QString, Expected>& expected) {
    for (qsizetype blank = item.lastIndexOf(' '); blank > 0; blank = item.lastIndexOf(' ', blank - 1))
        if (expected.contains(item.left(blank)))
            return item.left(blank);
    return item.left(item.lastIndexOf(' '));
}

// What pg_dump writes for a shipped column.
QString dumpedType(const Column& c) {
    switch (c.kind) {
    case Kind::Identity:
        return "integer NOT NULL";
    case Kind::Integer:
        return "integer";
    case Kind::Text:
        return "public.citext";
    case Kind::Float:
        return "double precision";
    case Kind::Decimal:
        return "numeric(20,4)";
    case Kind::DateTime:
        return "timestamp without time zone";
    }
    return {};
}

struct DumpedTable {
    QString header;
    QString close;
    std::vector<std::pair<QString, QString>> columns;     // name (lower case unless quoted), definition
    std::vector<std::pair<QString, QString>> constraints; // name, definition
};

// The business tables as the archive's schema part defines them, read without a server.
QHash<QString, DumpedTable> dumpedTables(const QString& scriptFile, const ArchiveText& text) {
    QFile f(scriptFile);
    if (!f.open(QIODevice::ReadOnly))
        throw ToolError(QStringLiteral("不能读取备份文件的表目录"));
    QHash<QString, DumpedTable> tables;
    DumpedTable* current = nullptr;
    for (const QString& line : text.decode(f.readAll()).split('\n')) {
        if (!current) {
            if (line.startsWith("CREATE ") && line.contains(" TABLE ")) {
                int at = line.indexOf(" TABLE ") + 7;
                QString name = readIdentifier(line, at);
                while (at < line.size() && line[at] == '.') // schema-qualified: the last part names it
                    name = readIdentifier(line, ++at);
                current = &tables[name];
                current->header = line;
            } else if (!text.isFrame(line)) {
                refuseStatement(line);
            }
            continue;
        }
        if (line.startsWith(")")) {
            current->close = line;
            current = nullptr;
            continue;
        }
        QString item = line.trimmed();
        if (item.endsWith(','))
            item.chop(1);
        if (item.isEmpty())
            continue;
        int at = 0;
        if (item.startsWith("CONSTRAINT ")) {
            at = 11;
            const QString name = readIdentifier(item, at);
            current->constraints.emplace_back(name, item.mid(at).trimmed());
        } else {
            const QString name = readIdentifier(item, at);
            current->columns.emplace_back(name, item.mid(at).trimmed());
        }
    }
    return tables;
}

// Each business table as the shipped schema makes it: its columns with their types, the width checks
// and nothing else (no default, no generated column, no other constraint, no options).
void requireShippedDefinition(const Table& t, const DumpedTable& d) {
    const QString n = t.name.toLower();
    if (d.header != "CREATE TABLE public." + n + " (" || d.close != ");")
        refuseTable(t.name, d.header + " … " + d.close);
    for (const auto& [name, definition] : d.columns) {
        const Column* c = t.column(name);
        if (!c)
            refuseTable(t.name, QStringLiteral("本系统没有列 %1").arg(name));
        if (definition != dumpedType(*c))
            refuseTable(t.name, QStringLiteral("列 %1 %2").arg(name, definition));
    }
    QHash<QString, QString> checks;
    for (const Column& c : t.columns)
        if (c.kind == Kind::Text && c.width > 0)
            checks.insert(
                n + "_" + c.name.toLower() + "_check",
                QString("CHECK ((char_length((%1)::text) <= %2))").arg(c.name.toLower()).arg(c.width));
    for (const auto& [name, definition] : d.constraints)
        if (checks.value(name) != definition)
            refuseTable(t.name, QStringLiteral("约束 %1 %2").arg(name, definition));
}

// Receives the rows of the archive's data part.
class DataSink {
public:
    virtual ~DataSink() = default;
    virtual void beginTable(const Table&, const QStringList& /*columns*/) {}
    virtual void row(const QByteArray& /*line with its line break*/) {}
    virtual void endTable() {}
};

// Reads the data part of the archive that pg_restore writes for the listed entries, as it comes: COPY
// blocks of business tables (their rows go to `sink`), sequence values, and pg_restore's frame lines.
// Anything else is refused. Returns the last value of each sequence, by name.
class DataScriptReader {
public:
    DataScriptReader(DataSink& sink, const ArchiveText& text) : sink_(sink), text_(text) {}

    void line(const QByteArray& bytes) {
        if (table_) {
            if (bytes == "\\." || bytes == "\\.\r") {
                sink_.endTable();
                table_ = nullptr;
            } else {
                sink_.row(bytes + '\n');
            }
            return;
        }
        const QString text = text_.decode(bytes);
        if (text_.isFrame(text))
            return;
        static const QRegularExpression copy("^COPY public\\.(.+) \\((.*)\\) FROM stdin;$");
        static const QRegularExpression setval(
            "^SELECT pg_catalog\\.setval\\('public\\.([a-z0-9_]+)', (\\d+), (true|false)\\);$");
        if (const QRegularExpressionMatch m = copy.match(text); m.hasMatch())
            beginTable(text, m.captured(1), m.captured(2));
        else if (const QRegularExpressionMatch s = setval.match(text); s.hasMatch())
            sequenceValue(text, s.captured(1), s.captured(2).toLongLong(), s.captured(3) == "true");
        else
            refuseStatement(text);
    }

    QHash<QString, qint64> finish() {
        if (table_)
            throw BackupRefused(QStringLiteral("备份文件不完整：表 %1 的数据没有结尾").arg(table_->name));
        return sequences_;
    }

private:
    void beginTable(const QString& text, const QString& tableText, const QString& columnText) {
        int at = 0;
        const QString name = readIdentifier(tableText, at);
        const Table* t = at == tableText.size() ? ledgero::schema::findTable(name) : nullptr;
        if (!t || name != t->name.toLower() || copied_.contains(name))
            refuseStatement(text);
        QStringList columns;
        for (at = 0; at < columnText.size();) {
            const Column* c = t->column(readIdentifier(columnText, at));
            if (!c || columns.contains(c->name) ||
                (at < columnText.size() && !columnText.mid(at).startsWith(", ")))
                refuseStatement(text);
            columns << c->name;
            if (at < columnText.size())
                at += 2;
        }
        copied_.insert(name);
        table_ = t;
        sink_.beginTable(*t, columns);
    }

    void sequenceValue(const QString& text, const QString& name, qint64 value, bool called) {
        bool ours = false;
        for (const Table& t : ledgero::schema::businessTables())
            ours = ours || sequenceOf(t) == name;
        if (!ours || sequences_.contains(name))
            refuseStatement(text);
        sequences_.insert(name, called ? value : value - 1);
    }

    DataSink& sink_;
    const ArchiveText& text_;
    const Table* table_ = nullptr;
    QSet<QString> copied_;
    QHash<QString, qint64> sequences_;
};

// Runs pg_restore on the listed entries of the archive (no server: the script goes to its output) and
// hands the script to `sink` line by line while it is written.
QHash<QString, qint64> readDataScript(const QString& backupFile, const QString& listFile,
                                      const ArchiveText& text, const vorntools::PgClient& pg,
                                      DataSink& sink) {
    QProcess p;
    p.setProcessChannelMode(QProcess::SeparateChannels);
    p.setStandardInputFile(QProcess::nullDevice());
    p.start(pg.program("pg_restore"), {"--data-only", "--use-list=" + listFile, "--file=-", backupFile});
    if (!p.waitForStarted())
        throw ToolError("pg_restore: " + p.errorString());
    DataScriptReader reader(sink, text);
    for (;;) {
        while (p.canReadLine()) {
            QByteArray line = p.readLine();
            line.chop(1);
            reader.line(line);
        }
        if (p.state() == QProcess::NotRunning)
            break;
        // The longest a restore may take before it counts as failed.
        if (!p.waitForReadyRead(1200 * 1000) && p.state() != QProcess::NotRunning)
            throw ToolError(QStringLiteral("pg_restore: 超时"));
    }
    if (const QByteArray rest = p.readAll(); !rest.isEmpty())
        reader.line(rest);
    if (p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0) {
        const QString err = QString::fromLocal8Bit(p.readAllStandardError()).trimmed();
        throw ToolError("pg_restore: " + (err.isEmpty() ? p.errorString() : err));
    }
    return reader.finish();
}

PGconn* pgHandle(QSqlDatabase& db) {
    const QVariant v = db.driver()->handle();
    // Qt names the type by libpq's struct, pg_conn.
    if (!v.isValid() || (qstrcmp(v.typeName(), "PGconn*") != 0 && qstrcmp(v.typeName(), "pg_conn*") != 0))
        throw ToolError("no PostgreSQL handle");
    return *static_cast<PGconn* const*>(v.constData());
}

// How the backup's rows go into the live database.
struct RowEncoding {
    QString copy;           // the character set the COPY statements name
    bool toUtf8 = false;    // the rows are turned into UTF-8 here first
    bool byteWidth = false; // the database counts a text's bytes against its column's width
};

// A database in UTF8 (or EUC_CN) converts the rows from the archive's character set itself; a SQL_ASCII
// archive's rows hold what this system's programs wrote, UTF-8, and are checked as such. A SQL_ASCII
// database stores the bytes it is sent: a SQL_ASCII archive's as they were stored, any other's as the
// UTF-8 the programs read.
RowEncoding rowEncoding(QSqlDatabase& live, const ArchiveText& archive) {
    QSqlQuery q = vorntools::execute(live, "SELECT getdatabaseencoding()");
    if (!q.next() || q.value(0).toString() != "SQL_ASCII")
        return {archive.encoding() == "SQL_ASCII" ? QStringLiteral("UTF8") : archive.encoding()};
    if (archive.encoding() == "SQL_ASCII")
        return {QStringLiteral("SQL_ASCII"), false, true};
    return {QStringLiteral("UTF8"), archive.isForeign(), true};
}

// Copies the rows into the shipped tables with COPY statements made here from the shipped names.
class PgCopy : public DataSink {
public:
    PgCopy(PGconn* conn, const RowEncoding& encoding, const ArchiveText& archive)
        : conn_(conn), encoding_(encoding), archive_(archive.encoding()),
          converter_(encoding.toUtf8 ? archive.toUtf8() : nullptr) {}
    ~PgCopy() override {
        if (table_) {
            PQputCopyEnd(conn_, "restore stopped");
            lastError();
        }
    }
    PgCopy(const PgCopy&) = delete;
    PgCopy& operator=(const PgCopy&) = delete;

    void beginTable(const Table& t, const QStringList& columns) override {
        const QByteArray statement = ("COPY " + t.name + " (" + columns.join(", ") +
                                      ") FROM STDIN (ENCODING '" + encoding_.copy + "')")
                                         .toUtf8();
        PGresult* r = PQexec(conn_, statement.constData());
        const bool ok = PQresultStatus(r) == PGRES_COPY_IN;
        const QString err = QString::fromUtf8(PQresultErrorMessage(r)).trimmed();
        PQclear(r);
        if (!ok) {
            lastError();
            throw ToolError(err);
        }
        table_ = &t;
    }
    void row(const QByteArray& line) override {
        if (!converter_) {
            put(line);
            return;
        }
        qsizetype bad = 0;
        const std::optional<QByteArray> utf8 = converter_->convert(line, bad);
        if (!utf8)
            throw BackupRefused(
                QStringLiteral("备份文件中表 %1 的文字有 %2 字符集中不能转换为 UTF-8 的字节 %3")
                    .arg(table_->name, archive_, QString::fromLatin1(line.mid(bad, 2).toHex(' '))));
        put(*utf8);
    }
    void endTable() override {
        const Table* t = std::exchange(table_, nullptr);
        if (PQputCopyEnd(conn_, nullptr) != 1)
            throw ToolError(QString::fromUtf8(PQerrorMessage(conn_)).trimmed());
        if (const QString err = lastError(); !err.isEmpty()) {
            if (const Column* c = encoding_.byteWidth ? widthChecked(*t) : nullptr)
                throw BackupRefused(
                    QStringLiteral(
                        "数据库的字符集是 SQL_ASCII，文字的宽度按字节计算：备份中表 %1 列 %2 "
                        "有超过 %3 个字节（UTF-8）的文字，不能恢复到这个数据库，可以恢复到 UTF8 数据库")
                        .arg(t->name, c->name)
                        .arg(c->width));
            throw ToolError(err);
        }
    }

private:
    void put(const QByteArray& line) {
        if (PQputCopyData(conn_, line.constData(), static_cast<int>(line.size())) != 1)
            throw ToolError(QString::fromUtf8(PQerrorMessage(conn_)).trimmed());
    }

    // Reads every pending result, so the connection is free for the next statement; keeps the first
    // failure's constraint.
    QString lastError() {
        QString err;
        failedCheck_.clear();
        while (PGresult* r = PQgetResult(conn_)) {
            if (PQresultStatus(r) != PGRES_COMMAND_OK && err.isEmpty()) {
                err = QString::fromUtf8(PQresultErrorMessage(r)).trimmed();
                if (qstrcmp(PQresultErrorField(r, PG_DIAG_SQLSTATE), "23514") == 0)
                    failedCheck_ = QString::fromUtf8(PQresultErrorField(r, PG_DIAG_CONSTRAINT_NAME));
            }
            PQclear(r);
        }
        return err;
    }

    // The column whose width check the last COPY failed.
    const Column* widthChecked(const Table& t) const {
        for (const Column& c : t.columns)
            if (c.width > 0 && failedCheck_ == t.name.toLower() + "_" + c.name.toLower() + "_check")
                return &c;
        return nullptr;
    }

    PGconn* conn_;
    RowEncoding encoding_;
    QString archive_;
    std::unique_ptr<Utf8Converter> converter_;
    const Table* table_ = nullptr; // while its COPY runs
    QString failedCheck_;
};

// The live database's rights on the business tables, views and sequences, as the statements that give
// them again once the restore has made these anew: the owners first, then every grant, to PUBLIC too,
// on whole tables and on columns. Names are quoted by the server.
QStringList liveRights(QSqlDatabase& live) {
    QStringList names;
    for (const Table& t : ledgero::schema::businessTables()) {
        names << t.name.toLower();
        if (const QString seq = sequenceOf(t); !seq.isEmpty())
            names << seq;
    }
    for (const ledgero::schema::View& v : ledgero::schema::businessViews())
        names << v.name.toLower();
    static const QString grantee =
        "CASE a.grantee WHEN 0 THEN 'PUBLIC' ELSE quote_ident(pg_get_userbyid(a.grantee)) "
        "END || CASE WHEN a.is_grantable THEN ' WITH GRANT OPTION' ELSE '' END";
    QSqlQuery q = vorntools::execute(
        live,
        "WITH r AS (SELECT oid, relname, relkind, relowner, relacl FROM pg_class WHERE relnamespace = "
        "current_schema()::regnamespace AND relkind IN ('r', 'v', 'S') AND relname = ANY "
        "(string_to_array(:n, ','))) "
        "SELECT 1, format('ALTER %s %I OWNER TO %I', CASE relkind WHEN 'v' THEN 'VIEW' ELSE 'TABLE' END, "
        "relname, "
        "pg_get_userbyid(relowner)) FROM r WHERE relkind <> 'S' AND pg_get_userbyid(relowner) <> "
        "current_user "
        "UNION ALL SELECT 2, format('GRANT %s ON %s %I TO ', a.privilege_type, CASE relkind WHEN 'S' THEN "
        "'SEQUENCE' ELSE 'TABLE' END, relname) || " +
            grantee +
            " FROM r, aclexplode(r.relacl) a "
            "UNION ALL SELECT 3, format('GRANT %s (%I) ON TABLE %I TO ', a.privilege_type, c.attname, "
            "r.relname) || " +
            grantee +
            " FROM r JOIN pg_attribute c ON c.attrelid = r.oid AND c.attnum > 0 AND NOT c.attisdropped, "
            "aclexplode(c.attacl) a ORDER BY 1",
        {{":n", names.join(',')}});
    QStringList statements;
    while (q.next())
        statements << q.value(1).toString();
    return statements;
}

// Each identity goes on after the larger of the backup's last value and the highest id restored.
void setIdentities(QSqlDatabase& live, const QHash<QString, qint64>& backupValues) {
    for (const Table& t : ledgero::schema::businessTables()) {
        const Column* id = identityOf(t);
        if (!id)
            continue;
        QSqlQuery q = vorntools::execute(live, "SELECT COALESCE(MAX(" + id->name + "), 0) FROM " + t.name);
        const qint64 last =
            std::max(backupValues.value(sequenceOf(t), 0), q.next() ? q.value(0).toLongLong() : 0);
        if (last > 0)
            vorntools::execute(live, "SELECT setval(pg_get_serial_sequence(:t, :c), :v)",
                               {{":t", t.name}, {":c", id->name.toLower()}, {":v", last}});
    }
}

} // namespace

void requireBusinessTables(const std::function<QSet<QString>(const QString& table)>& columnsOf) {
    for (const Table& t : ledgero::schema::businessTables()) {
        const QSet<QString> present = columnsOf(t.name.toLower());
        if (present.isEmpty())
            throw BackupRefused(kNotOurs + QStringLiteral("缺少表 %1").arg(t.name));
        for (const Column& c : t.columns)
            if (!present.contains(c.name.toLower()))
                throw BackupRefused(kNotOurs + QStringLiteral("表 %1 缺少列 %2").arg(t.name, c.name));
    }
}

void requireShippedSqliteSchema(QSqlDatabase& backup) {
    // Functions that are not marked harmless stay out of the backup's schema, should anything of it be
    // evaluated on this connection.
    vorntools::execute(backup, "PRAGMA trusted_schema = OFF");
    const std::vector<SqliteObject> objects = sqliteObjects(backup);
    const QHash<QString, SqliteObject> shipped = shippedSqliteObjects();
    QHash<QString, QString> tables; // lower-case name -> CREATE statement
    for (const SqliteObject& o : objects)
        if (o.type == "table")
            tables.insert(o.name.toLower(), o.sql);
    requireBusinessTables([&](const QString& table) {
        QSet<QString> columns;
        if (!tables.contains(table))
            return columns;
        if (tables.value(table) == shipped.value(sqliteKey("table", table)).sql) {
            for (const Column& c : ledgero::schema::findTable(table)->columns)
                columns.insert(c.name.toLower());
            return columns;
        }
        QSqlQuery q(backup);
        q.prepare("SELECT name FROM pragma_table_info(:t)");
        q.bindValue(":t", table);
        if (!q.exec())
            throw BackupRefused(kNotOurs + ledgero::errorText(q));
        while (q.next())
            columns.insert(q.value(0).toString().toLower());
        return columns;
    });
    QStringList foreign;
    const SqliteObject* differing = nullptr;
    for (const SqliteObject& o : objects) {
        if (isSqliteStatistics(o))
            continue;
        const auto it = shipped.constFind(sqliteKey(o.type, o.name));
        if (it == shipped.cend())
            foreign << sqliteKind(o.type) + ' ' + o.name;
        else if (o.sql != it->sql && !isEarlierDefinition(o, *it) && !differing)
            differing = &o;
    }
    if (!foreign.isEmpty())
        refuseForeign(foreign);
    if (differing)
        throw BackupRefused(
            kNotOurs +
            QStringLiteral("%1 %2 的定义与本系统的不同").arg(sqliteKind(differing->type), differing->name));
}

void loadSqliteRows(QSqlDatabase& live, const QString& backupFile) {
    vorntools::execute(live, "PRAGMA trusted_schema = OFF");
    vorntools::execute(live, "ATTACH DATABASE :f AS backup", {{":f", backupFile}});
    struct Detach {
        QSqlDatabase& db;
        ~Detach() { QSqlQuery(db).exec("DETACH DATABASE backup"); }
    } detach{live};
    vorntools::execute(live, "BEGIN IMMEDIATE");
    try {
        makeShippedSchema(live, Engine::SQLite, true, "main.");
        for (const Table& t : ledgero::schema::businessTables())
            vorntools::execute(live, "INSERT INTO main." + t.name + " (" + columnList(t) + ") SELECT " +
                                         columnList(t) + " FROM backup." + t.name);
        // AUTOINCREMENT never gives out an id the backup's database already gave out.
        const bool counted =
            vorntools::execute(live, "SELECT 1 FROM backup.sqlite_master WHERE name = 'sqlite_sequence'")
                .next();
        for (const Table& t : ledgero::schema::businessTables()) {
            const Column* id = identityOf(t);
            if (!id || !counted)
                continue;
            QSqlQuery q = vorntools::execute(
                live, "SELECT seq FROM backup.sqlite_sequence WHERE name = :n AND typeof(seq) = 'integer'",
                {{":n", t.name}});
            if (!q.next())
                continue;
            const qint64 seq = q.value(0).toLongLong();
            q.finish();
            vorntools::execute(live, "UPDATE main.sqlite_sequence SET seq = :s WHERE name = :n AND seq < :t",
                               {{":s", seq}, {":n", t.name}, {":t", seq}});
            vorntools::execute(live,
                               "INSERT INTO main.sqlite_sequence (name, seq) SELECT :n, :s WHERE NOT EXISTS "
                               "(SELECT 1 FROM main.sqlite_sequence WHERE name = :m)",
                               {{":n", t.name}, {":s", seq}, {":m", t.name}});
        }
        vorntools::execute(live, "COMMIT");
    } catch (...) {
        QSqlQuery(live).exec("ROLLBACK");
        throw;
    }
}

PgBackupData inspectPgBackup(const QString& backupFile, const vorntools::PgClient& pg,
                             const vorn::ConnectionSettings& s) {
    const QString folder = QFileInfo(backupFile).path() + "/";
    const QString tocFile = folder + "toc.list";
    // pg_restore reads nothing but the file here: when it fails, the file is no archive it can read.
    const ArchiveText text = [&] {
        try {
            ArchiveText t = archiveText(backupFile, folder, pg, s);
            vorntools::runPgProgram(pg, "pg_restore", {"--list", "--file=" + tocFile, backupFile}, s);
            return t;
        } catch (const vorntools::ProgramFailed& e) {
            throw BackupRefused(QStringLiteral("备份文件已损坏：") + e.text());
        }
    }();
    const std::vector<TocLine> toc = readToc(tocFile, text);

    const QHash<QString, Expected> expected = expectedEntries();
    QStringList tableLines, dataLines, foreign;
    QSet<QString> seen;
    for (const TocLine& l : toc) {
        const QString key = entryOf(l.item, expected);
        // Default privileges come once for each role that has them: their entry goes with its role.
        const QString once = key.startsWith("DEFAULT ACL ") ? l.item : key;
        if (!expected.contains(key) || seen.contains(once)) {
            foreign << describeEntry(key);
            continue;
        }
        seen.insert(once);
        const Expected e = expected.value(key);
        if (e.role == Role::Table)
            tableLines << l.line;
        else if (e.role == Role::Data || e.role == Role::SequenceSet)
            dataLines << l.line;
    }

    // The business tables' definitions, as the archive would make them.
    QHash<QString, DumpedTable> tables;
    if (!tableLines.isEmpty()) {
        writeList(folder + "tables.list", tableLines);
        vorntools::runPgProgram(pg, "pg_restore",
                                {"--schema-only", "--no-owner", "--no-acl",
                                 "--use-list=" + folder + "tables.list", "--file=" + folder + "tables.sql",
                                 backupFile},
                                s);
        tables = dumpedTables(folder + "tables.sql", text);
    }
    requireBusinessTables([&](const QString& table) {
        QSet<QString> columns;
        for (const auto& column : tables.value(table).columns)
            columns.insert(column.first.toLower());
        return columns;
    });
    if (!foreign.isEmpty())
        refuseForeign(foreign);
    for (const Table& t : ledgero::schema::businessTables())
        requireShippedDefinition(t, tables.value(t.name.toLower()));

    PgBackupData data{folder + "data.list", text.encoding()};
    writeList(data.listFile, dataLines);
    DataSink nothing; // every line of the data part is read once before the live database is touched
    readDataScript(backupFile, data.listFile, text, pg, nothing);
    return data;
}

void loadPgRows(QSqlDatabase& live, const QString& backupFile, const PgBackupData& data,
                const vorntools::PgClient& pg) {
    QSet<QString> extensions;
    for (QSqlQuery q = vorntools::execute(live, "SELECT extname FROM pg_extension"); q.next();)
        extensions.insert(q.value(0).toString());
    const ArchiveText text = namedText(data.encoding);
    const RowEncoding encoding = rowEncoding(live, text);
    PGconn* conn = pgHandle(live);
    if (!live.transaction())
        throw ToolError(live.lastError().text());
    try {
        // Another program that connected after the check holds its locks: fail rather than wait.
        vorntools::execute(live, "SET LOCAL lock_timeout = '10s'");
        if (!extensions.contains("citext"))
            vorntools::execute(live, "CREATE EXTENSION citext");
        // Read in the transaction, so no grant made meanwhile is lost.
        const QStringList rights = liveRights(live);
        makeShippedSchema(live, Engine::PostgreSQL, extensions.contains("pg_trgm"), QString());
        for (const QString& statement : rights)
            vorntools::execute(live, statement);
        QHash<QString, qint64> sequences;
        {
            PgCopy copy(conn, encoding, text);
            sequences = readDataScript(backupFile, data.listFile, text, pg, copy);
        }
        setIdentities(live, sequences);
        if (!live.commit())
            throw ToolError(live.lastError().text());
    } catch (...) {
        live.rollback();
        throw;
    }
}

} // namespace savorex
