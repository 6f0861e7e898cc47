/*
 * Builds the window that assigns a number range for one document kind: two boxes for the first and
 * last number, plus a confirm button and a back button. Confirming asks the clerk, checks both
 * numbers, checks the operator's right for the kind's menu item, and stores the range through
 * NumberRange::assign in the program folder. The back button only closes the window.
 */
#include "vorn/stock/number_range_window.h"

#include "vorn/shell/main_window.h"
#include "vorn/shell/messages.h"
#include "vorn/widgets/programfolder.h"

#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace vorn::stock {

namespace {

QString documentWord(DocumentKind kind) {
    return kind == DocumentKind::Outbound ? QStringLiteral("出库") : QStringLiteral("入库");
}

// The menu item whose right assigning the range needs.
QString menuItem(DocumentKind kind) {
    // Assigning outbound and inbound ranges is guarded by different rights.
    return kind == DocumentKind::Outbound ? QStringLiteral("N46") : QStringLiteral("N49");
}

} // namespace

Tformchukudanhao::Tformchukudanhao(DocumentKind kind, QWidget* parent) : QWidget(parent), kind_(kind) {
    const QString word = documentWord(kind);
    setWindowTitle(word + QStringLiteral("单号分配"));
    resize(506, 135);
    setProperty(kCentredProperty, true);
    auto* box = new QGroupBox(word + QStringLiteral("单号分配(10位）"), this);
    editchukuqsh = new QLineEdit(box);
    editchukuqsh->setObjectName("editchukuqsh");
    editchukujsh = new QLineEdit(box);
    editchukujsh->setObjectName("editchukujsh");
    // The maximum length stops typing past ten characters, so a too-long entry never reaches
    // isRangeNumber; a short or non-digit entry still can.
    for (QLineEdit* edit : {editchukuqsh, editchukujsh})
        edit->setMaxLength(kRangeNumberLength);
    auto* fields = new QFormLayout(box);
    fields->addRow(QStringLiteral("起始号码"), editchukuqsh);
    fields->addRow(QStringLiteral("结束号码"), editchukujsh);

    Button1 = new QPushButton(QStringLiteral("确定"), this);
    Button1->setObjectName("Button1");
    Button2 = new QPushButton(QStringLiteral("返回"), this);
    Button2->setObjectName("Button2");
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(Button1);
    buttons->addWidget(Button2);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(box);
    layout->addLayout(buttons);

    connect(Button1, &QPushButton::clicked, this, &Tformchukudanhao::Button1Click);
    connect(Button2, &QPushButton::clicked, this, &QWidget::close);
}

void Tformchukudanhao::Button1Click() {
    const QString word = documentWord(kind_);
    if (!QuestionBox(QStringLiteral("确实要重新分配%1单号吗？").arg(word), this, QStringLiteral("警告")))
        return;
    const QString first = editchukuqsh->text().trimmed();
    const QString last = editchukujsh->text().trimmed();
    // Numbers advance digit by digit, so anything but ten digits would number documents wrongly.
    if (!isRangeNumber(first) || !isRangeNumber(last)) {
        // The refusal points at the first box whenever the first number is wrong, even if both
        // are; only a valid first number with a bad last one points at the last box.
        refuseEntry(QStringLiteral("单号必须为10位数字"), isRangeNumber(first) ? editchukujsh : editchukuqsh,
                    MessageKind::Notice);
        return;
    }
    // The right is checked only after both numbers pass, so a wrong entry is reported before any
    // rights question.
    if (!operatorMayUse(menuItem(kind_), this))
        return;
    // This is the same folder choice the outbound document window makes, so that window reads the
    // range stored here.
    const QString folder = fform1 ? fform1->EXEDIR : programFolder();
    if (!NumberRange(folder, kind_).assign(first, last)) {
        ErrorDialog(QStringLiteral("无法写入vorn.ini"), this);
        return;
    }
    ShowNotice(QStringLiteral("保存成功"), this);
}

} // namespace vorn::stock
