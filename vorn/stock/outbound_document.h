#pragma once
// The outbound document "出库单": a sale (or a return of sold goods) entered line by line, each line
// from one stock batch, staged in the workstation's CHUKU table until the save posts it.
#include "vorn/shell/close_query.h"
#include "vorn/stock/outbound_save.h"

#include <QDateTime>
#include <QSqlRecord>
#include <QWidget>
#include <memory>

class QAction;
class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QSqlTableModel;

namespace Ui {
class TFormchukuS;
}

namespace vorn {
class ButtonEdit;
class DataGrid;
class NullableDateEdit;
struct GoodsPickRequest;
struct ReportData;
} // namespace vorn

namespace vorn::stock {

class StagingGrid;

class TFormchukuS : public QWidget, public CloseQuery {
    Q_OBJECT
public:
    explicit TFormchukuS(QWidget* parent = nullptr);
    ~TFormchukuS() override;

    QDateTime DocumentDate;
    QString DocumentNumber; // without prefix; empty when the range has none
    QString PriceWarnOption;
    double ReceivedAmount = 0;
    double DiscountAmount = 0;

    QLabel* Label9;
    QLineEdit* NU;
    NullableDateEdit* rq;
    QCheckBox* cbtuihuo;
    DataGrid* DBGrid2;
    ButtonEdit* edchukudanwei;
    QLineEdit* edchukudanweibm;
    QLineEdit* eddxdj;
    ButtonEdit* edchukuren;
    QLineEdit* edje;
    QLineEdit* edhykh;
    QRadioButton* XJ;
    QRadioButton* ZP;
    QRadioButton* ZZ;
    QLabel* lbzd;
    QLineEdit* rzkey;
    QPushButton* Button1;
    QCheckBox* CheckBox1;
    QPushButton* Button3;
    QPushButton* BUCANCEL;
    QPushButton* BURETURN;
    QAction *N1, *N6, *N7, *N2, *N3, *N4, *N5, *NM;
    QSqlTableModel* TCHUKUTEMP; // the staging table CHUKU

    StagingGrid& lines() const { return *lines_; }

    void chooseCustomer();
    void chooseHandler();
    // Goods into the grid's current row from its key column, or into a new row from the key box.
    void pickInGrid();
    void Button1Click();

    void refreshRow(int row);
    void refreshAll();
    void reloadUnitsAndCosts();
    void saveRowPrice();
    void saveRowBarcode();
    bool refusedWithoutGoods(const QSqlRecord& line);
    void deleteRow();

    void save();
    void cancel();
    void preview();
    void designTemplate();

    OutboundHeader header() const;
    // The delivery note of `lines` with the document's report values.
    ReportData deliveryNote(const QList<QSqlRecord>& lines, double due) const;

    bool closeQuery() override;

protected:
    void closeEvent(QCloseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void setUpGrid();
    void loadLastCustomer();
    void applySettlementOption();
    GoodsPickRequest pickRequest() const;
    void refreshLine(const QSqlRecord& line, const QStringList& posted);
    void showTotal();
    void showMaker();
    void takeNextNumber();

    std::unique_ptr<Ui::TFormchukuS> ui_;
    StagingGrid* lines_;
    QString programFolder_;
    bool rereadNumber_ = false; // a save was refused: read the range again before the next one
};

} // namespace vorn::stock
