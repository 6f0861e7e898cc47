#pragma once
// The code-table windows: one window for customers, suppliers, the two kinds of handler, storage
// locations and goods categories, told apart by its member. Each member keeps its own class name.
#include "vorn/masterdata/code_tables.h"

#include <QDialog>
#include <memory>

class QComboBox;
class QLineEdit;
class QPushButton;
class QSqlQueryModel;

namespace Ui {
class CodeTableWindow;
}

namespace vorn {
class DataGrid;
class FieldColumnModel;
} // namespace vorn

namespace vorn::masterdata {

class CodeTableWindow : public QDialog {
    Q_OBJECT
public:
    explicit CodeTableWindow(CodeTable which, QWidget* parent = nullptr);
    ~CodeTableWindow() override;

    const CodeTableMember& member() const { return member_; }

    // The form's controls. The category window names its three edits Edit1 (name), Edit2 (code)
    // and Edit3 (id) and has no mnemonic or fixed-price entry.
    DataGrid* DBPLFA;
    QLineEdit* edmc;
    QLineEdit* edzjm;
    QLineEdit* edbm;
    QComboBox* DBLookupCombobox1; // customers: "单独保存单价", a dmsf code
    QLineEdit* edid;              // hidden: the id of the row being edited, empty for a new row
    QPushButton* bsave;
    QPushButton* bdelete;
    QPushButton* bclear;
    QPushButton* bclose;

    QSqlQueryModel* list() const { return list_; }

    // "清除" (categories: "取 消"): no row is being edited any more.
    void Clear();
    // A double click on the list: the row goes into the edits, unless its name is empty.
    void DBPLFADblClick(int row);
    void SaveClick();
    void DeleteClick();

public slots:
    // Esc closes through closeEvent, like "返回", so closing always does its work.
    void reject() override;

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    bool isCategories() const { return member_.which == CodeTable::Categories; }
    void reopenList();
    // Whether the operator logged in now may write through this window; told so when not.
    bool mayWrite();
    void enableEditButtons(bool enabled);

    // An entry box with its own limit and the stored value a double click put into it.
    struct EntryBox {
        QLineEdit* edit;
        unsigned field; // CodeEntryField
        int limit;
        QString stored;
        bool opened = false;
    };
    void showStored(EntryBox& box, const QString& value);
    // The fields of the row being edited that still hold what was opened.
    unsigned untouchedFields() const;
    // The entry box of a field.
    QLineEdit* boxOf(unsigned field) const;

    const CodeTableMember& member_;
    std::vector<EntryBox> boxes_;
    // The fixed-price flag of the row being edited and the lookup row it showed: a flag the list
    // lacks shows no row, and is kept unless the clerk chooses one.
    QString storedFixedPrice_;
    int storedFixedPriceRow_ = -1;
    std::unique_ptr<Ui::CodeTableWindow> ui_;
    QSqlQueryModel* list_;
    FieldColumnModel* columns_;
};

class Tformchukudanwei : public CodeTableWindow {
    Q_OBJECT
public:
    explicit Tformchukudanwei(QWidget* parent = nullptr) : CodeTableWindow(CodeTable::Customers, parent) {}
};

class Tformrukudanwei : public CodeTableWindow {
    Q_OBJECT
public:
    explicit Tformrukudanwei(QWidget* parent = nullptr) : CodeTableWindow(CodeTable::Suppliers, parent) {}
};

class Tformchukuren : public CodeTableWindow {
    Q_OBJECT
public:
    explicit Tformchukuren(QWidget* parent = nullptr)
        : CodeTableWindow(CodeTable::OutboundHandlers, parent) {}
};

class Tformrukuren : public CodeTableWindow {
    Q_OBJECT
public:
    explicit Tformrukuren(QWidget* parent = nullptr) : CodeTableWindow(CodeTable::InboundHandlers, parent) {}
};

class Tformhwmc : public CodeTableWindow {
    Q_OBJECT
public:
    explicit Tformhwmc(QWidget* parent = nullptr) : CodeTableWindow(CodeTable::Locations, parent) {}
};

class Tform_mcfl : public CodeTableWindow {
    Q_OBJECT
public:
    explicit Tform_mcfl(QWidget* parent = nullptr) : CodeTableWindow(CodeTable::Categories, parent) {}
};

} // namespace vorn::masterdata
