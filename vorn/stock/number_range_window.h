#pragma once
// The windows that assign a document-number range: "出库单号分配" and "入库单号分配".
#include "vorn/stock/number_range.h"

#include <QWidget>

class QLineEdit;
class QPushButton;

namespace vorn::stock {

class Tformchukudanhao : public QWidget {
    Q_OBJECT
public:
    explicit Tformchukudanhao(QWidget* parent = nullptr) : Tformchukudanhao(DocumentKind::Outbound, parent) {}

    QLineEdit* editchukuqsh; // first number
    QLineEdit* editchukujsh; // last number
    QPushButton* Button1;    // "确定"
    QPushButton* Button2;    // "返回"

    // Asks, checks both numbers and stores the range; the current number starts at the first.
    void Button1Click();

protected:
    Tformchukudanhao(DocumentKind kind, QWidget* parent);

private:
    DocumentKind kind_;
};

// The same window for the inbound range.
class Tformrukudanhao : public Tformchukudanhao {
    Q_OBJECT
public:
    explicit Tformrukudanhao(QWidget* parent = nullptr) : Tformchukudanhao(DocumentKind::Inbound, parent) {}
};

} // namespace vorn::stock
