#include "vorn/shell/formkeys.h"

#include "vorn/widgets/datagrid.h"

#include <QAbstractButton>
#include <QApplication>
#include <QKeyEvent>
#include <QTableView>

namespace vorn {

namespace {

bool isEnter(const QKeyEvent* key) {
    return (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) &&
           !(key->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier));
}

// Key events reach the focused control first and then its parents; only the first delivery counts.
QWidget* focusedTarget(QObject* watched, QWidget* window) {
    auto* w = qobject_cast<QWidget*>(watched);
    if (!w || w != QApplication::focusWidget())
        return nullptr;
    return (w == window || window->isAncestorOf(w)) ? w : nullptr;
}

QTableView* registeredAround(QWidget* w, QWidget* window, const std::vector<QPointer<QTableView>>& grids) {
    for (QWidget* p = w; p; p = p->parentWidget()) {
        for (const QPointer<QTableView>& g : grids) {
            if (g == p)
                return g;
        }
        if (p == window)
            break;
    }
    return nullptr;
}

void selectCell(QTableView* grid, int row, int column) {
    grid->setCurrentIndex(grid->model()->index(row, column));
}

// Enter on a focused push or tool button presses it, as Space does; check boxes and radio buttons
// are left to the window's own moves.
bool pressFocusedButton(QWidget* target) {
    auto* button = qobject_cast<QAbstractButton*>(target);
    if (!button || button->isCheckable() || !button->isEnabled())
        return false;
    button->click();
    return true;
}

// The Enter convention of the window around `w`, when it has one.
const EnterAsTab* enterAsTabAround(QWidget* w) {
    for (; w; w = w->parentWidget())
        if (const auto* keys = w->findChild<EnterAsTab*>(QString(), Qt::FindDirectChildrenOnly))
            return keys;
    return nullptr;
}

} // namespace

EnterPressesButtons::EnterPressesButtons(QObject* parent) : QObject(parent) {
    qApp->installEventFilter(this);
}

bool EnterPressesButtons::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() != QEvent::KeyPress || !isEnter(static_cast<QKeyEvent*>(event)) ||
        watched != QApplication::focusWidget())
        return false;
    auto* target = static_cast<QWidget*>(watched);
    // Whichever filter sees the key first, a window that moves on with Enter keeps its buttons unpressed.
    if (const EnterAsTab* keys = enterAsTabAround(target); keys && !keys->enterPressesButtons())
        return false;
    return pressFocusedButton(target);
}

EnterAsTab::EnterAsTab(QWidget* window, EnterVariant variant)
    : QObject(window), window_(window), variant_(variant) {
    // The application filter sees a key before the focused control and its item delegate do.
    qApp->installEventFilter(this);
}

void EnterAsTab::addGrid(QTableView* grid) {
    grids_.emplace_back(grid);
}

void EnterAsTab::setControlAction(QWidget* control, std::function<void()> action) {
    controlActions_.emplace_back(control, std::move(action));
}

QTableView* EnterAsTab::gridAround(QWidget* w) const {
    return registeredAround(w, window_, grids_);
}

void EnterAsTab::focusNextControl(QWidget* window) {
    // Tab to the window itself: Qt's own tab order, whatever control would keep a Tab key.
    QKeyEvent tab(QEvent::KeyPress, Qt::Key_Tab, Qt::NoModifier);
    QCoreApplication::sendEvent(window, &tab);
}

const std::function<void()>* EnterAsTab::actionFor(QWidget* w) const {
    // A button edit's own button is a button: Enter there does not run the edit's action.
    if (qobject_cast<QAbstractButton*>(w))
        return nullptr;
    for (const auto& [control, action] : controlActions_)
        if (control && (control == w || control->isAncestorOf(w)))
            return &action;
    return nullptr;
}

bool EnterAsTab::movesOnFrom(QWidget* control) const {
    auto* button = qobject_cast<QAbstractButton*>(control);
    if (button && pressesButtons_ && !button->isCheckable())
        return false;
    return !actionFor(control) && !gridAround(control);
}

bool EnterAsTab::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() != QEvent::KeyPress || !isEnter(static_cast<QKeyEvent*>(event)))
        return false;
    QWidget* target = focusedTarget(watched, window_);
    if (!target)
        return false;
    if (pressesButtons_ && pressFocusedButton(target))
        return true;
    if (const std::function<void()>* action = actionFor(target)) {
        (*action)();
        return true;
    }
    QTableView* grid = gridAround(target);
    if (!grid) {
        if (qobject_cast<QAbstractButton*>(target)) {
            // A button keeps no Tab key, and a button edit's own button knows where its edit's next
            // control is.
            QKeyEvent tab(QEvent::KeyPress, Qt::Key_Tab, Qt::NoModifier);
            QCoreApplication::sendEvent(target, &tab);
        } else {
            focusNextControl(window_);
        }
        return true;
    }
    if (gridAction_) {
        gridAction_(grid);
        return true;
    }
    // A refused text keeps the key from the grid too: the clerk corrects it first.
    return !enterInGrid(grid) || !passToGrid_;
}

bool EnterAsTab::enterInGrid(QTableView* grid) {
    QAbstractItemModel* model = grid->model();
    const QVector<int> columns = visibleColumns(grid);
    if (!model || columns.isEmpty())
        return true;
    auto* dataGrid = qobject_cast<DataGrid*>(grid);
    const bool editing = QApplication::focusWidget() != grid;
    if (dataGrid && !dataGrid->commitEditing())
        return false;
    QModelIndex current = grid->currentIndex();
    if (!current.isValid()) {
        // An empty entry grid: start its first row.
        if (dataGrid && (variant_ == EnterVariant::N || variant_ == EnterVariant::A))
            dataGrid->appendRow(columns.first());
        return true;
    }
    const int row = current.row();
    const int rows = model->rowCount();
    const qsizetype position = std::max<qsizetype>(0, columns.indexOf(current.column()));
    const bool lastColumn = position == columns.size() - 1;
    const int nextColumn = lastColumn ? columns.first() : columns.at(position + 1);

    switch (variant_) {
    case EnterVariant::Plain:
        focusNextControl(window_);
        return true;
    case EnterVariant::W:
        selectCell(grid, row, nextColumn);
        return true;
    case EnterVariant::WN:
        selectCell(grid, row + 1 < rows ? row + 1 : row, nextColumn);
        return true;
    case EnterVariant::N:
    case EnterVariant::A:
        break;
    }

    if (position == 0) {
        // On a goods cell that holds no key and is not being edited, Enter opens its editor: the pick
        // runs on the key typed there (and, when nothing is typed, on every goods).
        const QModelIndex key = model->index(row, columns.first());
        if (!editing && key.data(Qt::EditRole).toString().trimmed().isEmpty() &&
            (model->flags(key) & Qt::ItemIsEditable)) {
            grid->edit(key);
            if (QApplication::focusWidget() != grid)
                return true;
        }
        // Moving off the cell and back stores what is being typed in it before the pick reads it.
        if (columns.size() > 1) {
            selectCell(grid, row, columns.at(1));
            selectCell(grid, row, columns.first());
        }
        const bool allowed = variant_ == EnterVariant::A || !pickCondition_ || pickCondition_(grid, row);
        if (pick_ && allowed)
            pick_(grid, row);
        return true;
    }
    if (!lastColumn) {
        selectCell(grid, row, nextColumn);
        return true;
    }
    if (row + 1 < rows) {
        selectCell(grid, row + 1, current.column());
        return true;
    }
    if (variant_ == EnterVariant::A) {
        if (dataGrid && dataGrid->appendRow(columns.first()))
            return true;
        if (model->insertRows(rows, 1))
            selectCell(grid, rows, columns.first());
    }
    return true;
}

DownKeyNewRow::DownKeyNewRow(QWidget* window) : QObject(window), window_(window) {
    qApp->installEventFilter(this);
}

void DownKeyNewRow::addGrid(QTableView* grid) {
    grids_.emplace_back(grid);
}

bool DownKeyNewRow::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() != QEvent::KeyPress)
        return false;
    auto* key = static_cast<QKeyEvent*>(event);
    if (key->key() != Qt::Key_Down || (key->modifiers() & ~Qt::KeypadModifier))
        return false;
    QWidget* target = focusedTarget(watched, window_);
    QTableView* grid = target ? registeredAround(target, window_, grids_) : nullptr;
    if (!grid || !grid->model())
        return false;
    const QModelIndex current = grid->currentIndex();
    const QVector<int> columns = visibleColumns(grid);
    if (!current.isValid() || columns.isEmpty() || current.row() != grid->model()->rowCount() - 1)
        return false;
    selectCell(grid, current.row(), columns.first());
    if (target == grid)
        return false;
    // The key was meant for a cell editor that the move has closed: the grid itself takes it.
    QKeyEvent down(QEvent::KeyPress, Qt::Key_Down, key->modifiers());
    QCoreApplication::sendEvent(grid, &down);
    return true;
}

} // namespace vorn
