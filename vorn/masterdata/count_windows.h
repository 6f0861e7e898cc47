#pragma once
// The windows over the stored count rows: "盘点库存数据修改" corrects or deletes one open count row,
// "盘点库存查询" lists them with totals, prints them and writes them to an Excel sheet, and
// "盘点库存分析" lists the analysis rows of one count day.
#include "vorn/shell/close_query.h"

#include <QWidget>
#include <memory>
#include <optional>

class QAction;
class QCheckBox;
class QComboBox;
class QLineEdit;
class QPushButton;
class QSqlQueryModel;

namespace Ui {
class TFORM_SJxg_YUE;
class TFORM_SJCX_YUE;
class Tform_pdfx;
} // namespace Ui

namespace vorn {
class DataGrid;
class NullableDateEdit;
class FieldColumnModel;
struct ReportData;
} // namespace vorn

namespace vorn::masterdata {

class TFORM_SJxg_YUE : public QWidget, public CloseQuery {
    Q_OBJECT
public:
    explicit TFORM_SJxg_YUE(QWidget* parent = nullptr);
    ~TFORM_SJxg_YUE() override;

    QLineEdit* SMC;       // the goods filter: name\model\origin
    QLineEdit* SBM;       // its code
    QPushButton* Button1; // 清除
    QPushButton* Button2; // …
    QPushButton* Button3; // 查询
    DataGrid* dbchuku;
    QLineEdit* EDSL;
    QLineEdit* EDDJ;
    QLineEdit* EDJE;
    QLineEdit* EDID;
    QLineEdit* EDMC;
    QLineEdit* EDGG;
    QLineEdit* EDDW;
    QLineEdit* EDBM;
    QPushButton* Button4; // 保存
    QPushButton* Button5; // 删除
    QPushButton* Button6; // 返回
    QPushButton* Button7; // 取消
    QSqlQueryModel* AQ_YUE;

    void Button3Click();
    void dbchukuDblClick(int row);
    // Leaving the quantity or the price: the amount is worked out again when either has changed since
    // the row was taken or the amount last worked out. A text that is no number is refused, the clerk
    // back in its field.
    void EDSLExit();
    void Button4Click();
    void Button5Click();
    void Button7Click();

    bool closeQuery() override;

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void reopen();
    void emptyEdits();

    std::unique_ptr<Ui::TFORM_SJxg_YUE> ui_;
    QString listedCode_; // the goods code of the last 查询
    // The row's stored numbers: a field left as it was taken stores them unchanged.
    std::optional<double> heldQuantity_, heldPrice_, heldAmount_;
    // The quantity and price texts the amount shown belongs to.
    QString amountQuantity_, amountPrice_;
};

class TFORM_SJCX_YUE : public QWidget {
    Q_OBJECT
public:
    explicit TFORM_SJCX_YUE(QWidget* parent = nullptr);
    ~TFORM_SJCX_YUE() override;

    QLineEdit* SMC;
    QLineEdit* SBM;
    QPushButton* Button1; // 清除
    QPushButton* Button2; // …
    QPushButton* Button3; // 查询
    DataGrid* dbchuku;
    QLineEdit* EDSL; // 合计数量
    QLineEdit* EDJE; // 合计金额
    QPushButton* bprn;
    QPushButton* bclose;
    QAction* Nfast;  // 直接打印
    QAction* EXCEL1; // 打印到EXCEL
    QAction* N2;     // 设计模板
    QSqlQueryModel* AQ_YUE;

    void Button3Click();
    void NfastClick();
    void N2Click();
    // Asks where to write the sheet, writes it and opens it.
    void EXCEL1Click();
    // The listed rows into sheet "YUE" of a new workbook at `path`; a failure is shown, false returned.
    bool writeSheet(const QString& path);
    ReportData reportData() const;

private:
    std::unique_ptr<Ui::TFORM_SJCX_YUE> ui_;
};

class Tform_pdfx : public QWidget {
    Q_OBJECT
public:
    explicit Tform_pdfx(QWidget* parent = nullptr);
    ~Tform_pdfx() override;

    NullableDateEdit* rq; // the count day
    QComboBox* hw;
    QCheckBox* cbhwqb; // "全部" locations
    QPushButton* Button1;
    DataGrid* dbgridpk;
    QSqlQueryModel* aqpk;

    void Button1Click();

private:
    std::unique_ptr<Ui::Tform_pdfx> ui_;
    FieldColumnModel* columns_;
};

} // namespace vorn::masterdata
