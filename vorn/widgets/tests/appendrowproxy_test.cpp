/*
 * Tests for vorn::AppendRowProxy, which shows its source model plus one trailing pending row. That
 * row lives only in the proxy until a non-empty value is written into it; the write then inserts a
 * real source row and emits pendingRowMaterialized. Every proxy is watched by a
 * QAbstractItemModelTester in fatal mode, so any inconsistent model signal ends the test at once.
 * The cases cover the pending row's lifecycle, discarding it, keeping it last while the source
 * changes, an empty source, and a SQL table model where only the typed row may be stored.
 */
#include "ledgero/dbutil.h"
#include "vorn/widgets/appendrowproxy.h"

#include <QAbstractItemModelTester>
#include <QSignalSpy>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QSqlTableModel>
#include <QStandardItemModel>
#include <gtest/gtest.h>

namespace {

// Shared setup: a three-column source holding rows "b" then "a", with a proxy over it. The tester
// is declared after the proxy, so it is built after the proxy and destroyed before it.
struct Fixture {
    // The source starts with zero rows and three columns, so each appendRow below adds one row of
    // three items.
    Fixture() : source(0, 3) {
        // "b" comes before "a" on purpose, so a later sort on column 0 has rows to reorder.
        for (const char* name : {"b", "a"})
            source.appendRow({new QStandardItem(QString::fromLatin1(name)),
                              new QStandardItem(QStringLiteral("1")), new QStandardItem()});
        // The tester member already exists when the body runs, so it also checks the signals
        // setSourceModel sends.
        proxy.setSourceModel(&source);
    }
    QStandardItemModel source;
    vorn::AppendRowProxy proxy;
    QAbstractItemModelTester tester{&proxy, QAbstractItemModelTester::FailureReportingMode::Fatal};
};

} // namespace

TEST(AppendRowProxy, PendingRowStaysOutOfTheSourceUntilSomethingIsTyped) {
    Fixture f;
    QSignalSpy stored(&f.proxy, &vorn::AppendRowProxy::pendingRowMaterialized);
    // The returned row equals the source row count (2). A second call returns the same index and
    // adds nothing.
    EXPECT_EQ(f.proxy.appendPendingRow(), 2);
    EXPECT_EQ(f.proxy.appendPendingRow(), 2) << "one pending row at a time";
    EXPECT_EQ(f.proxy.rowCount(), 3);
    EXPECT_EQ(f.source.rowCount(), 2);
    // The vertical header marks the pending row with "*" rather than a row number.
    EXPECT_EQ(f.proxy.headerData(2, Qt::Vertical).toString(), QStringLiteral("*"));
    EXPECT_FALSE(f.proxy.index(2, 0).data().isValid());

    // An editor closed without typing writes an empty value back: still untouched.
    EXPECT_TRUE(f.proxy.setData(f.proxy.index(2, 0), QString()));
    // A numeric 0.0 counts as untouched too, like the empty string above, so the source still has
    // only two rows.
    EXPECT_TRUE(f.proxy.setData(f.proxy.index(2, 1), 0.0));
    EXPECT_EQ(f.source.rowCount(), 2);
    EXPECT_EQ(f.proxy.index(2, 0).data(Qt::EditRole).metaType(), QMetaType::fromType<QString>())
        << "an editor for the column's kind of value";
    EXPECT_TRUE(f.proxy.hasPendingRow());

    // Taken before the write that materializes the row, to prove the insert does not move or
    // invalidate it.
    const QPersistentModelIndex edited(f.proxy.index(2, 1));
    EXPECT_TRUE(f.proxy.setData(edited, QStringLiteral("7")));
    EXPECT_FALSE(f.proxy.hasPendingRow());
    EXPECT_EQ(f.source.rowCount(), 3);
    EXPECT_EQ(f.source.index(2, 1).data().toString(), QStringLiteral("7"));
    EXPECT_EQ(f.proxy.rowCount(), 3);
    // Exactly one materialization, carrying the proxy row (2) that became real.
    ASSERT_EQ(stored.count(), 1);
    EXPECT_EQ(stored.at(0).at(0).toInt(), 2);
    // The cell being edited keeps its place: the view's current index survives the insert.
    EXPECT_EQ(edited.row(), 2);
    EXPECT_EQ(edited.data().toString(), QStringLiteral("7"));
}

// Discarding and a removeRows that spans the pending row both leave the source free of any pending
// data.
TEST(AppendRowProxy, DiscardedRowNeverReachesTheSource) {
    Fixture f;
    f.proxy.appendPendingRow();
    f.proxy.discardPendingRow();
    EXPECT_EQ(f.proxy.rowCount(), 2);
    EXPECT_EQ(f.source.rowCount(), 2);

    f.proxy.appendPendingRow();
    // Rows 1 and 2 are source row "a" and the pending row. Only the source row is really removed,
    // so the source drops from 2 rows to 1.
    EXPECT_TRUE(f.proxy.removeRows(1, 2)) << "removing across the pending row";
    EXPECT_FALSE(f.proxy.hasPendingRow());
    EXPECT_EQ(f.source.rowCount(), 1);
}

// The pending row follows the source's size and order: proxy rows 0..n-1 map to source rows, and
// row n is pending.
TEST(AppendRowProxy, PendingRowStaysLastWhileTheSourceChanges) {
    Fixture f;
    f.proxy.appendPendingRow();
    // Appending "c" to the source pushes the pending row from 2 to 3 and shows "c" at proxy row 2.
    f.source.appendRow({new QStandardItem(QStringLiteral("c")), new QStandardItem(), new QStandardItem()});
    EXPECT_EQ(f.proxy.pendingRow(), 3);
    EXPECT_EQ(f.proxy.index(2, 0).data().toString(), QStringLiteral("c"));

    const QPersistentModelIndex pending(f.proxy.index(3, 0));
    const QPersistentModelIndex b(f.proxy.index(0, 0));
    // An ascending sort gives a, b, c. "b" moves from row 0 to 1, while the pending row stays at
    // 3.
    f.source.sort(0);
    EXPECT_EQ(pending.row(), 3);
    EXPECT_EQ(b.data().toString(), QStringLiteral("b"));
    EXPECT_EQ(b.row(), 1);

    // One fewer source row moves the pending row from 3 to 2.
    f.source.removeRow(0);
    EXPECT_EQ(f.proxy.pendingRow(), 2);

    // clear() resets the source, and the reset also drops the untouched pending row, leaving no
    // rows at all.
    f.source.clear();
    EXPECT_FALSE(f.proxy.hasPendingRow()) << "a reread source forgets the untouched row";
    EXPECT_EQ(f.proxy.rowCount(), 0);
}

// With no source rows, the pending row is row 0 and its cells must still be editable.
TEST(AppendRowProxy, EmptySourceGetsAnEditableFirstRow) {
    QStandardItemModel source(0, 2);
    vorn::AppendRowProxy proxy;
    QAbstractItemModelTester tester(&proxy, QAbstractItemModelTester::FailureReportingMode::Fatal);
    proxy.setSourceModel(&source);
    EXPECT_EQ(proxy.appendPendingRow(), 0);
    EXPECT_TRUE(proxy.flags(proxy.index(0, 1)) & Qt::ItemIsEditable);
    EXPECT_TRUE(proxy.setData(proxy.index(0, 1), 3.5));
    EXPECT_EQ(source.rowCount(), 1);
    EXPECT_DOUBLE_EQ(source.index(0, 1).data().toDouble(), 3.5);
}

// The staging tables are QSqlTableModels: an untouched row must never reach the table.
TEST(AppendRowProxy, OnlyTypedRowsReachAStagingTable) {
    // An in-memory database under its own connection name; the connection is removed at the end of
    // the test.
    QSqlDatabase db = ledgero::addSqlite(QStringLiteral("appendrowproxy"), QStringLiteral(":memory:"));
    ASSERT_TRUE(ledgero::openSqlite(db, ledgero::SqliteJournal::Rollback));
    QSqlQuery(db).exec(
        QStringLiteral("CREATE TABLE yue (id INTEGER PRIMARY KEY AUTOINCREMENT, key TEXT, qty REAL)"));
    {
        QSqlTableModel table(nullptr, db);
        table.setTable(QStringLiteral("yue"));
        // With OnFieldChange the table model writes each field at once, so any row that reached it
        // would be stored immediately.
        table.setEditStrategy(QSqlTableModel::OnFieldChange);
        table.select();
        vorn::AppendRowProxy proxy;
        QAbstractItemModelTester tester(&proxy, QAbstractItemModelTester::FailureReportingMode::Fatal);
        proxy.setSourceModel(&table);

        // Appending and discarding must leave the table untouched before a real row is typed.
        proxy.appendPendingRow();
        proxy.discardPendingRow();
        proxy.appendPendingRow();
        EXPECT_TRUE(proxy.setData(proxy.index(0, 1), QStringLiteral("A1")));
        EXPECT_TRUE(proxy.setData(proxy.index(0, 2), 2.0));
        // The grid submits when the cursor leaves the row.
        EXPECT_TRUE(proxy.submit());
        // A fresh pending row is left open when the proxy goes out of scope; it must not be
        // stored.
        proxy.appendPendingRow();
    }
    // One stored row with the typed values shows that neither the discarded row nor the last open
    // row was written.
    QSqlQuery q(QStringLiteral("SELECT count(*), max(key), max(qty) FROM yue"), db);
    ASSERT_TRUE(q.next());
    EXPECT_EQ(q.value(0).toInt(), 1);
    EXPECT_EQ(q.value(1).toString(), QStringLiteral("A1"));
    EXPECT_DOUBLE_EQ(q.value(2).toDouble(), 2.0);
    // The query is finished and every handle dropped before removeDatabase, which needs the
    // connection to be unused.
    q.finish();
    db.close();
    db = QSqlDatabase();
    QSqlDatabase::removeDatabase(QStringLiteral("appendrowproxy"));
}
