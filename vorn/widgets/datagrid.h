#pragma once
// The grid every window uses: footer sums, frozen leading columns, column layouts saved under the
// program folder, printing and Excel export from its menu, two-colour rows, and the entry-row
// behaviour of entry grids (a model wrapped in AppendRowProxy).
#include "vorn/widgets/numberformat.h"

#include <QPersistentModelIndex>
#include <QPointer>
#include <QStyledItemDelegate>
#include <QTableView>
#include <QVariantList>
#include <QVector>
#include <functional>
#include <map>
#include <memory>
#include <optional>

class QMenu;
class QPageLayout;

namespace vorn {

class AppendRowProxy;
class DataGrid;
class HtmlPages;
class FrozenView;
class GridFooter;

// Writes what a grid shows to an Excel file. The application sets the grid export library here;
// until then the export does nothing.
using GridExporter = std::function<void(QTableView*)>;
void setGridExcelExporter(GridExporter exporter);

// Creates a delegate for one view; frozen columns need an instance per view.
using DelegateFactory = std::function<QAbstractItemDelegate*(QObject* parent)>;

// Logical columns of `view` that are not hidden, in the order the user sees them.
QVector<int> visibleColumns(const QTableView* view);

// The grid's cells as shown, printed and exported: numbers by their column's kind, right-aligned.
// A number cell is edited as the text typed, starting from its full value; the model reads the
// number from that text, so every digit typed reaches it and the column's kind only shows it. A text
// the model refuses (its setData gives false, after telling the clerk why) stays in the cell's editor.
// Delegates of single columns derive from it to keep that.
class GridDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    explicit GridDelegate(QObject* parent = nullptr);
    QString cellText(const QModelIndex& index) const;
    Qt::Alignment cellAlignment(const QModelIndex& index) const;

    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option,
                          const QModelIndex& index) const override;
    void setEditorData(QWidget* editor, const QModelIndex& index) const override;
    // A number cell left as its editor showed it changes nothing: the stored number stays, every
    // digit of it, even where more decimals are stored than may be typed.
    void setModelData(QWidget* editor, QAbstractItemModel* model, const QModelIndex& index) const override;

protected:
    void initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const override;

private:
    DataGrid* grid() const;
    NumberKind kindOf(const QModelIndex& index) const;
    bool isNumberCell(const QModelIndex& index) const;
};

class DataGrid : public QTableView {
    Q_OBJECT
public:
    explicit DataGrid(QWidget* parent = nullptr);
    ~DataGrid() override;

    void setModel(QAbstractItemModel* model) override;
    // Wide enough for every column shown, so a window opens showing them all.
    QSize sizeHint() const override;
    // The entry-row proxy when the model is one, else nullptr.
    AppendRowProxy* appendRowProxy() const;

    // Starts a new row after the last one (entry grids) and makes `column` of it current; the
    // first visible column when `column` is -1. False when the grid has no entry-row proxy.
    bool appendRow(int column = -1);

    // Hands what the open cell editor holds to the model and closes it, as leaving the cell does; true
    // without an open editor. False when the model refused the text: the cell stays current with its
    // editor open on the text, selected and with the focus, so the clerk corrects it where it was typed.
    // Every move of the current cell goes through this first, so no refused text is left behind.
    bool commitEditing();
    // After a refusal about a cell's value found when saving: the cell becomes current and the grid
    // takes the focus with the cell's editor open, its text selected.
    void returnToCell(const QModelIndex& index);

    // What the numbers of a logical column are; they show, sum, print and export by it. Plain
    // until set. Also kept in the dynamic property "gridspillNumberFormats" for the Excel export.
    void setColumnKind(int column, NumberKind kind);
    NumberKind columnKind(int column) const;

    // Footer row: a fixed text or the sum over the rows shown, per logical column; a sum shows by
    // its column's kind.
    void setFooterText(int column, const QString& text);
    void setFooterSum(int column);
    // The rows the sums count, by the grid model's row: every row shown when unset. Entry grids leave
    // out lines that hold no goods.
    void setFooterRowFilter(std::function<bool(int row)> counted);
    // A figure computed elsewhere, shown by its column's kind.
    void setFooterNumber(int column, double value);
    void clearFooter();
    bool hasFooter() const { return !footer_.empty(); }
    // Per logical column: a double for sums, the text for texts, an invalid value elsewhere. Also
    // kept in the dynamic property "gridspillFooter" for the Excel export.
    QVariantList footerValues() const;
    QString footerDisplay(int column) const;
    // Recomputes the footer at once (it otherwise follows the model after the next event round).
    void refreshFooter() const;

    // The first `count` visible columns stay in place when the grid scrolls sideways.
    void setFrozenColumnCount(int count);
    int frozenColumnCount() const { return frozenCount_; }
    // Per-column delegate created once for the grid and once for its frozen part.
    void setColumnDelegate(int column, const DelegateFactory& make);

    // Saved column layout (order, widths, hidden columns) in layoutFile(). With a name set, the
    // layout is restored when the grid gets its columns and saved when the user has changed it.
    void setLayoutName(const QString& name);
    QString layoutName() const { return layoutName_; }
    QString layoutFile() const;
    bool saveLayout();
    bool restoreLayout();

    // Printing renders the visible columns and rows as an HTML table.
    void setPrintTitle(const QString& title) { printTitle_ = title; }
    void setPrintFontFamily(const QString& family) { printFont_ = family; }
    QString toHtml() const;
    // The pages the grid prints on pages of `layout`: what print() and printPreview() paint.
    std::unique_ptr<HtmlPages> printPages(const QPageLayout& layout) const;
    void print();
    void printPreview();
    void exportToExcel();

    // The context menu: the actions added to the grid, then print, export and the column options.
    std::unique_ptr<QMenu> createContextMenu();

signals:
    void footerChanged();

protected:
    void updateGeometries() override;
    void scrollTo(const QModelIndex& index, ScrollHint hint = EnsureVisible) override;
    QModelIndex moveCursor(CursorAction action, Qt::KeyboardModifiers modifiers) override;
    bool edit(const QModelIndex& index, EditTrigger trigger, QEvent* event) override;
    void closeEditor(QWidget* editor, QAbstractItemDelegate::EndEditHint hint) override;
    void currentChanged(const QModelIndex& current, const QModelIndex& previous) override;
    void focusInEvent(QFocusEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void scrollContentsBy(int dx, int dy) override;

private:
    friend class FrozenView;
    friend class GridFooter;
    friend class GridDelegate;

    struct FooterCell {
        bool sum = false;
        std::optional<double> number;
        QString text;
        bool isNumber() const { return sum || number.has_value(); }
    };

    void scheduleFooter();
    void computeFooter() const;
    void syncFrozen();
    void placeFrozen();
    int frozenWidth() const;
    bool isFrozen(int logicalColumn) const;
    // Left edge and width of a column's cell in the grid's own coordinates, frozen columns included.
    QRect columnStrip(int logicalColumn) const;
    void onFocusChanged(QWidget* old, QWidget* now);
    // The open cell editor and the view (the grid or its frozen part) it belongs to.
    QWidget* openEditor(QAbstractItemView** view) const;
    // The model refused the text of `editor`, opened on `index`.
    void noteRefused(QWidget* editor, const QModelIndex& index);
    // Keeps an editor whose text was just refused open instead of closing it; false for any other.
    bool keepRefusedEditor(QWidget* editor);
    void holdRefused(QWidget* editor);
    void dropUntouchedRow();
    void markLayoutChanged();
    void connectModel();

    std::map<int, FooterCell> footer_;
    std::function<bool(int row)> footerCounted_;
    std::map<int, NumberKind> kinds_;
    mutable QVariantList footerValues_;
    mutable QStringList footerTexts_;
    mutable bool footerDirty_ = false;
    bool footerScheduled_ = false;
    GridFooter* footerWidget_ = nullptr;
    int frozenCount_ = 0;
    FrozenView* frozen_ = nullptr;
    std::map<int, DelegateFactory> delegateFactories_;
    QString layoutName_;
    bool layoutDirty_ = false;
    bool inGeometry_ = false;
    int columnsLength_ = 0; // the width of the columns shown when the layout last heard of it
    bool inSync_ = false;
    QString printTitle_;
    QString printFont_ = QStringLiteral("宋体");
    QVector<QMetaObject::Connection> modelConnections_;
    QPointer<QWidget> refusedEditor_; // refused in the commit under way
    QPersistentModelIndex refusedIndex_;
    QPointer<QWidget> heldEditor_; // kept open on a refused text
    bool refusalFresh_ = false;    // ... refused during the event being handled
    QMetaObject::Connection focusConnection_;
};

} // namespace vorn
