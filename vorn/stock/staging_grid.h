#pragma once
// The line grid of a document window over its staging table (CHUKU, RUKU): the entry row, what is
// typed handed to the table, the table re-read with the cursor kept, and the refresh that runs when
// the clerk leaves a column of a line.
#include <QObject>
#include <QSqlDatabase>
#include <QSqlRecord>
#include <QString>
#include <functional>
#include <vector>

class QSqlTableModel;
class QWidget;

namespace vorn {
class AppendRowProxy;
class DataGrid;
} // namespace vorn

namespace vorn::stock {

struct StagingColumn {
    const char* field; // staging column
    const char* title;
    bool readOnly = false;
};

class StagingGrid : public QObject {
    Q_OBJECT
public:
    // Shows `columns` of staging table `table` in `grid`, in that order, the first `frozen` of them
    // kept in place when the grid scrolls sideways.
    StagingGrid(DataGrid* grid, QSqlDatabase scratch, const QString& table,
                const std::vector<StagingColumn>& columns, int frozen, QObject* parent);

    QSqlTableModel* model() const { return model_; }
    AppendRowProxy* entryRows() const { return entryRows_; }
    int fieldIndex(const char* field) const;

    // Runs `refresh(row)` after the cursor has left a column of that row for another of the same row.
    void setColumnLeftAction(std::function<void(int row)> refresh) { columnLeft_ = std::move(refresh); }
    // While true the grid's own moves run no refresh.
    bool busy() const { return busy_; }

    // Hands what is being typed to the staging table; throws ledgero::DbError when it refuses. False
    // when the text of the cell being edited was refused: it stays there for the clerk to correct, and
    // whatever was to use the lines stops.
    [[nodiscard]] bool storeEdits();
    // Re-reads the staging table and puts the cursor back where it was.
    void reload();
    // The staged row under the cursor; -1 on the entry row or without a cursor.
    int currentRow() const;
    QSqlRecord currentLine() const;
    // Stores what is typed, hands the staged line of `row` to `refresh` and re-reads the table; does
    // nothing while the grid is busy, when `row` holds no staged line or when a typed text was refused.
    void refreshRow(int row, const std::function<void(const QSqlRecord& line)>& refresh);
    // Deletes the line under the cursor without a question (none while a typed text is refused).
    void deleteCurrentLine();
    // Forgets what is typed and not yet stored (the table itself is emptied by the caller).
    void discardEdits();
    // Forgets what is typed and empties the staging table.
    void empty();
    // Empties the staging table as a document window does when it opens; lines a crash left behind
    // after their document was posted are named in a notice, so the clerk knows that sale stands.
    void emptyOnOpen(QSqlDatabase server, QWidget* window);
    // True, after telling the clerk, when lines staged for a document already posted are staged: the
    // save must not post them again.
    bool refusesPostedLines(QSqlDatabase server, QWidget* window);
    // True when nothing is staged once what is typed has been stored.
    bool isEmpty();
    // The close check of a document window: true when nothing is staged, else the clerk is told to
    // save or cancel first (or, for a refused typed text, to correct it).
    bool allowsClose(QWidget* window);

    // Runs `work` with the grid's own refresh held back.
    template <class F> void quietly(F&& work) {
        const bool was = busy_;
        busy_ = true;
        try {
            work();
        } catch (...) {
            busy_ = was;
            throw;
        }
        busy_ = was;
    }

private:
    DataGrid* grid_;
    QSqlDatabase scratch_;
    QSqlTableModel* model_;
    AppendRowProxy* entryRows_;
    std::function<void(int)> columnLeft_;
    bool busy_ = false;
};

} // namespace vorn::stock
