#include "vorn/widgets/datagrid.h"

#include "gridspill/gridspill.h"
#include "vorn/widgets/appendrowproxy.h"
#include "vorn/widgets/gridlayout.h"
#include "vorn/widgets/gridprint.h"
#include "vorn/widgets/htmlpages.h"
#include "vorn/widgets/programfolder.h"
#include "vorn/widgets/refusedentry.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QFileInfo>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QLineEdit>
#include <QMenu>
#include <QMetaProperty>
#include <QPainter>
#include <QPrintDialog>
#include <QPrintPreviewDialog>
#include <QPrinter>
#include <QScrollBar>
#include <QTimer>
#include <algorithm>
#include <cmath>

namespace vorn {

namespace {

// One exporter for the whole program, held in a function-local static. It stays empty until
// setGridExcelExporter assigns one, and until then exportToExcel only fetches rows and recounts
// the footer.
GridExporter& excelExporter() {
    static GridExporter exporter;
    return exporter;
}

// Loads every row a lazily fetching model can still give, so sums, HTML and export see all rows
// rather than the first batch; a null model is skipped.
void fetchAll(QAbstractItemModel* model) {
    if (model)
        gridspill::fetchAll(*model);
}

// Every move of the current cell first hands the open editor's text to the model; while the model
// refuses it, the cell stays current.
class CurrentCellGuard : public QItemSelectionModel {
public:
    // The grid is both the QObject parent and the grid whose editor must commit; setModel installs
    // this in place of the selection model QTableView makes.
    CurrentCellGuard(QAbstractItemModel* model, DataGrid* grid)
        : QItemSelectionModel(model, grid), grid_(grid) {}
    // Only a move to another index commits; setting the same current index again with new flags
    // passes straight through. When commitEditing returns false the base call is skipped, so the
    // current index stays and no currentChanged is emitted.
    void setCurrentIndex(const QModelIndex& index, QItemSelectionModel::SelectionFlags command) override {
        if (index != currentIndex() && !grid_->commitEditing())
            return;
        QItemSelectionModel::setCurrentIndex(index, command);
    }

private:
    DataGrid* grid_;
};

// The cell editor among the children of a view's viewport: the one with the focus, else the one shown.
QWidget* editorIn(QWidget* viewport) {
    // First walks up from the window's focus widget: the ancestor whose parent is the viewport is
    // the editor, even when the focus sits in a child of the editor.
    for (QWidget* w = viewport->window()->focusWidget(); w; w = w->parentWidget())
        if (w->parentWidget() == viewport)
            return w;
    // Without focus inside an editor, the first child widget shown within the viewport is taken;
    // null when there is none.
    for (QObject* o : viewport->children())
        if (auto* w = qobject_cast<QWidget*>(o); w && w->isVisibleTo(viewport))
            return w;
    return nullptr;
}

} // namespace

GridDelegate::GridDelegate(QObject* parent) : QStyledItemDelegate(parent) {}

// Climbs the whole parent chain rather than taking the direct parent, because FrozenView creates
// its delegate with itself as parent and the grid is that view's parent. Returns null when no
// DataGrid is found.
DataGrid* GridDelegate::grid() const {
    for (QObject* o = parent(); o; o = o->parent())
        if (auto* grid = qobject_cast<DataGrid*>(o))
            return grid;
    return nullptr;
}

// Column kinds live only on the grid; a delegate without a grid treats every column as Plain.
NumberKind GridDelegate::kindOf(const QModelIndex& index) const {
    const DataGrid* g = grid();
    return g ? g->columnKind(index.column()) : NumberKind::Plain;
}

// Same order as initStyleOption: first a number in the column's kind, then a date, then the base
// display text in the default locale.
QString GridDelegate::cellText(const QModelIndex& index) const {
    const QVariant value = index.data(Qt::DisplayRole);
    double number = 0;
    if (numberIn(value, kindOf(index), &number))
        return numberDisplay(number, kindOf(index));
    if (QString date; dateIn(value, &date))
        return date;
    return displayText(value, QLocale());
}

// A model's own TextAlignmentRole wins; otherwise cells holding a number align right and the rest
// align left, both centred vertically.
Qt::Alignment GridDelegate::cellAlignment(const QModelIndex& index) const {
    const QVariant own = index.data(Qt::TextAlignmentRole);
    if (own.isValid())
        return Qt::Alignment(own.toInt());
    double number = 0;
    return numberIn(index.data(Qt::DisplayRole), kindOf(index), &number) ? Qt::AlignRight | Qt::AlignVCenter
                                                                         : Qt::AlignLeft | Qt::AlignVCenter;
}

// A cell counts as numeric when its edit value has a number type or when its column has a
// non-Plain kind, so a text column given a kind still gets the number editor.
bool GridDelegate::isNumberCell(const QModelIndex& index) const {
    return isNumberType(index.data(Qt::EditRole)) || kindOf(index) != NumberKind::Plain;
}

QWidget* GridDelegate::createEditor(QWidget* parent, const QStyleOptionViewItem& option,
                                    const QModelIndex& index) const {
    // The editor a number type gets by default keeps two decimals; the text typed keeps them all.
    if (!isNumberCell(index))
        return QStyledItemDelegate::createEditor(parent, option, index);
    // A frameless, right-aligned QLineEdit replaces the default editor; setModelData below
    // recognises it by its text user property.
    auto* edit = new QLineEdit(parent);
    edit->setFrame(false);
    edit->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    return edit;
}

void GridDelegate::setEditorData(QWidget* editor, const QModelIndex& index) const {
    const QVariant value = index.data(Qt::EditRole);
    auto* edit = qobject_cast<QLineEdit*>(editor);
    // Number values in a number cell are shown through numberText, and a null one opens as an
    // empty editor rather than as zero; every other case takes the base path.
    if (edit && isNumberCell(index) && isNumberType(value)) {
        edit->setText(value.isNull() ? QString() : numberText(value.toDouble()));
        return;
    }
    QStyledItemDelegate::setEditorData(editor, index);
}

// Only editors whose user property is text take the grid's own path; any other editor uses the
// base delegate, and a refusal of its value is not noted.
void GridDelegate::setModelData(QWidget* editor, QAbstractItemModel* model, const QModelIndex& index) const {
    auto* edit = qobject_cast<QLineEdit*>(editor);
    if (!edit || qstrcmp(edit->metaObject()->userProperty().name(), "text") != 0) {
        QStyledItemDelegate::setModelData(editor, model, index);
        return;
    }
    const QVariant value = index.data(Qt::EditRole);
    // When the text still equals the value's numberText nothing is written, so merely opening and
    // leaving a number cell sends no setData.
    if (isNumberCell(index) && isNumberType(value) && !value.isNull() &&
        edit->text() == numberText(value.toDouble()))
        return;
    // A false setData marks this editor as refused on the grid; commitEditing and closeEditor then
    // keep it open instead of closing it.
    if (!model->setData(index, edit->text(), Qt::EditRole))
        if (DataGrid* g = grid())
            g->noteRefused(editor, index);
}

// Numbers are redrawn in the display form of the column's kind and aligned right unless the model
// gives its own alignment. Dates found in the data replace the text. Both happen only when the
// item has display text at all.
void GridDelegate::initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const {
    QStyledItemDelegate::initStyleOption(option, index);
    const NumberKind kind = kindOf(index);
    double number = 0;
    if (option->features.testFlag(QStyleOptionViewItem::HasDisplay) &&
        numberIn(index.data(Qt::DisplayRole), kind, &number)) {
        option->text = numberDisplay(number, kind);
        if (!index.data(Qt::TextAlignmentRole).isValid())
            option->displayAlignment = Qt::AlignRight | Qt::AlignVCenter;
    } else if (QString date;
               option->features.testFlag(QStyleOptionViewItem::HasDisplay) && dateIn(index.data(), &date)) {
        option->text = date;
    }
}

// Replaces the program-wide exporter that exportToExcel calls with the grid.
void setGridExcelExporter(GridExporter exporter) {
    excelExporter() = std::move(exporter);
}

// Logical column indexes in the order the header shows them, with hidden ones left out. Example:
// for columns 0, 1 and 2, with 2 dragged to the front and 1 hidden, the result is {2, 0}. Empty
// for a null view or a view without a model.
QVector<int> visibleColumns(const QTableView* view) {
    QVector<int> out;
    if (!view || !view->model())
        return out;
    const QHeaderView* header = view->horizontalHeader();
    for (int visual = 0; visual < header->count(); ++visual) {
        const int logical = header->logicalIndex(visual);
        if (!header->isSectionHidden(logical))
            out << logical;
    }
    return out;
}

// The first columns drawn over the grid's own cells so that they stay while the grid scrolls
// sideways. It shares model and selection with the grid; keys stay with the grid.
class FrozenView : public QTableView {
public:
    // No focus of its own and no scroll bars: keys reach the grid, and vertical scrolling comes
    // from the grid's scroll bar through the links made in setFrozenColumnCount. Columns are moved
    // here only by syncFrozen, which mirrors the grid's header.
    explicit FrozenView(DataGrid* grid) : QTableView(grid), grid_(grid) {
        setItemDelegate(new GridDelegate(this));
        setFocusPolicy(Qt::NoFocus);
        verticalHeader()->hide();
        horizontalHeader()->setSectionsMovable(false);
        setFrameShape(QFrame::NoFrame);
        setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        setVerticalScrollMode(ScrollPerPixel);
        setHorizontalScrollMode(ScrollPerPixel);
    }

    // Called by DataGrid::edit for frozen cells. The grid's current edit triggers are copied
    // first, because the base edit checks the trigger against this view's own triggers.
    bool editFromGrid(const QModelIndex& index, EditTrigger trigger, QEvent* event) {
        setEditTriggers(grid_->editTriggers());
        return QTableView::edit(index, trigger, event);
    }
    // An editor is reported only while this view is in EditingState; otherwise null.
    QWidget* openEditor() const { return state() == EditingState ? editorIn(viewport()) : nullptr; }
    // Public doors to the protected commitData and closeEditor, used by DataGrid::commitEditing
    // for editors opened in this view.
    void commitEditor(QWidget* editor) { commitData(editor); }
    void closeEditorFromGrid(QWidget* editor) { closeEditor(editor, QAbstractItemDelegate::NoHint); }

protected:
    // Cells outside the frozen columns are edited by the grid, where they are visible; frozen
    // cells are edited here.
    bool edit(const QModelIndex& index, EditTrigger trigger, QEvent* event) override {
        if (index.isValid() && !grid_->isFrozen(index.column()))
            return grid_->edit(index, trigger, event);
        return QTableView::edit(index, trigger, event);
    }
    // Cursor keys move as the grid decides, including its Tab and new-row rules, since both views
    // share one selection model.
    QModelIndex moveCursor(CursorAction action, Qt::KeyboardModifiers modifiers) override {
        return grid_->moveCursor(action, modifiers);
    }
    void scrollTo(const QModelIndex&, ScrollHint) override {
        // The grid scrolls; this view follows its vertical scroll bar.
    }
    // A refused editor stays open, as it does in the grid. Otherwise, when the closing editor had
    // the focus and the focus did not land inside the grid, the grid takes it, because this view
    // takes no focus and the keyboard would leave the table.
    void closeEditor(QWidget* editor, QAbstractItemDelegate::EndEditHint hint) override {
        if (grid_->keepRefusedEditor(editor))
            return;
        const bool hadFocus = editor && editor->hasFocus();
        QTableView::closeEditor(editor, hint);
        QWidget* now = QApplication::focusWidget();
        if (hadFocus && (!now || !grid_->isAncestorOf(now)))
            grid_->setFocus(Qt::OtherFocusReason);
    }
    // The grid takes the focus before the press, so a click on a frozen cell makes the grid the
    // focused control for the new-row and dropped-row logic.
    void mousePressEvent(QMouseEvent* event) override {
        grid_->setFocus(Qt::MouseFocusReason);
        QTableView::mousePressEvent(event);
    }
    // The grid's own menu, with its printing and column actions, also opens over the frozen part.
    void contextMenuEvent(QContextMenuEvent* event) override { grid_->contextMenuEvent(event); }

private:
    DataGrid* grid_;
};

// The footer line under the rows: fixed texts and sums, aligned with the columns above.
class GridFooter : public QWidget {
public:
    explicit GridFooter(DataGrid* grid) : QWidget(grid), grid_(grid) {}

protected:
    // Fills the background and draws the top line, then draws each shown column's right border and
    // footer text at the column's place in the grid.
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        const QPalette& pal = grid_->palette();
        p.fillRect(rect(), pal.button());
        p.setPen(pal.color(QPalette::Mid));
        p.drawLine(0, 0, width(), 0);
        // Right edge of the frozen columns in footer coordinates: the viewport's left plus the
        // frozen width, less the footer's own x. Example: viewport left 20, frozen width 150 and
        // footer x 1 give 169.
        const int frozenRight = grid_->viewport()->geometry().left() + grid_->frozenWidth() - x();
        const QVector<int> columns = visibleColumns(grid_);
        // Scrolling columns first, clipped at the frozen part, then the frozen columns over them.
        for (int pass = 0; pass < 2; ++pass) {
            // Each pass restores the painter, so the clip of pass 0 does not cut the frozen
            // columns in pass 1.
            p.save();
            if (pass == 0)
                p.setClipRect(QRect(QPoint(frozenRight, 0), QPoint(width(), height())));
            for (int logical : columns) {
                // Pass 0 draws only scrolling columns and pass 1 only frozen ones.
                if (grid_->isFrozen(logical) != (pass == 1))
                    continue;
                // columnStrip gives the x range in grid coordinates; shifting it by -x() puts it
                // in footer coordinates.
                QRect strip = grid_->columnStrip(logical);
                strip.translate(-x(), 0);
                const QRect cell(strip.left(), 0, strip.width(), height());
                p.setPen(pal.color(QPalette::Mid));
                p.drawLine(cell.topRight(), cell.bottomRight());
                // Columns without a footer cell get only their border.
                const auto it = grid_->footer_.find(logical);
                if (it == grid_->footer_.end())
                    continue;
                p.setPen(pal.color(QPalette::ButtonText));
                // Cells whose isNumber holds sit on the right and the others on the left.
                const Qt::Alignment align = it->second.isNumber() ? Qt::AlignRight : Qt::AlignLeft;
                // Cut as the cells above are, with "…" where it is cut: a figure cut at its front would
                // read as another figure.
                const QRect text = cell.adjusted(3, 0, -3, 0);
                p.drawText(text, int(align | Qt::AlignVCenter),
                           p.fontMetrics().elidedText(grid_->footerDisplay(logical), grid_->textElideMode(),
                                                      text.width()));
            }
            p.restore();
        }
    }

private:
    DataGrid* grid_;
};

// The footer is made before any layout work touches it, and it starts hidden; updateGeometries
// shows it once a footer cell exists. focusChanged is followed for the whole application to see
// the focus leave the grid, and the connection is kept so the destructor can cut it.
DataGrid::DataGrid(QWidget* parent) : QTableView(parent) {
    footerWidget_ = new GridFooter(this);
    footerWidget_->hide();
    setItemDelegate(new GridDelegate(this));
    setAlternatingRowColors(true);
    setHorizontalScrollMode(ScrollPerPixel);
    setVerticalScrollMode(ScrollPerPixel);
    focusConnection_ = connect(qApp, &QApplication::focusChanged, this, &DataGrid::onFocusChanged);

    QHeaderView* header = horizontalHeader();
    header->setSectionsMovable(true);
    // A moved column changes the saved layout, the frozen set (the first shown columns) and where
    // the footer draws each column.
    connect(header, &QHeaderView::sectionMoved, this, [this] {
        markLayoutChanged();
        syncFrozen();
        footerWidget_->update();
    });
    connect(header, &QHeaderView::sectionResized, this, [this](int, int, int size) {
        // Only a drag (or double click) on a header border is the user's own layout.
        if (QApplication::mouseButtons() != Qt::NoButton)
            markLayoutChanged();
        syncFrozen();
        // A column being hidden is resized to 0 before the header counts it hidden.
        if (size == 0)
            QTimer::singleShot(0, this, [this] {
                // Runs after the header has recorded the column as hidden, so isFrozen and the
                // footer see the column gone.
                syncFrozen();
                scheduleFooter();
            });
        footerWidget_->update();
    });
    connect(header, &QHeaderView::sectionCountChanged, this, [this](int oldCount, int newCount) {
        // A model may name its columns only after it has made them: then try again afterwards.
        if (oldCount == 0 && newCount > 0 && !layoutName_.isEmpty() && !restoreLayout())
            QTimer::singleShot(0, this, [this] { restoreLayout(); });
        syncFrozen();
        scheduleFooter();
    });
    // Row heights are copied to the frozen view so that its rows line up with the grid's.
    connect(verticalHeader(), &QHeaderView::sectionResized, this, [this](int row, int, int size) {
        if (frozen_)
            frozen_->setRowHeight(row, size);
        // Hiding a row resizes it to 0: the sums follow the rows shown.
        scheduleFooter();
    });
}

DataGrid::~DataGrid() {
    // Focus moves while the children go; this object must not hear of it any more.
    disconnect(focusConnection_);
    // Model connections are cut too, so model signals during teardown no longer reach this object.
    for (const QMetaObject::Connection& c : modelConnections_)
        disconnect(c);
    // A layout the user changed and did not save is written as the grid goes.
    if (layoutDirty_)
        saveLayout();
}

// Widens the hint to fit every column plus the row header, both frames and a vertical scroll bar,
// so a window sized from it shows all columns. It is never narrower than the base hint, and the
// height is unchanged.
QSize DataGrid::sizeHint() const {
    QSize hint = QTableView::sizeHint();
    if (!model())
        return hint;
    const int vertical = verticalHeader()->isHidden() ? 0 : verticalHeader()->sizeHint().width();
    const int width = horizontalHeader()->length() + vertical + 2 * frameWidth() +
                      style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, this);
    hint.setWidth(std::max(hint.width(), width));
    return hint;
}

// Null unless the model set on the grid is itself an AppendRowProxy; the new-row features then do
// nothing.
AppendRowProxy* DataGrid::appendRowProxy() const {
    return qobject_cast<AppendRowProxy*>(model());
}

void DataGrid::setModel(QAbstractItemModel* newModel) {
    // Old model connections go first, so a discarded model no longer triggers recounts.
    for (const QMetaObject::Connection& c : modelConnections_)
        disconnect(c);
    modelConnections_.clear();
    QItemSelectionModel* previous = selectionModel();
    QTableView::setModel(newModel);
    if (newModel) {
        // QTableView::setModel makes a fresh selection model, which is at once replaced by a
        // CurrentCellGuard. That made model, and the one from before the swap, are freed with
        // deleteLater rather than at once.
        QItemSelectionModel* made = selectionModel();
        QTableView::setSelectionModel(new CurrentCellGuard(newModel, this));
        made->deleteLater();
    }
    // The frozen view must share the guard; otherwise a click there would move the current cell
    // without committing.
    if (frozen_) {
        frozen_->setModel(newModel);
        frozen_->setSelectionModel(selectionModel());
    }
    if (previous && previous != selectionModel())
        previous->deleteLater();
    connectModel();
    // A named layout is restored only when the header already has columns; otherwise the
    // sectionCountChanged handler tries once they come.
    if (!layoutName_.isEmpty() && horizontalHeader()->count() > 0)
        restoreLayout();
    syncFrozen();
    scheduleFooter();
}

// Any change of data, rows, reset or layout, and any change in the vertical header's row count,
// schedules one footer recount. Each connection is kept so that setModel and the destructor can
// cut it.
void DataGrid::connectModel() {
    QAbstractItemModel* m = model();
    if (!m)
        return;
    auto& c = modelConnections_;
    c << connect(m, &QAbstractItemModel::dataChanged, this, &DataGrid::scheduleFooter);
    c << connect(m, &QAbstractItemModel::rowsInserted, this, &DataGrid::scheduleFooter);
    c << connect(m, &QAbstractItemModel::rowsRemoved, this, &DataGrid::scheduleFooter);
    c << connect(m, &QAbstractItemModel::modelReset, this, &DataGrid::scheduleFooter);
    c << connect(m, &QAbstractItemModel::layoutChanged, this, &DataGrid::scheduleFooter);
    c << connect(verticalHeader(), &QHeaderView::sectionCountChanged, this, &DataGrid::scheduleFooter);
}

// Asks the proxy for a pending row and makes it current. A negative column means the first shown
// column, or 0 when none is shown. Returns false without a proxy or when the proxy gives a
// negative row.
bool DataGrid::appendRow(int column) {
    AppendRowProxy* proxy = appendRowProxy();
    if (!proxy)
        return false;
    const int row = proxy->appendPendingRow();
    if (row < 0)
        return false;
    if (column < 0) {
        const QVector<int> columns = visibleColumns(this);
        column = columns.isEmpty() ? 0 : columns.first();
    }
    setCurrentIndex(model()->index(row, column));
    return true;
}

void DataGrid::dropUntouchedRow() {
    if (AppendRowProxy* proxy = appendRowProxy())
        proxy->discardPendingRow();
}

void DataGrid::onFocusChanged(QWidget* old, QWidget* now) {
    // Counts the grid itself and any descendant, such as an open editor or the frozen view.
    const auto inside = [this](QWidget* w) { return w && (w == this || isAncestorOf(w)); };
    // Leaving the grid for another control of the same window drops the untouched new row;
    // menus, dialogs and other windows do not.
    if (inside(old) && !inside(now) && now && now->window() == window())
        dropUntouchedRow();
}

void DataGrid::focusInEvent(QFocusEvent* event) {
    QTableView::focusInEvent(event);
    // An empty entry grid offers a row to type into, as the entry windows start there.
    AppendRowProxy* proxy = appendRowProxy();
    if (proxy && proxy->rowCount() == 0 && editTriggers() != NoEditTriggers)
        appendRow();
}

void DataGrid::currentChanged(const QModelIndex& current, const QModelIndex& previous) {
    // The frozen view shares the selection but paints its own viewport, so it is repainted to show
    // the new current cell. Leaving the pending row for another row discards it; moving along the
    // same row keeps it.
    QTableView::currentChanged(current, previous);
    if (frozen_)
        frozen_->viewport()->update();
    AppendRowProxy* proxy = appendRowProxy();
    if (proxy && proxy->hasPendingRow() && previous.isValid() && previous.row() == proxy->pendingRow() &&
        current.row() != previous.row())
        proxy->discardPendingRow();
}

QModelIndex DataGrid::moveCursor(CursorAction action, Qt::KeyboardModifiers modifiers) {
    AppendRowProxy* proxy = appendRowProxy();
    const QModelIndex current = currentIndex();
    if ((action == MoveNext || action == MovePrevious) && current.isValid() && model()) {
        // Tab from the last cell (Shift+Tab from the first) leaves the grid for the window's next
        // control instead of going round, so the keyboard reaches the rest of the window.
        const QVector<int> columns = visibleColumns(this);
        // Example: with 10 rows and shown columns {2, 0}, Tab at row 9, column 0 is the end, and
        // the current index comes back unchanged.
        const bool atEnd = action == MoveNext ? current.row() == model()->rowCount() - 1 &&
                                                    current.column() == columns.last()
                                              : current.row() == 0 && current.column() == columns.first();
        if (!columns.isEmpty() && atEnd)
            return current;
    }
    if (proxy && action == MoveDown && current.isValid() && current.row() == model()->rowCount() - 1 &&
        editTriggers() != NoEditTriggers) {
        // Down on the last row starts a new one; on a new row nobody typed into it stays put, and so
        // does a row whose typed text was refused.
        if ((proxy->hasPendingRow() && current.row() == proxy->pendingRow()) || !commitEditing())
            return current;
        // The last row is not the untouched pending row and its editor committed, so the proxy
        // appends a pending row and the cursor goes down into it in the same column.
        return model()->index(proxy->appendPendingRow(), current.column());
    }
    return QTableView::moveCursor(action, modifiers);
}

bool DataGrid::edit(const QModelIndex& index, EditTrigger trigger, QEvent* event) {
    // A frozen cell is edited in the frozen part, where its editor is visible.
    if (frozen_ && frozen_->isVisible() && index.isValid() && isFrozen(index.column()))
        return frozen_->editFromGrid(index, trigger, event);
    return QTableView::edit(index, trigger, event);
}

// Refused texts ----------------------------------------------------------------------------------

QWidget* DataGrid::openEditor(QAbstractItemView** view) const {
    // The grid's own editing state is checked first, and the frozen view is asked only when the
    // grid is not editing. view reports which of the two owns the editor; it is null when there is
    // no frozen view.
    if (state() == EditingState) {
        *view = const_cast<DataGrid*>(this);
        return editorIn(viewport());
    }
    *view = frozen_;
    return frozen_ ? frozen_->openEditor() : nullptr;
}

// Returns true when there is no open editor, or when its text was accepted and the editor closed.
// Returns false while the model refuses the text; the editor then stays open and gets the focus
// back.
bool DataGrid::commitEditing() {
    QAbstractItemView* view = nullptr;
    QWidget* editor = openEditor(&view);
    if (!editor)
        return true;
    // Refused a moment ago in this same event (the clerk clicked elsewhere): told once is enough.
    if (refusalFresh_ && editor == heldEditor_)
        return false;
    // Cleared before committing, so only a refusal noted by setModelData during this commit
    // matches below.
    refusedEditor_ = nullptr;
    if (view == this)
        commitData(editor);
    else
        frozen_->commitEditor(editor);
    if (editor == refusedEditor_) {
        refusedEditor_ = nullptr;
        holdRefused(editor);
        return false;
    }
    // Accepted: the editor is closed through the view that opened it.
    if (view == this)
        closeEditor(editor, QAbstractItemDelegate::NoHint);
    else
        frozen_->closeEditorFromGrid(editor);
    return true;
}

// Moves to a cell, opens its editor and hands the editor to returnToRefused. Does nothing when the
// index is invalid or the open editor's text is refused.
void DataGrid::returnToCell(const QModelIndex& index) {
    if (!index.isValid() || !commitEditing())
        return;
    setCurrentIndex(index);
    setFocus(Qt::OtherFocusReason);
    QAbstractItemView::edit(index);
    QAbstractItemView* view = nullptr;
    if (QWidget* editor = openEditor(&view))
        returnToRefused(editor);
}

// A refused editor is kept open instead of closing, whatever the hint; other editors close as
// usual.
void DataGrid::closeEditor(QWidget* editor, QAbstractItemDelegate::EndEditHint hint) {
    if (keepRefusedEditor(editor))
        return;
    QTableView::closeEditor(editor, hint);
}

// Called by the delegate when setData fails; commitEditing and keepRefusedEditor check the editor
// and cell later.
void DataGrid::noteRefused(QWidget* editor, const QModelIndex& index) {
    refusedEditor_ = editor;
    refusedIndex_ = index;
}

// Uses up the note: true only once for the refused editor, and only while its cell is still
// current.
bool DataGrid::keepRefusedEditor(QWidget* editor) {
    if (!editor || editor != refusedEditor_)
        return false;
    refusedEditor_ = nullptr;
    // A cell that is no longer current (its rows went meanwhile) cannot be corrected in place.
    if (refusedIndex_ != currentIndex())
        return false;
    holdRefused(editor);
    return true;
}

void DataGrid::holdRefused(QWidget* editor) {
    // refusalFresh_ lasts until the next event-loop turn, so a further commit of the same editor
    // within the event that caused the refusal returns false at once.
    heldEditor_ = editor;
    refusalFresh_ = true;
    QTimer::singleShot(0, this, [this] { refusalFresh_ = false; });
    // The editor still has the focus, so it is taken back right away.
    if (editor->hasFocus()) {
        returnToRefused(editor);
        return;
    }
    // Left for another control: taken back once that move is over, so the editor gets the focus whole.
    QTimer::singleShot(0, this, [editor = QPointer<QWidget>(editor)] {
        // The QPointer turns null if the editor is deleted before the timer fires.
        if (editor)
            returnToRefused(editor);
    });
}

// Footer -----------------------------------------------------------------------------------------

void DataGrid::setFooterText(int column, const QString& text) {
    // Replaces any earlier cell of that column. The recount is immediate, and updateGeometries
    // shows the footer strip when this is its first cell; the same holds for the number and sum
    // setters below.
    FooterCell cell;
    cell.text = text;
    footer_[column] = cell;
    computeFooter();
    updateGeometries();
}

// Also publishes, as the gridspillNumberFormats property, one Excel number format per column from
// 0 up to the highest column given a kind, with Plain's format for columns without one. Example:
// kinds on columns 1 and 3 give four formats, for columns 0 to 3.
void DataGrid::setColumnKind(int column, NumberKind kind) {
    kinds_[column] = kind;
    QVariantList formats;
    const int last = kinds_.empty() ? -1 : kinds_.rbegin()->first;
    for (int c = 0; c <= last; ++c)
        formats << excelNumberFormat(columnKind(c));
    setProperty("gridspillNumberFormats", formats);
    viewport()->update();
    if (frozen_)
        frozen_->viewport()->update();
    scheduleFooter();
}

// Plain for any column never given a kind.
NumberKind DataGrid::columnKind(int column) const {
    const auto it = kinds_.find(column);
    return it == kinds_.end() ? NumberKind::Plain : it->second;
}

void DataGrid::setFooterNumber(int column, double value) {
    FooterCell cell;
    cell.number = value;
    footer_[column] = cell;
    computeFooter();
    updateGeometries();
}

// computeFooter counts the sum over the rows shown.
void DataGrid::setFooterSum(int column) {
    FooterCell cell;
    cell.sum = true;
    footer_[column] = cell;
    computeFooter();
    updateGeometries();
}

// An empty function counts every shown row; otherwise rows for which it returns false are left out
// of the sums.
void DataGrid::setFooterRowFilter(std::function<bool(int row)> counted) {
    footerCounted_ = std::move(counted);
    scheduleFooter();
}

// Recounts at once, publishing empty entries, and lays out again.
void DataGrid::clearFooter() {
    footer_.clear();
    computeFooter();
    updateGeometries();
}

void DataGrid::scheduleFooter() {
    // footerDirty_ also lets footerValues and footerDisplay recount early when they are read
    // before the timer fires; the timer then skips its recount.
    footerDirty_ = true;
    if (footerScheduled_)
        return;
    footerScheduled_ = true;
    // Many small model changes in a row cost one recount.
    QTimer::singleShot(0, this, [this] {
        footerScheduled_ = false;
        if (footerDirty_)
            computeFooter();
    });
}

void DataGrid::refreshFooter() const {
    computeFooter();
}

// Builds one value and one display text per model column. Columns without a footer cell get empty
// entries, fixed numbers show in the column's kind and texts pass unchanged. Sums add each shown
// row's EditRole value, or its DisplayRole value when EditRole is invalid, and skip hidden rows,
// the pending new row, rows the filter rejects and values that do not convert to double.
void DataGrid::computeFooter() const {
    footerDirty_ = false;
    QAbstractItemModel* m = model();
    const int columns = m ? m->columnCount() : 0;
    QVariantList values;
    QStringList texts;
    const bool anySum =
        std::any_of(footer_.begin(), footer_.end(), [](const auto& f) { return f.second.sum; });
    // Sums need every row, so a lazily fetching model is loaded in full first; without any sum
    // nothing is fetched.
    if (m && anySum)
        fetchAll(m);
    const AppendRowProxy* proxy = appendRowProxy();
    const int rows = m ? m->rowCount() : 0;
    for (int c = 0; c < columns; ++c) {
        const auto it = footer_.find(c);
        if (it == footer_.end()) {
            values << QVariant();
            texts << QString();
            continue;
        }
        if (it->second.number) {
            values << *it->second.number;
            texts << numberDisplay(*it->second.number, columnKind(c));
            continue;
        }
        if (!it->second.sum) {
            values << it->second.text;
            texts << it->second.text;
            continue;
        }
        double sum = 0;
        for (int r = 0; r < rows; ++r) {
            if (isRowHidden(r) || (proxy && r == proxy->pendingRow()) ||
                (footerCounted_ && !footerCounted_(r)))
                continue;
            const QModelIndex index = m->index(r, c);
            QVariant v = index.data(Qt::EditRole);
            if (!v.isValid())
                v = index.data(Qt::DisplayRole);
            bool ok = false;
            const double d = v.toDouble(&ok);
            if (ok)
                sum += d;
        }
        const QString text = numberDisplay(sum, columnKind(c));
        // The sum's value is read back from its display text, so the published value is rounded as
        // it is shown. Example: if the kind shows two decimals, 0.1 + 0.2 shown as 0.30 yields
        // 0.3.
        values << text.toDouble();
        texts << text;
    }
    // A sum can change many times before the footer is painted; only a real change is signalled.
    const bool changed = values != footerValues_ || texts != footerTexts_;
    footerValues_ = values;
    footerTexts_ = texts;
    // The method is const and works on mutable caches; the cast is needed only to set the property
    // and emit the signal.
    auto* self = const_cast<DataGrid*>(this);
    // The values are published as the gridspillFooter property, as an empty list when hasFooter is
    // false.
    self->setProperty("gridspillFooter", hasFooter() ? values : QVariantList());
    footerWidget_->update();
    if (changed)
        emit self->footerChanged();
}

QVariantList DataGrid::footerValues() const {
    // Recounts first when a change is still pending, so readers do not get values from before it.
    if (footerDirty_)
        computeFooter();
    return footerValues_;
}

QString DataGrid::footerDisplay(int column) const {
    if (footerDirty_)
        computeFooter();
    // A column out of range, including any column before a model exists, gives an empty text.
    return column >= 0 && column < footerTexts_.size() ? footerTexts_.at(column) : QString();
}

// Geometry: the footer overlays the bottom of the cell area, the frozen part its left side -------

void DataGrid::updateGeometries() {
    // The base constructor already lays out, before the footer exists.
    if (inGeometry_ || !footerWidget_) {
        QTableView::updateGeometries();
        return;
    }
    // While this flag is set, a nested call made during this layout does only the base layout.
    inGeometry_ = true;
    QTableView::updateGeometries();
    // The footer takes one default row height at the bottom of the viewport.
    const int footerHeight = hasFooter() ? verticalHeader()->defaultSectionSize() : 0;
    const QRect vg = viewport()->geometry();
    if (footerHeight > 0) {
        // The rows under the footer must still scroll into view.
        const int shown = std::max(1, vg.height() - footerHeight);
        // Example: with a viewport 300 high and a footer 24 high, the page step is 276, and the
        // range ends where the last row sits just above the footer.
        verticalScrollBar()->setPageStep(shown);
        verticalScrollBar()->setRange(0, std::max(0, verticalHeader()->length() - shown));
        // The footer starts at the left frame, covering the row header, and ends at the viewport's
        // right edge, so the vertical scroll bar stays uncovered.
        footerWidget_->setGeometry(frameWidth(), vg.bottom() + 1 - footerHeight,
                                   vg.right() + 1 - frameWidth(), footerHeight);
        footerWidget_->show();
        // Raised so that it overlays both the viewport and the frozen view.
        footerWidget_->raise();
    } else {
        footerWidget_->hide();
    }
    placeFrozen();
    inGeometry_ = false;
    // Columns came, went or were sized to their contents: the window may want another size for them.
    // A border the user drags is left to the user.
    if (horizontalHeader()->length() != columnsLength_) {
        columnsLength_ = horizontalHeader()->length();
        if (QApplication::mouseButtons() == Qt::NoButton)
            updateGeometry();
    }
}

// The footer paints from column positions, so a sideways scroll repaints it; a vertical scroll
// does not.
void DataGrid::scrollContentsBy(int dx, int dy) {
    QTableView::scrollContentsBy(dx, dy);
    if (dx != 0)
        footerWidget_->update();
}

void DataGrid::scrollTo(const QModelIndex& index, ScrollHint hint) {
    if (!index.isValid())
        return;
    QScrollBar* h = horizontalScrollBar();
    const int before = h->value();
    QTableView::scrollTo(index, hint);
    // After the base scroll, a frozen cell is always visible already, so the old sideways position
    // is put back. A scrolling cell that ends up under the frozen part is scrolled back by the
    // overlap. Example: frozen width 120 and a cell left of 80 move the scroll value back by 40.
    if (frozen_ && frozen_->isVisible()) {
        if (isFrozen(index.column())) {
            h->setValue(before);
        } else {
            const int left = visualRect(index).left();
            if (left < frozenWidth())
                h->setValue(h->value() - (frozenWidth() - left));
        }
    }
    // A row hidden under the footer is scrolled up just enough to show its bottom, unless it is
    // taller than the room left above the footer.
    if (hasFooter()) {
        const int bottom = viewport()->height() - footerWidget_->height();
        const QRect r = visualRect(index);
        if (r.bottom() > bottom && r.height() <= bottom)
            verticalScrollBar()->setValue(verticalScrollBar()->value() + r.bottom() - bottom);
    }
}

// A one-pixel-high rectangle that carries a column's x range in grid coordinates. Frozen columns
// take their position from the start of the header, since the frozen view does not scroll; the
// others take their scrolled viewport position.
QRect DataGrid::columnStrip(int logical) const {
    const QHeaderView* header = horizontalHeader();
    const int left = viewport()->geometry().left();
    const int x =
        isFrozen(logical) ? header->sectionPosition(logical) : header->sectionViewportPosition(logical);
    return QRect(left + x, 0, header->sectionSize(logical), 1);
}

// Frozen columns ---------------------------------------------------------------------------------

void DataGrid::setFrozenColumnCount(int count) {
    // Negative counts become 0. The frozen view is made once, at the first positive count, and
    // kept; a count of 0 only hides it through placeFrozen.
    frozenCount_ = std::max(0, count);
    if (frozenCount_ > 0 && !frozen_) {
        frozen_ = new FrozenView(this);
        frozen_->setModel(model());
        if (model())
            frozen_->setSelectionModel(selectionModel());
        // These view settings are copied only when the frozen view is made.
        frozen_->setAlternatingRowColors(alternatingRowColors());
        frozen_->setSelectionBehavior(selectionBehavior());
        frozen_->setSelectionMode(selectionMode());
        frozen_->verticalHeader()->setDefaultSectionSize(verticalHeader()->defaultSectionSize());
        // Delegates registered before freezing are made again for the frozen view, so each view
        // gets its own from the factory.
        for (const auto& [column, make] : delegateFactories_)
            frozen_->setItemDelegateForColumn(column, make(frozen_));
        // The viewport is stacked under the frozen view, so the frozen cells cover the grid's
        // cells beneath them.
        viewport()->stackUnder(frozen_);
        // A two-way scroll bar link. setValue emits valueChanged only when the value changes, so
        // the two updates stop after one round.
        connect(frozen_->verticalScrollBar(), &QScrollBar::valueChanged, verticalScrollBar(),
                &QScrollBar::setValue);
        connect(verticalScrollBar(), &QScrollBar::valueChanged, frozen_->verticalScrollBar(),
                &QScrollBar::setValue);
        // Dragging a frozen column's border in the frozen header resizes the grid's column, and
        // the grid's sectionResized handler then runs syncFrozen.
        connect(frozen_->horizontalHeader(), &QHeaderView::sectionResized, this,
                [this](int logical, int, int size) {
                    if (isFrozen(logical) && size > 0 && columnWidth(logical) != size)
                        setColumnWidth(logical, size);
                });
        // Clicks and activations in the frozen view come out as the grid's own signals.
        for (auto signal : {&QAbstractItemView::clicked, &QAbstractItemView::doubleClicked,
                            &QAbstractItemView::pressed, &QAbstractItemView::activated})
            connect(frozen_, signal, this, signal);
    }
    syncFrozen();
}

void DataGrid::setColumnDelegate(int column, const DelegateFactory& make) {
    // The factory is kept so that a frozen view made later gets its own delegate too.
    delegateFactories_[column] = make;
    setItemDelegateForColumn(column, make(this));
    if (frozen_)
        frozen_->setItemDelegateForColumn(column, make(frozen_));
}

// A column is frozen when its place among the shown columns is below the frozen count. Example:
// with a count of 2 and shown columns {3, 0, 1}, columns 3 and 0 are frozen and 1 is not; a hidden
// column never is.
bool DataGrid::isFrozen(int logical) const {
    if (frozenCount_ <= 0)
        return false;
    const QVector<int> columns = visibleColumns(this);
    const qsizetype position = columns.indexOf(logical);
    return position >= 0 && position < frozenCount_;
}

// The sum of the widths of the first frozenCount_ shown columns; 0 without a frozen view.
int DataGrid::frozenWidth() const {
    if (!frozen_ || frozenCount_ <= 0)
        return 0;
    int width = 0;
    const QVector<int> columns = visibleColumns(this);
    for (qsizetype i = 0; i < columns.size() && i < frozenCount_; ++i)
        width += columnWidth(columns.at(i));
    return width;
}

void DataGrid::syncFrozen() {
    if (!frozen_ || !model() || inSync_)
        return;
    // inSync_ makes nested calls return at once, because the moves and width changes below can
    // emit header signals that lead back here.
    inSync_ = true;
    const QHeaderView* mine = horizontalHeader();
    QHeaderView* theirs = frozen_->horizontalHeader();
    // Puts each column at the same visual place in the frozen header as in the grid's, so the
    // frozen view shows the same leading columns.
    for (int visual = 0; visual < mine->count() && visual < theirs->count(); ++visual) {
        const int logical = mine->logicalIndex(visual);
        const int at = theirs->visualIndex(logical);
        if (at != visual)
            theirs->moveSection(at, visual);
    }
    // The frozen view shows only frozen columns, at the grid's widths.
    for (int logical = 0; logical < mine->count(); ++logical) {
        const bool frozen = isFrozen(logical);
        frozen_->setColumnHidden(logical, !frozen);
        if (frozen)
            frozen_->setColumnWidth(logical, columnWidth(logical));
    }
    inSync_ = false;
    placeFrozen();
}

void DataGrid::placeFrozen() {
    if (!frozen_)
        return;
    // The frozen view covers the left of the viewport up to frozenWidth and reaches up over the
    // grid's header by its height, so its own header sits on top of the grid's. Its header stays
    // at least one pixel high, and is hidden, when the grid's header is hidden.
    const int width = frozenWidth();
    const QRect vg = viewport()->geometry();
    const int headerHeight = horizontalHeader()->isHidden() ? 0 : horizontalHeader()->height();
    frozen_->horizontalHeader()->setVisible(headerHeight > 0);
    frozen_->horizontalHeader()->setFixedHeight(std::max(headerHeight, 1));
    frozen_->setGeometry(vg.left(), vg.top() - headerHeight, width, vg.height() + headerHeight);
    frozen_->setVisible(width > 0 && frozenCount_ > 0);
    // The vertical position is matched here, since the scroll bar link carries only later changes.
    frozen_->verticalScrollBar()->setValue(verticalScrollBar()->value());
    // The footer is kept above the frozen view.
    footerWidget_->raise();
}

// Layout -----------------------------------------------------------------------------------------

void DataGrid::setLayoutName(const QString& name) {
    layoutName_ = name;
    // Restores at once when columns exist; otherwise the sectionCountChanged handler restores the
    // layout once they come.
    if (!layoutName_.isEmpty() && horizontalHeader()->count() > 0)
        restoreLayout();
}

QString DataGrid::layoutFile() const {
    if (layoutName_.isEmpty())
        return {};
    return programFolder() + QStringLiteral("layout/") + layoutName_ + QStringLiteral(".ini");
}

// Without a layout name nothing is ever saved, so no change is recorded.
void DataGrid::markLayoutChanged() {
    if (!layoutName_.isEmpty())
        layoutDirty_ = true;
}

// layoutDirty_ is cleared only after a successful save, so a failed save is tried again on hide or
// destruction.
bool DataGrid::saveLayout() {
    if (layoutName_.isEmpty() || !model())
        return false;
    const bool saved = saveColumnLayout(*horizontalHeader(), layoutFile());
    if (saved)
        layoutDirty_ = false;
    return saved;
}

bool DataGrid::restoreLayout() {
    if (layoutName_.isEmpty() || !model())
        return false;
    const bool restored = restoreColumnLayout(*horizontalHeader(), layoutFile());
    // A restored layout can change column order and widths, so the frozen columns and the footer
    // follow it.
    if (restored) {
        layoutDirty_ = false;
        syncFrozen();
        footerWidget_->update();
    }
    return restored;
}

void DataGrid::hideEvent(QHideEvent* event) {
    // Unsaved user layout changes are also written whenever the grid is hidden.
    if (layoutDirty_)
        saveLayout();
    QTableView::hideEvent(event);
}

// Printing, export, menu -------------------------------------------------------------------------

QString DataGrid::toHtml() const {
    // Prints the shown rows except the pending new row, after loading them all; the footer texts
    // are recounted first so they match those rows.
    QAbstractItemModel* m = model();
    fetchAll(m);
    QVector<int> rows;
    const AppendRowProxy* proxy = appendRowProxy();
    for (int r = 0; m && r < m->rowCount(); ++r) {
        if (!isRowHidden(r) && !(proxy && r == proxy->pendingRow()))
            rows << r;
    }
    if (hasFooter())
        computeFooter();
    return gridHtml(*this, rows, hasFooter() ? footerTexts_ : QStringList(), {printTitle_, printFont_});
}

namespace {

// The printer a grid prints on: the page a report takes unless the clerk chooses another.
void preparePrinter(QPrinter& printer) {
    printer.setPageMargins(QMarginsF(15, 12, 15, 12), QPageLayout::Millimeter);
}

// Pages are set in 10-point type, with two more families after the requested one for glyphs it
// lacks.
std::unique_ptr<HtmlPages> pagesOf(const QString& html, const QPageLayout& layout, const QString& family) {
    QFont font;
    font.setFamilies({family, QStringLiteral("Noto Sans CJK SC"), QStringLiteral("Noto Sans")});
    font.setPointSize(10);
    return std::make_unique<HtmlPages>(html, layout, font);
}

} // namespace

// The page layout comes from the caller, so the same rows can be laid out for any page.
std::unique_ptr<HtmlPages> DataGrid::printPages(const QPageLayout& layout) const {
    return pagesOf(toHtml(), layout, printFont_);
}

void DataGrid::print() {
    QPrinter printer(QPrinter::HighResolution);
    preparePrinter(printer);
    QPrintDialog dialog(&printer, this);
    if (dialog.exec() != QDialog::Accepted)
        return;
    // Only the page range chosen in the dialog is painted.
    printPages(printer.pageLayout())->paint(printer, printer.fromPage(), printer.toPage());
}

void DataGrid::printPreview() {
    QPrinter printer(QPrinter::HighResolution);
    preparePrinter(printer);
    QPrintPreviewDialog dialog(&printer, this);
    // The rows are read once; the pages follow the page the clerk chooses in the preview.
    const QString html = toHtml();
    // html is captured by reference and outlives every call, because dialog.exec blocks until the
    // preview closes. Each repaint lays the pages out again for the page then chosen.
    connect(&dialog, &QPrintPreviewDialog::paintRequested, this, [this, &html](QPrinter* target) {
        pagesOf(html, target->pageLayout(), printFont_)->paint(*target);
    });
    dialog.exec();
}

void DataGrid::exportToExcel() {
    // Loads all rows and recounts the footer so the exporter sees everything; without an exporter,
    // nothing more happens.
    fetchAll(model());
    computeFooter();
    if (excelExporter())
        excelExporter()(this);
}

std::unique_ptr<QMenu> DataGrid::createContextMenu() {
    // Holds the grid's own actions, then print, preview and export. When there are columns it adds
    // one checkable entry per column, in shown order, and then layout save and restore.
    auto menu = std::make_unique<QMenu>(this);
    const QList<QAction*> own = actions();
    if (!own.isEmpty()) {
        menu->addActions(own);
        menu->addSeparator();
    }
    menu->addAction(QStringLiteral("打印..."), this, &DataGrid::print);
    menu->addAction(QStringLiteral("打印预览"), this, &DataGrid::printPreview);
    menu->addAction(QStringLiteral("导出到Excel"), this, &DataGrid::exportToExcel);
    if (model() && model()->columnCount() > 0) {
        menu->addSeparator();
        QMenu* columns = menu->addMenu(QStringLiteral("显示列"));
        const QHeaderView* header = horizontalHeader();
        const qsizetype shown = visibleColumns(this).size();
        for (int visual = 0; visual < header->count(); ++visual) {
            const int logical = header->logicalIndex(visual);
            QAction* a = columns->addAction(model()->headerData(logical, Qt::Horizontal).toString());
            a->setCheckable(true);
            a->setChecked(!isColumnHidden(logical));
            // The last column shown stays: a grid without columns cannot be brought back from here.
            a->setEnabled(isColumnHidden(logical) || shown > 1);
            // Toggling hides or shows the column, marks the layout changed and brings the frozen
            // columns and sums up to date.
            connect(a, &QAction::toggled, this, [this, logical](bool on) {
                setColumnHidden(logical, !on);
                markLayoutChanged();
                syncFrozen();
                scheduleFooter();
            });
        }
        QAction* save = menu->addAction(QStringLiteral("保存列布局"), this, [this] { saveLayout(); });
        save->setEnabled(!layoutName_.isEmpty());
        QAction* restore = menu->addAction(QStringLiteral("恢复列布局"), this, [this] { restoreLayout(); });
        // Restore is offered only when a saved file exists for the layout name.
        restore->setEnabled(!layoutName_.isEmpty() && QFileInfo::exists(layoutFile()));
    }
    return menu;
}

void DataGrid::contextMenuEvent(QContextMenuEvent* event) {
    // The menu is built fresh for each request and deleted when exec returns.
    std::unique_ptr<QMenu> menu = createContextMenu();
    menu->exec(event->globalPos());
    event->accept();
}

} // namespace vorn
