#pragma once
// "库存明细帐": the ledger of one goods item over a date range, headed by the balance before it.
#include "vorn/reports/report_engine.h"

#include <QWidget>
#include <memory>

class QAction;
class QLabel;
class QLineEdit;
class QPushButton;
class QStandardItemModel;

namespace Ui {
class Tformkcmx;
}

namespace vorn {
class DataGrid;
class NullableDateEdit;
} // namespace vorn

namespace vorn::stock {

class Tformkcmx : public QWidget {
    Q_OBJECT
public:
    explicit Tformkcmx(QWidget* parent = nullptr);
    ~Tformkcmx() override;

    QLineEdit* edmc;
    QLineEdit* edgg;
    QLineEdit* edbm; // hidden: the goods code queried
    QLineEdit* eddw; // hidden: unit, for the report
    QLineEdit* edth; // hidden: barcode, for the report
    QLabel* lbmc;
    QPushButton* Button1; // "…"
    NullableDateEdit* ksrq;
    NullableDateEdit* jsrq;
    QPushButton* Button2;    // "确定"
    QPushButton* Button3;    // "打印"
    QAction* designTemplate; // "设计打印模板" on "打印"
    QPushButton* Button4;    // "导出EXCEL"
    DataGrid* DBGridEh1;

    void Button1Click(); // goods pick
    void Button2Click(); // query
    void Button3Click(); // print
    void Button4Click(); // Excel export

    // Another window hands over a goods item; the barcode and the label stay, the clerk queries.
    void setGoods(const QString& code, const QString& name, const QString& spec, const QString& unit);

    // The rows shown, the opening row first.
    const ReportRows& rows() const { return rows_; }
    // What "打印" hands to the template "kcmx".
    ReportData reportData() const;

private:
    void showRows();

    std::unique_ptr<Ui::Tformkcmx> ui_;
    QStandardItemModel* model_;
    ReportRows rows_;
    QString operatorCode_;
};

} // namespace vorn::stock
