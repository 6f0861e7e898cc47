#pragma once
// Moving the whole business database to and from an exchange file: an SQLite copy of the export
// template holding every row of every business table, identities and NULLs as they are.
#include <QSqlDatabase>
#include <QString>
#include <functional>
#include <stdexcept>

namespace vorn::admin {

class ExchangeError : public std::runtime_error {
public:
    explicit ExchangeError(const QString& message)
        : std::runtime_error(message.toStdString()), message_(message) {}
    QString message() const { return message_; }

private:
    QString message_;
};

// Copies `templatePath` into `folder` and writes every row of every business table into the copy,
// reading one consistent state of the server. Operators' password digests stay behind. The copy is
// written under a passing name and only once complete gets the name "<stamp>.db" ("<stamp>_2.db", ...
// when that name is taken, so no earlier export is ever overwritten). Returns the new file's path; on
// failure nothing is left in `folder` and ExchangeError is thrown. The passing files that a killed
// export left in `folder` are removed first, unless another export is still writing them. Administrator's
// work: throws RightRefused (vorn/shell/rights.h), writing nothing, for any other `actingOperator`.
QString exportDatabase(QSqlDatabase& server, const QString& actingOperator, const QString& templatePath,
                       const QString& folder, const QString& stamp);

// Appends the rows of every business table of the exchange file `sourcePath` to the server table of
// the same name, identity values included, in one transaction: all of it or, on any error, nothing.
// The identities are what keeps sale lines on their batches, so the import fills an empty database: a
// row whose identity the server already holds, or that has none, refuses the whole import.
// Operators and their rights stay as they are; "lbmc" is filled only while it is empty. On PostgreSQL
// the identity sequences are moved past the imported values. Throws ExchangeError; RightRefused, as
// the export, for anyone but the administrator.
void importDatabase(QSqlDatabase& server, const QString& actingOperator, const QString& sourcePath);

// Called after each table the export has written, while the new file is still incomplete; what it
// throws fails the export. Lets tests look at the folder midway or fail the export there. An empty
// function removes it.
using ExportProbe = std::function<void(const QString& table)>;
void setExportProbe(ExportProbe probe);

} // namespace vorn::admin
