/*
 * Runs on every database engine listed by VORN_ENGINE_SUITE. It checks that ClearTable empties
 * only the named table, matching the name without regard to case, and that it refuses any name
 * outside its known set with std::invalid_argument before anything changes. A known staging table
 * that does not exist on the connection lets the database's error through to the caller.
 */
#include "vorn/reports/clear_table.h"

#include "ledgero/dbutil.h"
#include "testdb.h"

#include <gtest/gtest.h>
#include <stdexcept>

using vorn::ClearTable;

class ClearTableTest : public ::testing::TestWithParam<std::string> {};
VORN_ENGINE_SUITE(ClearTableTest);

TEST_P(ClearTableTest, EmptiesTheNamedTableOnly) {
    vorntest::TestDb t(GetParam());
    for (const char* code : {"01", "02", "03"})
        t.exec("INSERT INTO yskqmyue (dwdm, je) VALUES (:d, 1)", {{":d", code}});
    // A row in another table that must survive.
    t.exec("INSERT INTO yfkqmyue (dw, je) VALUES ('09', 2)");
    ClearTable("YsKQMYUE", t.db());
    EXPECT_EQ(t.scalar("SELECT COUNT(*) FROM yskqmyue").toInt(), 0);
    EXPECT_EQ(t.scalar("SELECT COUNT(*) FROM yfkqmyue").toInt(), 1);
    // An empty table empties again without complaint.
    EXPECT_NO_THROW(ClearTable("yskqmyue", t.db()));
}

TEST_P(ClearTableTest, RefusesNamesOutsideTheKnownTables) {
    vorntest::TestDb t(GetParam());
    t.exec("INSERT INTO yueqm (名称码) VALUES ('A')");
    // Unknown names, names carrying extra SQL, the empty name and a system table are all refused
    // alike.
    for (const char* name : {"nosuch", "yueqm; DROP TABLE mc", "yueqm WHERE 1=0", "", "sqlite_master"})
        EXPECT_THROW(ClearTable(QString::fromUtf8(name), t.db()), std::invalid_argument) << name;
    // Nothing changed: yueqm keeps its row, and mc still exists and stays empty.
    EXPECT_EQ(t.scalar("SELECT COUNT(*) FROM yueqm").toInt(), 1);
    EXPECT_EQ(t.scalar("SELECT COUNT(*) FROM mc").toInt(), 0);
}

// The staging tables live in the workstation's scratch database; on another database the refusal of
// the database reaches the caller.
TEST_P(ClearTableTest, StagingTableMissingHereRaisesTheDatabaseError) {
    vorntest::TestDb t(GetParam());
    // clearableTable maps a name to its known spelling, "YUE" for "yue" and "chuku" for "Chuku".
    EXPECT_EQ(vorn::clearableTable("yue"), "YUE");
    EXPECT_EQ(vorn::clearableTable("Chuku"), "chuku");
    EXPECT_THROW(ClearTable("YUE", t.db()), ledgero::DbError);
}
