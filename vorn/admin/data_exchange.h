#pragma once
// Moving the whole business database to and from an exchange file: an SQLite copy of the export
// template holding every row of every business table, identities and NULLs as they are. Every value
// travels to its last digit (prices as decimal text, dates with their fractions of a second, texts
// with their blanks); a value the file or the database written to cannot hold exactly stops the
// export or import, naming its table, row and column, with nothing written. Prices are the one
// exception: the database keeps four decimals of them, so more are rounded away on import.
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
// export left in `folder` are removed first; an export holds its own from before it writes a byte
// until it has its final name, so no other export ever removes it. Administrator's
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

// The moments of an export's passing file, in order: created, locked by the export, filled with the
// template, its rows committed, closed, renamed to its final name (still locked). A test may hold the
// export at each of them; what the probe throws fails the export. An empty function removes it.
enum class ExportStep { Created, Locked, Filled, Committed, Closed, Renamed };
using ExportStepProbe = std::function<void(ExportStep step)>;
void setExportStepProbe(ExportStepProbe probe);

} // namespace vorn::admin
