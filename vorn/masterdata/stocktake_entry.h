#pragma once
// "盘点库存录入": counted goods entered line by line into the workstation's buffer YUE, then stored
// together as open count rows under one count time.
#include "vorn/shell/close_query.h"

#include <QDateTime>
#include <QWidget>
#include <memory>

class QAction;
class QPushButton;

namespace Ui {
class Tformyue;
}

namespace vorn {
class AppendRowProxy;
class DataGrid;
} // namespace vorn

namespace vorn::masterdata {

class StocktakeBufferModel;

class Tformyue : public QWidget, public CloseQuery {
    Q_OBJECT
public:
    explicit Tformyue(QWidget* parent = nullptr);
    ~Tformyue() override;

    QPushButton* BUSAVE;
    QPushButton* BUCANCEL;
    QPushButton* BURETURN;
    DataGrid* DBGridEh1;
    QAction* N2; // "删除当前行"

    // The count time every line saved from this window carries.
    QDateTime SessionTime;

    StocktakeBufferModel* buffer() const { return buffer_; }

    // The goods pick of the current line (ellipsis, double click or Enter in 挑选码).
    void pickGoods();
    void BUSAVEClick();
    void BUCANCELClick();
    void N2Click();

    bool closeQuery() override;

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    // Hands what is being typed in the current cell to the buffer; false when it was refused, the
    // clerk being back in the cell to correct it.
    bool storeEdits();
    // The buffer row behind grid row `row`; -1 for the untouched new row.
    int bufferRow(int row) const;
    void refreshAmount(int row);
    // Whether nothing is entered, once what is typed has been stored.
    bool bufferEmpty();

    std::unique_ptr<Ui::Tformyue> ui_;
    StocktakeBufferModel* buffer_;
    AppendRowProxy* entryRows_;
    bool busy_ = false;
};

} // namespace vorn::masterdata
