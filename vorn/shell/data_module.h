#pragma once
// The data module: the business connection, the workstation's scratch connection and the shared
// goods list, owned for the whole run.
#include "ledgero/dbutil.h"

#include <QObject>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QSqlQueryModel>
#include <QString>
#include <memory>

namespace vorn {

// Gives a list model a new statement, opens it and reads every row; throws ledgero::DbError.
void requeryModel(QSqlQueryModel* model, QSqlDatabase db, const ledgero::Sql& sql);

struct ConnectionSettings {
    QString driver = "sqlite"; // "sqlite" or "postgresql"
    QString server;            // PostgreSQL host[:port]
    QString database = "hoxe";
    QString user = "sa";
    QString password;
};

// Section "sqlserver" of vorn.ini in `programFolder`, with the defaults for missing keys.
ConnectionSettings readConnectionSettings(const QString& programFolder);

// Sets up a business connection from the settings without opening it. The login goes through the
// driver's setters, so no character of it can change the connection. SQLite files are never created.
QSqlDatabase businessConnection(const ConnectionSettings& s, const QString& programFolder,
                                const QString& connectionName);

class TVORN_DATA : public QObject {
    Q_OBJECT
public:
    explicit TVORN_DATA(const QString& programFolder, QObject* parent = nullptr);
    // Uses an already set-up business connection instead of the one vorn.ini describes (tests).
    TVORN_DATA(const QString& programFolder, const QSqlDatabase& business, QObject* parent = nullptr);
    ~TVORN_DATA() override;

    // Opens the business connection, then the scratch one; false when either fails.
    bool openConnections();
    // Opens the shared goods list; throws when its statement fails.
    void openGoodsList();
    void closeConnections();
    // Replaces data/vornfz.db by the clean copy in backup/ (copy to a temporary name, then rename).
    bool resetScratchDatabase() const;

    // Gives the shared goods list a new statement and opens it; throws when the statement fails. Its
    // first rows are read at once, the rest as the grids scroll (QMC->fetchMore).
    void requeryGoods(const ledgero::Sql& sql);

    QSqlDatabase AC_VORNZ;
    QSqlDatabase AC_VORNFZ;
    QSqlQueryModel* QMC; // also the grids' data source (dmc)

    static ledgero::Sql goodsListSql();

private:
    void setUpScratch();

    QString folder_;
    QString mainName_, scratchName_;
};

// The one instance, made by the start-up.
extern TVORN_DATA* VORN_DATA;

} // namespace vorn
