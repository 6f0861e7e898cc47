#pragma once
// The data module: the business connection, the workstation's scratch connection and the shared
// goods list, owned for the whole run.
#include "ledgero/dbutil.h"

#include <QObject>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QSqlQueryModel>
#include <QString>
#include <QVariantList>
#include <memory>
#include <vector>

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

// The shared goods list. SQLite hands its rows over as they are asked for; PostgreSQL's driver reads a
// whole result at once, so there the list reads a server-side cursor a page at a time, on a read-only
// connection of its own (never the one the saves write on), as the grids scroll. Its users see a
// QSqlQueryModel: record(row), rowCount() of the rows fetched so far, canFetchMore()/fetchMore().
class GoodsListModel : public QSqlQueryModel {
public:
    explicit GoodsListModel(QObject* parent = nullptr);
    ~GoodsListModel() override;

    // Runs `sql` on `business` (on PostgreSQL through the list's own connection, made from it) and
    // shows its first rows; throws ledgero::DbError when the statement fails.
    void open(QSqlDatabase& business, const ledgero::Sql& sql);
    void clear() override;
    // Empties the list, ends its cursor and closes its own connection.
    void closeConnection();

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& item, int role = Qt::DisplayRole) const override;
    bool canFetchMore(const QModelIndex& parent = QModelIndex()) const override;
    void fetchMore(const QModelIndex& parent = QModelIndex()) override;

    static constexpr int kPage = 256;

private:
    void endCursor();
    QSqlQuery fetchPage();

    QSqlDatabase list_; // PostgreSQL only
    QString listName_;
    bool paged_ = false;  // rows past the first page come from rest_
    bool cursor_ = false; // a cursor (and its read transaction) is open on list_
    bool settingQuery_ = false;
    bool busy_ = false; // a reset or an insertion is being announced
    int firstPage_ = 0; // rows the base model holds
    std::vector<QVariantList> rest_;
};

class TVORN_DATA : public QObject {
    Q_OBJECT
public:
    explicit TVORN_DATA(const QString& programFolder, QObject* parent = nullptr);
    // Uses an already set-up business connection instead of the one vorn.ini describes (tests).
    TVORN_DATA(const QString& programFolder, const QSqlDatabase& business, QObject* parent = nullptr);
    ~TVORN_DATA() override;

    // Opens the business connection, then the scratch one; false when either fails. The business
    // connection keeps the program's shared hold on the books while it is open (a restore needs them
    // alone); while a restore holds them the program does not connect.
    bool openConnections();
    // Why the last openConnections failed, when it knows more than that it did: empty otherwise.
    QString connectionFault() const { return fault_; }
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
    GoodsListModel* QMC; // also the grids' data source (dmc)

    static ledgero::Sql goodsListSql();

private:
    void setUpScratch();

    QString folder_;
    QString mainName_, scratchName_;
    QString fault_;
};

// The one instance, made by the start-up.
extern TVORN_DATA* VORN_DATA;

} // namespace vorn
