#include "data_module.h"

#include "config.h"
#include "gridspill/gridspill.h"
#include "ledgero/dialect.h"
#include "ledgero/owner_files.h"
#include "ledgero/schema.h"
#include "ledgero/scratch.h"

#include <QFile>
#include <QFileInfo>
#include <QSqlDriver>
#include <QSqlError>
#include <QSqlField>
#include <QUuid>
#include <algorithm>
#include <cstdio>
#include <map>

namespace vorn {

void requeryModel(QSqlQueryModel* model, QSqlDatabase db, const ledgero::Sql& sql) {
    ledgero::ensureOpen(db);
    QSqlQuery q(db); // a model needs a scrollable query
    ledgero::prepare(q, sql);
    ledgero::exec(q);
    model->setQuery(std::move(q));
    gridspill::fetchAll(*model);
}

TVORN_DATA* VORN_DATA = nullptr;

namespace {

const QString kCursor = QStringLiteral("vorn_goods_list");

// `sql` with each bound value written in as the driver's own literal: DECLARE cannot be prepared with
// parameters, and the PostgreSQL driver writes bound values into its EXECUTE the same way. Marks are
// replaced outside quoted text only, whole names only (":a" never touches ":ab" or "::text").
QString withLiterals(const ledgero::Sql& sql, const QSqlDriver* driver) {
    std::map<QString, QString> literals;
    for (const auto& [name, value] : sql.binds) {
        QSqlField field(QString(), value.metaType());
        field.setValue(value);
        literals[name] = driver->formatValue(field);
    }
    const QString& text = sql.text;
    const auto isNameChar = [](QChar c) { return c.isLetterOrNumber() || c == '_'; };
    QString out;
    out.reserve(text.size());
    bool quoted = false;
    for (qsizetype i = 0; i < text.size();) {
        const QChar c = text[i];
        if (c == '\'') {
            quoted = !quoted;
        } else if (!quoted && c == ':' && (i == 0 || text[i - 1] != ':') && i + 1 < text.size() &&
                   isNameChar(text[i + 1]) && text[i + 1] != ':') {
            qsizetype end = i + 1;
            while (end < text.size() && isNameChar(text[end]))
                ++end;
            const auto found = literals.find(text.mid(i, end - i));
            if (found == literals.end())
                throw ledgero::DbError("no value bound for " + text.mid(i, end - i));
            out += found->second;
            i = end;
            continue;
        }
        out += c;
        ++i;
    }
    return out;
}

} // namespace

GoodsListModel::GoodsListModel(QObject* parent) : QSqlQueryModel(parent) {
    // Connected before any view: whoever hears of a new statement fetches once the reset is over.
    connect(this, &QAbstractItemModel::modelReset, this, [this] {
        if (settingQuery_)
            busy_ = true;
    });
}

GoodsListModel::~GoodsListModel() {
    closeConnection();
}

void GoodsListModel::open(QSqlDatabase& business, const ledgero::Sql& sql) {
    ledgero::ensureOpen(business);
    if (ledgero::engineOf(business) != ledgero::Engine::PostgreSQL) {
        endCursor();
        QSqlQuery q(business);
        ledgero::prepare(q, sql);
        ledgero::exec(q);
        paged_ = false;
        rest_.clear();
        // Rows come after the reset, not inside it, so that views see a reset and then an insertion.
        // The base model reads the first rows inside its reset, as before.
        settingQuery_ = true;
        setQuery(std::move(q));
        settingQuery_ = busy_ = false;
        return;
    }
    if (!list_.isValid() || !list_.isOpen()) {
        if (listName_.isEmpty())
            listName_ = "goods_list_" + QUuid::createUuid().toString(QUuid::WithoutBraces);
        list_ = QSqlDatabase::cloneDatabase(business, listName_);
        ledgero::ensureOpen(list_);
        // The list reads the tables the business connection reads.
        QSqlQuery path = ledgero::run(business, ledgero::Sql("SELECT current_setting('search_path')", {}));
        if (path.next())
            ledgero::run(list_, ledgero::Sql("SELECT set_config('search_path', :p, false)",
                                             {{":p", path.value(0).toString()}}));
    }
    endCursor();
    const QString declare =
        "DECLARE " + kCursor + " NO SCROLL CURSOR FOR " + withLiterals(sql, list_.driver());
    QSqlQuery q(list_);
    if (!q.exec("START TRANSACTION READ ONLY"))
        throw ledgero::DbError(q.lastError().text());
    cursor_ = true;
    if (!q.exec(declare)) {
        const QString fault = q.lastError().text();
        endCursor();
        throw ledgero::DbError(fault);
    }
    QSqlQuery first = fetchPage();
    paged_ = true;
    rest_.clear();
    firstPage_ = std::max(0, first.size());
    if (firstPage_ < kPage)
        endCursor();
    // The base model asks for more rows while it takes the page; the next page waits for the grid.
    settingQuery_ = true;
    setQuery(std::move(first));
    settingQuery_ = busy_ = false;
}

QSqlQuery GoodsListModel::fetchPage() {
    QSqlQuery q(list_);
    if (!q.exec(QString("FETCH %1 FROM %2").arg(kPage).arg(kCursor))) {
        const QString fault = q.lastError().text();
        endCursor();
        throw ledgero::DbError(fault);
    }
    return q;
}

void GoodsListModel::endCursor() {
    if (!cursor_ || settingQuery_)
        return;
    cursor_ = false;
    // Ending the read transaction closes its cursor; a failure leaves nothing to undo.
    QSqlQuery(list_).exec("ROLLBACK");
}

void GoodsListModel::clear() {
    endCursor();
    paged_ = false;
    firstPage_ = 0;
    rest_.clear();
    QSqlQueryModel::clear();
}

void GoodsListModel::closeConnection() {
    if (listName_.isEmpty())
        return;
    clear(); // the rows held read from the connection that goes
    list_.close();
    list_ = QSqlDatabase();
    QSqlDatabase::removeDatabase(listName_);
    listName_.clear();
}

int GoodsListModel::rowCount(const QModelIndex& parent) const {
    if (!paged_ || parent.isValid())
        return QSqlQueryModel::rowCount(parent);
    return firstPage_ + int(rest_.size());
}

QVariant GoodsListModel::data(const QModelIndex& item, int role) const {
    if (!paged_ || !item.isValid() || item.row() < firstPage_)
        return QSqlQueryModel::data(item, role);
    if (role != Qt::DisplayRole && role != Qt::EditRole)
        return {};
    const size_t row = size_t(item.row() - firstPage_);
    if (row >= rest_.size() || item.column() < 0 || item.column() >= int(rest_[row].size()))
        return {};
    return rest_[row][item.column()];
}

bool GoodsListModel::canFetchMore(const QModelIndex& parent) const {
    if (!paged_)
        return QSqlQueryModel::canFetchMore(parent);
    return !parent.isValid() && cursor_;
}

void GoodsListModel::fetchMore(const QModelIndex& parent) {
    // No fetch starts while a reset or the rows of the last fetch are being announced: the views
    // (and whatever listens to them) ask again once it is over.
    if (busy_ || parent.isValid())
        return;
    if (!paged_) {
        busy_ = true;
        QSqlQueryModel::fetchMore(parent);
        busy_ = false;
        return;
    }
    if (!cursor_ || settingQuery_)
        return;
    std::vector<QVariantList> page;
    try {
        QSqlQuery q = fetchPage();
        const int columns = q.record().count();
        while (q.next()) {
            QVariantList values;
            values.reserve(columns);
            for (int c = 0; c < columns; ++c)
                values.append(q.value(c));
            page.push_back(std::move(values));
        }
    } catch (const ledgero::DbError&) {
        return; // the list ends where its cursor failed
    }
    if (page.size() < size_t(kPage))
        endCursor();
    if (page.empty())
        return;
    const int first = rowCount();
    busy_ = true;
    beginInsertRows(QModelIndex(), first, first + int(page.size()) - 1);
    for (QVariantList& values : page)
        rest_.push_back(std::move(values));
    endInsertRows();
    busy_ = false;
}

ConnectionSettings readConnectionSettings(const QString& programFolder) {
    ConnectionSettings s;
    const QString path = programFolder + "vorn.ini";
    s.driver = iniRead(path, "sqlserver", "vorn_driver", "sqlite").trimmed().toLower();
    s.server = iniRead(path, "sqlserver", "vorn_server", "");
    s.database = iniRead(path, "sqlserver", "vorn_db", "hoxe");
    s.user = iniRead(path, "sqlserver", "vorn_user", "sa");
    s.password = iniRead(path, "sqlserver", "vorn_password", "");
    return s;
}

QSqlDatabase businessConnection(const ConnectionSettings& s, const QString& programFolder,
                                const QString& connectionName) {
    if (s.driver == "postgresql")
        return ledgero::addPostgres(
            connectionName,
            {s.server.section(':', 0, 0), s.server.section(':', 1).toInt(), s.database, s.user, s.password});
    return ledgero::addSqlite(connectionName, programFolder + "data/" + s.database + ".db");
}

namespace {
// SQLite would create a missing file on open; a missing database is a failed connection instead.
bool openExisting(QSqlDatabase& db, ledgero::SqliteJournal journal) {
    if (db.isOpen())
        return true;
    if (ledgero::engineOf(db) == ledgero::Engine::PostgreSQL)
        return db.open();
    return QFileInfo(db.databaseName()).isFile() && ledgero::openSqlite(db, journal);
}
} // namespace

TVORN_DATA::TVORN_DATA(const QString& programFolder, QObject* parent)
    : QObject(parent), QMC(new GoodsListModel(this)), folder_(programFolder) {
    mainName_ = "AC_VORNZ_" + QUuid::createUuid().toString(QUuid::WithoutBraces);
    AC_VORNZ = businessConnection(readConnectionSettings(folder_), folder_, mainName_);
    setUpScratch();
}

TVORN_DATA::TVORN_DATA(const QString& programFolder, const QSqlDatabase& business, QObject* parent)
    : QObject(parent), AC_VORNZ(business), QMC(new GoodsListModel(this)), folder_(programFolder) {
    setUpScratch();
}

void TVORN_DATA::setUpScratch() {
    scratchName_ = "AC_VORNFZ_" + QUuid::createUuid().toString(QUuid::WithoutBraces);
    AC_VORNFZ = ledgero::addSqlite(scratchName_, folder_ + "data/" + ledgero::scratch::kScratchFile);
}

TVORN_DATA::~TVORN_DATA() {
    delete QMC;
    QMC = nullptr;
    closeConnections();
    AC_VORNZ = QSqlDatabase();
    AC_VORNFZ = QSqlDatabase();
    if (!mainName_.isEmpty())
        QSqlDatabase::removeDatabase(mainName_);
    QSqlDatabase::removeDatabase(scratchName_);
    if (VORN_DATA == this)
        VORN_DATA = nullptr;
}

bool TVORN_DATA::openConnections() {
    fault_.clear();
    if (!openExisting(AC_VORNZ, ledgero::SqliteJournal::Wal))
        return false;
    try {
        if (!ledgero::holdBooksShared(AC_VORNZ))
            fault_ = QString::fromUtf8(ledgero::kRestoreRunningText);
    } catch (const std::exception& e) {
        fault_ = QString::fromUtf8(e.what());
    }
    if (!fault_.isEmpty()) {
        AC_VORNZ.close();
        return false;
    }
    // A database made by an older version gets the indexes the statements rely on. Without them (a
    // login that may not create indexes) everything still works, only slower.
    try {
        ledgero::schema::ensureIndexes(AC_VORNZ);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "vorn: indexes not created: %s\n", e.what());
    }
    // The scratch file holds the staged lines with their costs: its owner's alone, however it was made.
    ledgero::keepToOwner(AC_VORNFZ.databaseName());
    // The scratch file is replaced by a file copy at exit, so it keeps the rollback journal.
    if (!openExisting(AC_VORNFZ, ledgero::SqliteJournal::Rollback))
        return false;
    // A scratch file left by an older build gets the columns this build stages into.
    try {
        ledgero::scratch::addMissingColumns(AC_VORNFZ);
    } catch (const std::exception&) {
        return false;
    }
    return true;
}

ledgero::Sql TVORN_DATA::goodsListSql() {
    return ledgero::Sql("select mc.*,ckmc.mc as hw1,mcfl.mc as mcfl1 from mc \n"
                        " left join ckmc on ckmc.bm=mc.hw\n"
                        " left join mcfl on mcfl.bm=mc.mcfl\n"
                        "WHERE (XZ<>'1')",
                        {});
}

void TVORN_DATA::requeryGoods(const ledgero::Sql& sql) {
    QMC->open(AC_VORNZ, sql);
}

void TVORN_DATA::openGoodsList() {
    requeryGoods(goodsListSql());
}

void TVORN_DATA::closeConnections() {
    if (QMC) {
        QMC->clear();
        QMC->closeConnection();
    }
    AC_VORNZ.close();
    AC_VORNFZ.close();
}

bool TVORN_DATA::resetScratchDatabase() const {
    const QString target = folder_ + "data/" + ledgero::scratch::kScratchFile;
    const QString temp = target + ".new";
    QFile::remove(temp);
    if (!ledgero::copyForOwner(folder_ + "backup/" + ledgero::scratch::kScratchFile, temp))
        return false;
    // rename(2) replaces the old file in one step, so no half-copied scratch database is ever seen.
    const bool ok =
        std::rename(QFile::encodeName(temp).constData(), QFile::encodeName(target).constData()) == 0;
    for (const char* suffix : {"-journal", "-wal", "-shm"})
        QFile::remove(target + suffix);
    return ok;
}

} // namespace vorn
