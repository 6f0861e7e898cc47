/*
 * Builds the options window from the groupSpecs table: three tabs, one group box per option key
 * and one radio button per allowed value, each button holding its stored value in a "value"
 * property. groups_ links each key to its QButtonGroup, so FormCreate can check the buttons that
 * match the values saved under fform1->EXEDIR, and Button1Click can write the checked values back,
 * for the administrator only.
 */
#include "options_window.h"

#include "config.h"
#include "main_window.h"
#include "messages.h"
#include "rights.h"

#include <QButtonGroup>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <QVBoxLayout>

namespace vorn {
namespace {

// name becomes the radio button's objectName, which radio() looks up; value is the text saved for
// the group's key.
struct Choice {
    const char* name;
    const char* caption;
    const char* value;
};
// page must equal one of the three tab captions made in the constructor, since the group box is
// added to that tab's layout.
struct GroupSpec {
    const char* page;
    const char* caption;
    const char* key;
    std::vector<Choice> choices;
};

const std::vector<GroupSpec>& groupSpecs() {
    static const std::vector<GroupSpec> specs = {
        {"出库", "当出库价低于进货价时", "xsjfx", {{"chuku0", "不报警", "0"}, {"chuku1", "报警", "1"}}},
        {"出库", "默认结算方式", "jsfs", {{"xj", "现金", "0"}, {"zp", "支票", "1"}, {"zh", "转帐", "2"}}},
        {"出库",
         "出库日期确定",
         "ChukuRq",
         {{"rbChukuXtrq", "自动取系统日期", "1"}, {"rbChukuSgsr", "手工输入", "2"}}},
        {"出库", "是否记忆会员卡号", "HuiYuanJy", {{"rbHuiYuan1", "是", "1"}, {"rbHuiYuan0", "否", "0"}}},
        {"入库",
         "当进货价发生变动时",
         "jhjfx",
         {{"ruku0", "不提问自动保存", "0"}, {"ruku1", "提问是否保存现价", "1"}, {"ruku2", "不保存", "2"}}},
        {"入库",
         "入库日期确定",
         "RukuRq",
         {{"rbRukuXtrq", "自动取系统日期", "1"}, {"rbRukuSgsr", "手工输入", "2"}}},
        {"名称选择",
         "名称选择界面中默认的挑选方式",
         "select",
         {{"r1", "名称", "1"}, {"r2", "助记码", "2"}, {"r3", "条码", "3"}, {"r4", "规格", "4"}}},
    };
    return specs;
}

} // namespace

TFORM_XX::TFORM_XX(QWidget* parent) : QWidget(parent) {
    setWindowTitle(QString::fromUtf8("选项设置"));
    PageControl1 = new QTabWidget(this);
    PageControl1->setObjectName("PageControl1");
    QHash<QString, QVBoxLayout*> pages;
    // Tabs are made in this order, so index 1, chosen below, opens the window on the 出库 tab.
    for (const char* page : {"入库", "出库", "名称选择"}) {
        auto* w = new QWidget(PageControl1);
        pages.insert(page, new QVBoxLayout(w));
        PageControl1->addTab(w, QString::fromUtf8(page));
    }
    for (const GroupSpec& g : groupSpecs()) {
        auto* box = new QGroupBox(QString::fromUtf8(g.caption), this);
        auto* row = new QHBoxLayout(box);
        auto* buttons = new QButtonGroup(box);
        for (const Choice& c : g.choices) {
            auto* r = new QRadioButton(QString::fromUtf8(c.caption), box);
            r->setObjectName(c.name);
            r->setProperty("value", QString(c.value));
            buttons->addButton(r);
            row->addWidget(r);
        }
        pages.value(QString::fromUtf8(g.page))->addWidget(box);
        // groups_ keeps the table's order; FormCreate and selectedValue scan it by key.
        groups_.push_back({g.key, buttons});
    }
    // The trailing stretch keeps each tab's group boxes packed at the top.
    for (QVBoxLayout* l : pages)
        l->addStretch();
    PageControl1->setCurrentIndex(1);

    Button1 = new QPushButton(QString::fromUtf8("确  定"), this);
    Button1->setObjectName("Button1");
    Button2 = new QPushButton(QString::fromUtf8("取 消"), this);
    Button2->setObjectName("Button2");
    connect(Button1, &QPushButton::clicked, this, &TFORM_XX::Button1Click);
    connect(Button2, &QPushButton::clicked, this, &QWidget::close);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(Button1);
    buttons->addWidget(Button2);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(PageControl1);
    layout->addLayout(buttons);
    // Runs last, once groups_ is filled, so the saved values can check their buttons.
    FormCreate();
}

QRadioButton* TFORM_XX::radio(const QString& name) const {
    return findChild<QRadioButton*>(name);
}

void TFORM_XX::FormCreate() {
    const QString folder = fform1->EXEDIR;
    for (const Group& g : groups_) {
        const QString value = readOption(folder, g.key).value_or(QString());
        for (QAbstractButton* b : g.buttons->buttons()) {
            // HuiYuanJy always gets a checked button: a stored "1" checks 是, anything else
            // (missing, empty, "x") checks 否. Other keys check only an exact match, so a missing
            // or unknown value leaves that group unchecked.
            if (g.key == "HuiYuanJy")
                b->setChecked(b->property("value").toString() == (value == "1" ? "1" : "0"));
            else if (b->property("value").toString() == value)
                b->setChecked(true);
        }
    }
}

QString TFORM_XX::selectedValue(const QString& key) const {
    for (const Group& g : groups_)
        if (g.key == key && g.buttons->checkedButton())
            return g.buttons->checkedButton()->property("value").toString();
    // A group with nothing checked saves "0" for HuiYuanJy and an empty text for every other key.
    return key == "HuiYuanJy" ? QString("0") : QString();
}

void TFORM_XX::Button1Click() {
    // The options are the administrator's, also in a window he left open for the next operator.
    if (loggedInOperator() != kAdministratorCode) {
        ShowNotice(noRightText(), this);
        return;
    }
    const QString folder = fform1->EXEDIR;
    // Writing stops at the first failure; keys written before it keep their new values, and the
    // window stays open.
    for (const char* key : {"xsjfx", "jsfs", "jhjfx", "select", "RukuRq", "ChukuRq", "HuiYuanJy"}) {
        if (!writeOption(folder, key, selectedValue(key))) {
            ErrorDialog(QString::fromUtf8("无法写入配置文件 %1").arg(folder + "vorn.ini"), this);
            return;
        }
    }
    ShowNotice(QString::fromUtf8("保存完毕"), this);
    close();
}

} // namespace vorn
