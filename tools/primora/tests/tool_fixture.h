#pragma once
// A program folder with the shipped databases of both engines, and connection settings for a business
// database that does not exist yet on the test's engine (a fresh PostgreSQL database, dropped again).
#include "primora/dbtools.h"
#include "testdb.h"

#include <QTemporaryDir>

namespace vorntest {

class ToolFolder {
public:
    explicit ToolFolder(const std::string& engine);
    ~ToolFolder();

    QString folder() const { return dir_.path() + "/"; }
    bool postgres() const { return settings_.driver == "postgresql"; }
    // The settings a user types into the initialisation window.
    const vorn::ConnectionSettings& settings() const { return settings_; }
    vorntools::PgClient pg() const;

    // Runs the initialisation of these settings and fails the test when it throws.
    void initialise();
    // A connection to the business database as the main program makes it from vorn.ini.
    QSqlDatabase& business();
    void closeBusiness();
    int count(const QString& sql);
    bool databaseExists();
    QByteArray iniBytes() const;

private:
    QTemporaryDir dir_;
    vorn::ConnectionSettings settings_;
    std::unique_ptr<vorntools::ScopedConnection> business_;
};

} // namespace vorntest
