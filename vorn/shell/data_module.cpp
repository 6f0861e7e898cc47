#include "data_module.h"

#include "config.h"
#include "ledgero/scratch.h"

#include <QFile>
#include <QFileInfo>
#include <QSqlError>
#include <QUuid>
#include <cstdio>

namespace vorn {

void requeryModel(QSqlQueryModel* model, QSqlDatabase db, const ledgero::Sql& sql) {
    ledgero::ensureOpen(db);
    QSqlQuery q(db); // a model needs a scrollable query
    ledgero::prepare(q, sql);
    ledgero::exec(q);
    model->setQuery(std::move(q));
    while (model->canFetchMore())
        model->fetchMore();
}

TVORN_DATA* VORN_DATA = nullptr;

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
    : QObject(parent), QMC(new QSqlQueryModel(this)), folder_(programFolder) {
    mainName_ = "AC_VORNZ_" + QUuid::createUuid().toString(QUuid::WithoutBraces);
    AC_VORNZ = businessConnection(readConnectionSettings(folder_), folder_, mainName_);
    setUpScratch();
}

TVORN_DATA::TVORN_DATA(const QString& programFolder, const QSqlDatabase& business, QObject* parent)
    : QObject(parent), AC_VORNZ(business), QMC(new QSqlQueryModel(this)), folder_(programFolder) {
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
    // The scratch file is replaced by a file copy at exit, so it keeps the rollback journal.
    if (!openExisting(AC_VORNZ, ledgero::SqliteJournal::Wal) ||
        !openExisting(AC_VORNFZ, ledgero::SqliteJournal::Rollback))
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
    requeryModel(QMC, AC_VORNZ, sql);
}

void TVORN_DATA::openGoodsList() {
    requeryGoods(goodsListSql());
}

void TVORN_DATA::closeConnections() {
    if (QMC)
        QMC->clear();
    AC_VORNZ.close();
    AC_VORNFZ.close();
}

bool TVORN_DATA::resetScratchDatabase() const {
    const QString target = folder_ + "data/" + ledgero::scratch::kScratchFile;
    const QString temp = target + ".new";
    QFile::remove(temp);
    if (!QFile::copy(folder_ + "backup/" + ledgero::scratch::kScratchFile, temp))
        return false;
    // rename(2) replaces the old file in one step, so no half-copied scratch database is ever seen.
    const bool ok =
        std::rename(QFile::encodeName(temp).constData(), QFile::encodeName(target).constData()) == 0;
    for (const char* suffix : {"-journal", "-wal", "-shm"})
        QFile::remove(target + suffix);
    return ok;
}

} // namespace vorn
