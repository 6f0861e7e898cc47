#pragma once
// The initialisation: make the business database the typed settings name, then write the connection
// section of vorn.ini.
#include "dbtools.h"

namespace primora {

// True when one of the four typed settings is exactly empty (a text of blanks is not).
bool anySettingEmpty(const vorn::ConnectionSettings& s);

// Refuses (ToolError) a database name with blanks at either end, a name of the program's own files
// in data/, and on PostgreSQL the server's own databases.
void requireUsableDatabaseName(const vorn::ConnectionSettings& s);

enum class Attached {
    Created, // a new database made from the shipped one
    Loaded,  // an existing, empty database filled with the shipped one
    Kept,    // the database was already there and is left as it is
};

// SQLite: copies data/vorn_rtwp.db to data/<database>.db when that file does not exist yet (or holds
// nothing), readable by its owner only. PostgreSQL: creates the database when absent and loads
// data/vorn_rtwp.sql into it (also into an existing database that holds nothing yet). An existing
// database of this system is kept as it is, one holding anything else is refused and left untouched;
// no database is ever replaced or dropped, and a failed attempt leaves nothing behind. Throws
// vorntools::ToolError.
Attached attachDatabase(const QString& programFolder, const vorn::ConnectionSettings& s,
                        const vorntools::PgClient& pg);

// Writes section "sqlserver" of vorn.ini and nothing else; throws ToolError "Unable to write to <path>".
void writeConnectionSection(const QString& programFolder, const vorn::ConnectionSettings& s);

// Both steps; a database this call made is removed again when vorn.ini cannot be written, so a failed
// initialisation leaves the installation as it was.
Attached initialise(const QString& programFolder, const vorn::ConnectionSettings& s,
                    const vorntools::PgClient& pg);

} // namespace primora
