#pragma once
// How Enter and Down move through a window's controls and entry grids. A window creates these
// objects once; they see every key of the window before its controls do.
#include <QObject>
#include <QPointer>
#include <functional>
#include <vector>

class QTableView;
class QWidget;

namespace vorn {

enum class EnterVariant {
    Plain, // no grid: Enter only ever moves to the next control
    W,     // next column; from the last column back to the first column of the row
    WN,    // as W, and then one row down
    N,     // first column: commit the cell and pick goods; else next column, from the last the next row
    A,     // as N (the pick always runs); from the last column of the last row a new row
};

class EnterAsTab : public QObject {
    Q_OBJECT
public:
    using Pick = std::function<void(QTableView* grid, int row)>;
    using PickCondition = std::function<bool(QTableView* grid, int row)>;
    using GridAction = std::function<void(QTableView* grid)>;

    // Lives as long as `window`. Outside the grids added below, Enter moves to the next control, also
    // from a focused button: the clerk walks the form with Enter and never presses 打印, 取消 or 保存
    // by the way. Buttons are pressed with Space, their Alt+letter or their function key.
    EnterAsTab(QWidget* window, EnterVariant variant);

    // A grid in which the variant applies; other grids of the window count as plain controls.
    void addGrid(QTableView* grid);
    // The goods pick of variants N and A, run on Enter in the first column.
    void setPick(Pick pick) { pick_ = std::move(pick); }
    // Variant N: the pick runs only when this holds for the row (the pick's own refusals aside).
    void setPickCondition(PickCondition condition) { pickCondition_ = std::move(condition); }
    // Enter in a grid runs this instead of moving (the pickers confirm their choice).
    void setGridAction(GridAction action) { gridAction_ = std::move(action); }
    // The grid also receives the Enter key after the move.
    void setPassEnterToGrid(bool pass) { passToGrid_ = pass; }
    // Enter on this control (or inside it) runs `action` instead of moving on.
    void setControlAction(QWidget* control, std::function<void()> action);
    // Enter on a focused push or tool button presses it, for the few entry windows that save with
    // Enter on 保存 (receipts, payments, opening balances).
    void setEnterPressesButtons(bool presses) { pressesButtons_ = presses; }
    bool enterPressesButtons() const { return pressesButtons_; }

    // True when Enter on `control` moves to the next control: it is neither in one of the grids nor a
    // control with an Enter action of its own, nor a button that Enter presses.
    bool movesOnFrom(QWidget* control) const;

    // The moves themselves, for windows that start them from elsewhere.
    static void focusNextControl(QWidget* window);
    // False when the grid's model refused the text of the open cell editor: the clerk stays in it.
    bool enterInGrid(QTableView* grid);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QTableView* gridAround(QWidget* w) const;
    const std::function<void()>* actionFor(QWidget* w) const;

    QWidget* window_;
    EnterVariant variant_;
    std::vector<QPointer<QTableView>> grids_;
    std::vector<std::pair<QPointer<QWidget>, std::function<void()>>> controlActions_;
    Pick pick_;
    PickCondition pickCondition_;
    GridAction gridAction_;
    bool passToGrid_ = false;
    bool pressesButtons_ = false;
};

// Enter on a focused push or tool button presses it, in every window of the program but those whose
// EnterAsTab moves on from buttons; the main window makes one for the whole run.
class EnterPressesButtons : public QObject {
    Q_OBJECT
public:
    explicit EnterPressesButtons(QObject* parent);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
};

// Down on the last row of an entry grid first selects the first column, so the row the grid
// then appends starts there.
class DownKeyNewRow : public QObject {
    Q_OBJECT
public:
    explicit DownKeyNewRow(QWidget* window);
    void addGrid(QTableView* grid);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QWidget* window_;
    std::vector<QPointer<QTableView>> grids_;
};

} // namespace vorn
