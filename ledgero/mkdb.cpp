// Build tool: writes the shipped business database (SQLite file and PostgreSQL script).
#include "ledgero/schema.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QSqlDatabase>
#include <cstdio>

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    if (argc != 3) {
        std::fprintf(stderr, "usage: vorn_mkdb <data folder> <administrator password>\n");
        return 2;
    }
    const QString dir = QString::fromLocal8Bit(argv[1]);
    const QString password = QString::fromLocal8Bit(argv[2]);
    QDir().mkpath(dir);
    const QString dbPath = dir + "/vorn_rtwp.db";
    const QString tmpPath = dbPath + ".tmp";
    QFile::remove(tmpPath);
    try {
        {
            QSqlDatabase db = QSqlDatabase::addDatabase("QSQLITE", "mkdb");
            db.setDatabaseName(tmpPath);
            ledgero::schema::createDatabase(db, password);
            db.close();
        }
        QSqlDatabase::removeDatabase("mkdb");
        QFile::remove(dbPath);
        if (!QFile::rename(tmpPath, dbPath))
            throw std::runtime_error("cannot write " + dbPath.toStdString());
        QFile sql(dir + "/vorn_rtwp.sql");
        if (!sql.open(QIODevice::WriteOnly | QIODevice::Truncate))
            throw std::runtime_error("cannot write " + sql.fileName().toStdString());
        sql.write(ledgero::schema::postgresScript(password).toUtf8());
    } catch (const std::exception& e) {
        std::fprintf(stderr, "vorn_mkdb: %s\n", e.what());
        return 1;
    }
    return 0;
}
