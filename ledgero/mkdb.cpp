// Build tool: writes the shipped business database (SQLite file and PostgreSQL script), the empty
// scratch database with its clean copy, and the export template.
#include "ledgero/dbutil.h"
#include "ledgero/owner_files.h"
#include "ledgero/schema.h"
#include "ledgero/scratch.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QSqlDatabase>
#include <cstdio>
#include <functional>

namespace {

// Every file made here is readable by its owner only: the shipped database holds the administrator's
// password digest, the scratch database will hold staged lines, and copies keep the mode they find.
void requireOwnerFile(bool made, const QString& why) {
    if (!made)
        throw std::runtime_error("cannot write " + why.toStdString());
}

// Builds the SQLite file under a temporary name and renames it into place, so a failed run never
// leaves a half-made file behind.
void writeSqlite(const QString& path, const std::function<void(QSqlDatabase&)>& fill) {
    const QString tmpPath = path + ".tmp";
    QFile::remove(tmpPath);
    QString why;
    requireOwnerFile(ledgero::createForOwner(tmpPath, &why), why); // SQLite keeps the mode of the file
    {
        // Shipped files are copied whole, so they keep the rollback journal; the program switches its
        // working copy of the business database to WAL when it opens it.
        QSqlDatabase db = ledgero::connectSqlite("mkdb", tmpPath, ledgero::SqliteJournal::Rollback);
        fill(db);
        db.close();
    }
    QSqlDatabase::removeDatabase("mkdb");
    QFile::remove(path);
    if (!QFile::rename(tmpPath, path))
        throw std::runtime_error("cannot write " + path.toStdString());
}

void copyOver(const QString& from, const QString& to) {
    QFile::remove(to);
    QString why;
    requireOwnerFile(ledgero::copyForOwner(from, to, &why), why);
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    if (argc != 4) {
        std::fprintf(stderr, "usage: vorn_mkdb <data folder> <backup folder> <administrator password>\n");
        return 2;
    }
    const QString dir = QString::fromLocal8Bit(argv[1]);
    const QString backupDir = QString::fromLocal8Bit(argv[2]);
    const QString password = QString::fromLocal8Bit(argv[3]);
    QDir().mkpath(dir);
    QDir().mkpath(backupDir);
    try {
        writeSqlite(dir + "/vorn_rtwp.db",
                    [&](QSqlDatabase& db) { ledgero::schema::createDatabase(db, password); });
        QFile sql(dir + "/vorn_rtwp.sql");
        sql.remove();
        if (!sql.open(QIODevice::WriteOnly | QIODevice::NewOnly,
                      QFileDevice::ReadOwner | QFileDevice::WriteOwner))
            throw std::runtime_error("cannot write " + sql.fileName().toStdString());
        sql.write(ledgero::schema::postgresScript(password).toUtf8());

        const QString scratchName = QString::fromLatin1(ledgero::scratch::kScratchFile);
        const QString cleanScratch = backupDir + "/" + scratchName;
        writeSqlite(cleanScratch, ledgero::scratch::createScratchDatabase);
        copyOver(cleanScratch, dir + "/" + scratchName);
        writeSqlite(dir + "/" + QString::fromLatin1(ledgero::scratch::kExportTemplate),
                    ledgero::scratch::createExportTemplate);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "vorn_mkdb: %s\n", e.what());
        return 1;
    }
    return 0;
}
