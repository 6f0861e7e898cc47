#pragma once
// The workstation's scratch database (staging tables of the entry windows), the export template,
// and the copy of a staged line into the server table of the same name.
#include "ledgero/dbutil.h"
#include "ledgero/schema.h"

#include <QSqlDatabase>
#include <QSqlRecord>
#include <QString>
#include <QStringList>
#include <vector>

namespace ledgero::scratch {

// File names inside the program folder.
inline constexpr const char* kScratchFile = "vornfz.db";      // data/ and, as the clean copy, backup/
inline constexpr const char* kExportTemplate = "vorn_dmk.db"; // data/

// Column of CHUKU and RUKU: the shown number of the document a line was staged for, stamped by the
// save before it posts. A number that stands on posted lines marks lines that must not post again.
inline constexpr const char* kStagedNumberColumn = "djbh";

// CHUKU, RUKU, MC and YUE, each column of the kind of the server column it is copied to.
const std::vector<schema::Table>& stagingTables();
const schema::Table* findStagingTable(const QString& name); // case-insensitive

// One table per business table with every column of the server, identity columns as plain integers,
// except the operators' password digests, which never leave the server.
std::vector<schema::Table> exportTables();
bool isExportExcluded(const QString& table, const QString& column);

// Creates the staging tables / the export template's tables in an empty SQLite database.
void createScratchDatabase(QSqlDatabase& db);
void createExportTemplate(QSqlDatabase& db);
// Adds the staging columns a scratch file made by an older build lacks; returns how many it added.
int addMissingColumns(QSqlDatabase& db);

// Staging columns the outbound and the inbound save leave out of the copy (exact spellings).
const QStringList& outboundSkipList();
const QStringList& inboundSkipList();

} // namespace ledgero::scratch

namespace ledgero {

// Writes one staged line as a new row of `serverTable`: every column of `line` whose name is not in
// `skip` (compared exactly, letter case included) goes to the server column of the same name (any
// case), its value bound and converted to that column's kind (empty numbers 0, empty dates NULL).
// `trimValues` trims the values of blanks, except those of the columns in `untrimmed` (compared
// without case); `名称` is written even when skipped, then as it stands.
// A column the server table lacks, or its identity column, refuses the whole line before anything
// is written. Returns the new row's identity (0 for a table without one). With `statements` (on
// `server`) the insert is prepared once for all lines of one staging table.
int CopyStagingLine(QSqlDatabase& server, const QSqlRecord& line, const QString& serverTable,
                    const QStringList& skip, bool trimValues, PreparedStatements* statements = nullptr,
                    const QStringList& untrimmed = {});

} // namespace ledgero
