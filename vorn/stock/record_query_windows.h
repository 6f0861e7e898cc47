#pragma once
// "出库数据查询" and "入库数据查询": posted outbound or inbound lines narrowed by goods, dates, partner
// and number, with the operator's name, totals, a list print; the outbound window reprints one sale
// as a delivery note, the inbound window totals per supplier, handler or goods item.
#include "vorn/pickers/field_columns.h"
#include "vorn/reports/report_engine.h"
#include "vorn/stock/record_queries.h"

#include <QWidget>
#include <memory>
#include <vector>

class QAction;
class QCheckBox;
class QComboBox;
class QGroupBox;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QSqlQueryModel;

namespace Ui {
class TFORM_SJCX_CHUKU;
class TFORM_SJCX_RUKU;
} // namespace Ui

namespace vorn {
class DataGrid;
class NullableDateEdit;
class SupplierNarrowing;
} // namespace vorn

namespace vorn::stock {

// What both windows share: the goods pick, the dates, the grid, the totals and the list print.
class RecordQueryWindow : public QWidget {
    Q_OBJECT
public:
    ~RecordQueryWindow() override;

    QLineEdit* SMC = nullptr;
    QLineEdit* SBM = nullptr;       // hidden: the chosen goods code
    QPushButton* Button2 = nullptr; // "…"
    QPushButton* Button1 = nullptr; // "清除"
    NullableDateEdit* rzksrq = nullptr;
    NullableDateEdit* rzjsrq = nullptr;
    QLineEdit* CD = nullptr; // document number
    DataGrid* dbchuku = nullptr;
    QLineEdit* EDSL = nullptr;
    QLineEdit* EDJE = nullptr;
    QPushButton* bprn = nullptr; // list print
    QAction* designList = nullptr;
    QPushButton* bclose = nullptr;

    QSqlQueryModel* result() const { return result_; }
    virtual RecordFilter filter() const = 0;
    void query();        // the list (or grouping) and the totals
    void pickGoods();    // "…"
    void clearFilters(); // "清除"
    void printList();    // "打印"
    // What the list print hands to its template: the columns shown and the totals.
    ReportData listReportData() const;

protected:
    struct Controls {
        QLineEdit *SMC, *SBM;
        QPushButton *Button2, *Button1;
        NullableDateEdit *rzksrq, *rzjsrq;
        QLineEdit* CD;
        DataGrid* dbchuku;
        QLineEdit *EDSL, *EDJE;
        QPushButton* bprn;
        QAction* designList;
        QPushButton* bclose;
    };
    RecordQueryWindow(RecordKind kind, QString listTemplate, std::vector<FieldColumn> columns,
                      QWidget* parent);
    void setUpControls(const Controls& c);
    void fillLookup(QComboBox* box, LookupTable table);
    static QString lookupKey(const QComboBox* box);
    // The statement of the list; the inbound grouping replaces it.
    virtual ledgero::Sql listSql() const;
    // How the list's fields print: by the kinds its grid shows their columns by.
    FieldKinds listKinds() const;
    virtual void clearOwnFilters() = 0;
    virtual void openLookups() = 0;

    RecordKind kind_;

private:
    QString listTemplate_;
    QSqlQueryModel* result_;
    FieldColumnModel* columns_;
};

class TFORM_SJCX_CHUKU : public RecordQueryWindow {
    Q_OBJECT
public:
    explicit TFORM_SJCX_CHUKU(QWidget* parent = nullptr);
    ~TFORM_SJCX_CHUKU() override;

    QComboBox* GHDW;       // customer
    QPushButton* BUTTONCX; // "查询"
    QPushButton* BitBtn1;  // delivery-note reprint
    QAction* designNote;

    RecordFilter filter() const override;
    void BitBtn1Click();
    // What the reprint hands to "chukudan": the sale's lines, its receipts without discounts (dataset
    // aqkc, field ssje) and the note's values.
    ReportData deliveryNoteData() const;

protected:
    void clearOwnFilters() override;
    void openLookups() override;

private:
    std::unique_ptr<Ui::TFORM_SJCX_CHUKU> ui_;
};

class TFORM_SJCX_RUKU : public RecordQueryWindow {
    Q_OBJECT
public:
    explicit TFORM_SJCX_RUKU(QWidget* parent = nullptr);
    ~TFORM_SJCX_RUKU() override;

    QComboBox* dbshdw; // supplier, narrowed while typing
    QComboBox* DBSHR;  // handler
    QLineEdit* PH;
    QPushButton* Button3; // "查询"
    QCheckBox* CheckBox1; // "对数据分类汇总"
    QGroupBox* GroupBox1;
    QRadioButton* rb_ghdw;
    QRadioButton* rb_jbr;
    QRadioButton* rb_mc;

    RecordFilter filter() const override;
    // Leaving the supplier box: it takes the supplier its list stands on.
    void supplierLeft();
    void CDExit();

protected:
    ledgero::Sql listSql() const override;
    void clearOwnFilters() override;
    void openLookups() override;

private:
    void groupingToggled(bool on);

    std::unique_ptr<Ui::TFORM_SJCX_RUKU> ui_;
    SupplierNarrowing* suppliers_ = nullptr;
};

} // namespace vorn::stock
