#pragma once
// The inbound document "入库": goods received from one supplier (or returned to it) entered line by
// line, staged in the workstation's RUKU table until the save posts them.
#include "vorn/shell/close_query.h"
#include "vorn/stock/inbound_save.h"

#include <QDateTime>
#include <QWidget>
#include <memory>

class QAction;
class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;

namespace Ui {
class TForm3;
}

namespace vorn {
class ButtonEdit;
class DataGrid;
class NullableDateEdit;
struct ReportData;
} // namespace vorn

namespace vorn::stock {

class StagingGrid;

class TForm3 : public QWidget, public CloseQuery {
    Q_OBJECT
public:
    explicit TForm3(QWidget* parent = nullptr);
    ~TForm3() override;

    QString DocumentNumber; // without prefix; empty once the range is used up
    QDateTime DocumentDate;

    QLabel* Label1;
    QLineEdit* NU;
    NullableDateEdit* rq;
    QCheckBox* cbtuihuo;
    DataGrid* DBGridEh1;
    ButtonEdit* edrukudanwei;
    QLineEdit* edrukudanweibm;
    ButtonEdit* edrukuren;
    QRadioButton *XJ, *YH, *WF;
    QCheckBox* CheckBox1;
    QPushButton *BUPRINT, *BUSAVE, *BUCANCEL, *BURETURN;
    QAction *N7, *N3, *nsx, *N1, *N2;

    StagingGrid& lines() const { return *lines_; }

    void edrukudanweiButtonClick();
    void edrukurenButtonClick();
    void pickInGrid();
    void N3Click();  // refresh the current line
    void nsxClick(); // refresh every line
    void N1Click();  // the current line's barcode to its goods
    void N7Click();  // delete the current line
    void BUSAVEClick();
    void BUPRINTClick();
    void N2Click(); // design the template
    void BUCANCELClick();

    InboundHeader header() const;
    // What the template RUKUDAN1 is filled from: the staged lines and the document's values.
    ReportData printData() const;

    bool closeQuery() override;

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void loadLastSupplier();
    void applyPaymentOption();
    bool takeDocumentDate();
    // False when the line refresh stopped at an error.
    bool refreshLine(const QSqlRecord& line, const QStringList& posted);
    void refreshRow(int row);

    std::unique_ptr<Ui::TForm3> ui_;
    StagingGrid* lines_;
    QString programFolder_, loginStamp_;
    bool rereadNumber_ = false; // a save was refused: read the range again before the next one
    bool noNumberAtStart_ = false;
};

} // namespace vorn::stock
