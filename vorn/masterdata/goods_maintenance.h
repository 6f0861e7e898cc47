#pragma once
// Goods maintenance "货物名称维护": the goods list above, the edit buffer below. Goods items are
// taken into the buffer (修改) or started under the next code (增加), changed there and written
// back together (保存) or dropped (取消); goods items without stock are deleted from the list.
#include "vorn/masterdata/goods_buffer.h"
#include "vorn/shell/close_query.h"

#include <QDialog>
#include <memory>

class QAction;
class QCheckBox;
class QComboBox;
class QLineEdit;
class QPushButton;

namespace Ui {
class Tformmczj;
}

namespace vorn {
class DataGrid;
class FieldColumnModel;
class GoodsFilter;
} // namespace vorn

namespace vorn::masterdata {

class GoodsBufferModel;

class Tformmczj : public QDialog, public CloseQuery {
    Q_OBJECT
public:
    explicit Tformmczj(QWidget* parent = nullptr);
    ~Tformmczj() override;

    // The form's controls.
    QLineEdit* Edit1; // name filter
    QLineEdit* Edit2; // mnemonic filter
    QLineEdit* Edit3; // barcode filter
    QLineEdit* Edit4; // model (规格) filter
    QComboBox* hw;
    QCheckBox* CheckBox1;
    QComboBox* FL;
    QCheckBox* AL;
    DataGrid* dbmc;
    QPushButton* bdel;
    QPushButton* BitBtn1;
    QPushButton* bsele;
    QPushButton* BitBtn2;
    QPushButton* bprn;
    QPushButton* BitBtn4;
    QPushButton* bclose;
    DataGrid* DBGrid1;
    QAction* N1;     // goods list menu "删除当前行"
    QAction* excel1; // goods list menu "导出到excel"

    BufferMode bufferMode() const { return buffer_.mode(); }
    GoodsBufferModel* bufferModel() const { return bufferModel_; }

    // 修改: the current goods row goes into the buffer and leaves the list.
    void bdelClick();
    // 增加: a new goods item under the next code.
    void BitBtn1Click();
    // 保存: every buffer row checked, then written back.
    void bseleClick();
    // 取消: the buffer emptied, nothing written.
    void BitBtn2Click();
    // 删除当前行: the current goods item, when it has no stock.
    void N1Click();

    bool closeQuery() override;

public slots:
    // Esc closes through the close guard, like "返回".
    void reject() override;

protected:
    void closeEvent(QCloseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    int currentGoodsRow() const;
    // Reads the goods list again with the same filter, the cursor on the same row number.
    void requeryGoodsKeepingRow();
    void reloadBuffer();
    void focusBuffer();

    std::unique_ptr<Ui::Tformmczj> ui_;
    GoodsBuffer buffer_;
    GoodsFilter* filter_;
    FieldColumnModel* goodsColumns_;
    GoodsBufferModel* bufferModel_;
};

} // namespace vorn::masterdata
