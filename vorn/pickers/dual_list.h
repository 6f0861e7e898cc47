#pragma once
// The two-grid selection of the batch stock query, the batch classification and the balance
// queries: candidates on the left, the chosen rows (this connection's work table) on the right. A
// chosen goods row is marked XZ = '1' in mc, which takes it out of the goods lists; a chosen partner
// is left out of the candidates by the work table alone, its shared row never written.
#include "ledgero/dbutil.h"

#include <QObject>
#include <QSqlDatabase>
#include <QSqlRecord>
#include <functional>

class QLabel;
class QProgressBar;
class QPushButton;
class QSqlQueryModel;
class QTableView;
class QTimer;
class QWidget;

namespace vorn {

enum class DualListKind {
    Goods,     // goods (mc) into yueqm
    Customers, // customers (chukudanwei) into yskqmyue
    Suppliers, // suppliers (rukudanwei) into yfkqmyue
};

struct DualListControls {
    QTableView* candidates = nullptr;
    QTableView* chosen = nullptr;
    QPushButton* select = nullptr;    // ">"
    QPushButton* selectAll = nullptr; // ">>"
    QPushButton* remove = nullptr;    // "<"
    QPushButton* removeAll = nullptr; // "<<"
    QProgressBar* progress = nullptr; // optional: steps while ">>" runs
    QLabel* status = nullptr;         // optional: says so while ">>" runs
};

class DualListSelection : public QObject {
    Q_OBJECT
public:
    // Sets up the grids and buttons of `window` and starts the 100 ms timer that enables "<" and ">".
    DualListSelection(DualListKind kind, const QSqlDatabase& db, DualListControls controls, QWidget* window);
    ~DualListSelection() override;

    // The partner candidates (not in the work table); `keyword` narrows to names or mnemonics
    // containing it.
    static ledgero::Sql candidateSql(DualListKind kind, const QString& keyword = {});
    // The work table as it is.
    static ledgero::Sql chosenSql(DualListKind kind);

    // The model a grid shows and how it is read again. Goods windows give the shared goods list and
    // their goods filter; without these calls the lists above are used.
    void setCandidates(QSqlQueryModel* model, std::function<void()> reopen);
    void setChosen(QSqlQueryModel* model, std::function<void()> reopen);

    // The window opens: every goods mark cleared, the work table emptied, both lists read.
    void open();
    void selectCurrent(); // ">" or a double click on a candidate
    void selectAll();     // ">>", after the question
    void removeCurrent(); // "<" or a double click on a chosen row
    void removeAll();     // "<<"
    // The goods windows close: every goods mark cleared.
    void finish();
    // The timer's work: "<" and ">" enabled exactly while their grid has selected rows.
    void updateButtons();

    QTimer* timer() const { return timer_; }
    QSqlQueryModel* candidateModel() const { return candidates_; }
    QSqlQueryModel* chosenModel() const { return chosen_; }

private:
    struct Statements;
    const Statements& statements() const;
    void reopenBoth();
    void append(const QSqlRecord& candidate);
    QSqlRecord currentRecord(QTableView* grid, QSqlQueryModel* model) const;
    int sourceRow(QTableView* grid, QSqlQueryModel* model) const;

    DualListKind kind_;
    QSqlDatabase db_;
    DualListControls c_;
    QWidget* window_;
    QSqlQueryModel* candidates_ = nullptr;
    QSqlQueryModel* chosen_ = nullptr;
    std::function<void()> reopenCandidates_;
    std::function<void()> reopenChosen_;
    QTimer* timer_;
};

} // namespace vorn
