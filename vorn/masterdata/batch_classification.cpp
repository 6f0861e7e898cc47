/*
 * Lets a clerk filter the goods list, gather items into this connection's pick list yueqm, and
 * write one location, category or member-price code into all of them at once. The GoodsFilter
 * reads the filter controls to fill the candidate grid from QMC. The DualListSelection works the
 * candidate grid, the pick-list grid and the four move buttons, calling back here to rebuild the
 * filter or reopen the pick list. Each write button goes through write(), which calls
 * writeClassification; that empties yueqm in the same transaction, so after a write the written
 * goods reappear among the candidates with their new value and the pick list shows empty.
 */
#include "vorn/masterdata/batch_classification.h"
#include "ledgero/utf8.h"

#include "ledgero/newfunc.h"
#include "ui_batch_classification.h"
#include "vorn/pickers/code_picker.h"
#include "vorn/pickers/dual_list.h"
#include "vorn/pickers/field_columns.h"
#include "vorn/pickers/goods_filter_controls.h"
#include "vorn/shell/data_module.h"
#include "vorn/shell/main_window.h"
#include "vorn/shell/messages.h"
#include "vorn/shell/operator_ime.h"
#include "vorn/widgets/buttonedit.h"
#include "vorn/widgets/datagrid.h"
#include "vorn/widgets/opening.h"

#include <QCloseEvent>
#include <QMdiSubWindow>
#include <QSqlQueryModel>
#include <QTimer>

namespace vorn::masterdata {

namespace {
// The menu item whose right the window's writes need.
const QString kClassificationItem = QStringLiteral("N18");
} // namespace

// The ui widgets are copied into the public members so code holding the window reaches them
// directly. The four code edits are hidden: they only hold the code a picker chose, while the
// ButtonEdits beside them show its name.
TFORMplmcgl::TFORMplmcgl(QWidget* parent)
    : QWidget(parent), ui_(std::make_unique<Ui::TFORMplmcgl>()), tkc_(new QSqlQueryModel(this)) {
    ui_->setupUi(this);
    setObjectName("FORMplmcgl");
    Edit1 = ui_->Edit1;
    Edit2 = ui_->Edit2;
    Edit3 = ui_->Edit3;
    Edit4 = ui_->Edit4;
    hw = ui_->hw;
    CheckBox3 = ui_->CheckBox3;
    FL = ui_->FL;
    AL = ui_->AL;
    edyw1 = ui_->edyw1;
    edyw1bm = ui_->edyw1bm;
    CheckBox1 = ui_->CheckBox1;
    CheckBox2 = ui_->CheckBox2;
    CheckBox4 = ui_->CheckBox4;
    dbmc = ui_->dbmc;
    DBGrid1 = ui_->DBGrid1;
    SE = ui_->SE;
    SEQ = ui_->SEQ;
    ded = ui_->ded;
    delq = ui_->delq;
    edhw = ui_->edhw;
    edhwbm = ui_->edhwbm;
    edmcfl = ui_->edmcfl;
    edmcflbm = ui_->edmcflbm;
    edywhy = ui_->edywhy;
    edywhybm = ui_->edywhybm;
    Button1 = ui_->Button1;
    Button2 = ui_->Button2;
    Button3 = ui_->Button3;
    Button4 = ui_->Button4;
    for (QLineEdit* code : {edyw1bm, edhwbm, edmcflbm, edywhybm})
        code->hide();

    // The candidate grid shows these QMC fields, in this order, under the given titles.
    auto* candidates = new FieldColumnModel({{"mc", u("名称")},
                                             {"gg", u("规格")},
                                             {"dw", u("单位")},
                                             {"cd", u("产地")},
                                             {"hw1", u("货位")},
                                             {"mcfl1", u("类别")},
                                             {"ywhuiyuan1", u("有无会员价")},
                                             {"tm", u("条码")}},
                                            this);
    candidates->setSourceModel(VORN_DATA->QMC);
    dbmc->setModel(candidates);
    // The pick-list grid shows four of yueqm's columns, read by their own column names.
    auto* picked = new FieldColumnModel(
        {{u("名称"), u("名称")}, {u("名称号"), u("规格")}, {u("单位"), u("单位")}, {"zcsb", u("条码")}},
        this);
    picked->setSourceModel(tkc_);
    DBGrid1->setModel(picked);

    // The filter reads these controls to build the candidate query; edyw1bm carries the
    // member-price code chosen through edyw1.
    filter_ = new GoodsFilter(GoodsFilterKind::BatchClassification,
                              {Edit1, Edit2, Edit3, Edit4, FL, AL, hw, CheckBox3, edyw1bm, CheckBox1,
                               CheckBox2, CheckBox4, nullptr},
                              this);
    // Each callback runs when the selection needs that list re-read: the candidates through the
    // filter's rebuild, the pick list through reopenPickList.
    list_ = new DualListSelection(DualListKind::Goods, VORN_DATA->AC_VORNZ,
                                  {dbmc, DBGrid1, SE, SEQ, ded, delq}, this);
    list_->setCandidates(VORN_DATA->QMC, [this] { filter_->rebuild(); });
    list_->setChosen(tkc_, [this] { reopenPickList(); });

    connect(edhw, &ButtonEdit::buttonClicked, this, &TFORMplmcgl::edhwButtonClick);
    connect(edmcfl, &ButtonEdit::buttonClicked, this, &TFORMplmcgl::edmcflButtonClick);
    connect(edywhy, &ButtonEdit::buttonClicked, this, &TFORMplmcgl::edywhyButtonClick);
    connect(edyw1, &ButtonEdit::buttonClicked, this, &TFORMplmcgl::edyw1ButtonClick);
    connect(Button1, &QPushButton::clicked, this, &TFORMplmcgl::Button1Click);
    connect(Button2, &QPushButton::clicked, this, &TFORMplmcgl::Button2Click);
    connect(Button3, &QPushButton::clicked, this, &TFORMplmcgl::Button3Click);
    // The selection's timer is stopped before the close, so it no longer runs once the window is
    // closed.
    connect(Button4, &QPushButton::clicked, this, [this] {
        list_->timer()->stop();
        close();
    });
    OpenOperatorIme(this);
    // The selection's lists are opened again as the window opens.
    onOpening(this, [this] { list_->open(); });
}

TFORMplmcgl::~TFORMplmcgl() = default;

void TFORMplmcgl::closeEvent(QCloseEvent* event) {
    // The pick list stays until the window next opens; the marks go now.
    filter_->clearEdits();
    list_->finish();
    tkc_->clear();
    ledgero::closeIme();
    QWidget::closeEvent(event);
}

// Re-reads the whole of yueqm, ordered by its 名称 and 名称号 columns; after a write it comes back
// empty, because writeClassification deletes its rows.
void TFORMplmcgl::reopenPickList() {
    requeryModel(tkc_, VORN_DATA->AC_VORNZ, ledgero::Sql(u("SELECT * FROM yueqm ORDER BY 名称, 名称号"), {}));
}

// Tformxz::choose gives no record on a cancel; on OK, the picked row's mc and bm are read as text
// into the name and code edits.
void TFORMplmcgl::choose(const QString& table, QLineEdit* name, QLineEdit* code, bool emptyOnCancel) {
    const std::optional<QSqlRecord> row = Tformxz::choose(this, table);
    if (row) {
        name->setText(ledgero::readText(row->value("mc")));
        code->setText(ledgero::readText(row->value("bm")));
    } else if (emptyOnCancel) {
        name->clear();
        code->clear();
    }
}

// A cancel keeps the location chosen before.
void TFORMplmcgl::edhwButtonClick() {
    choose("ckmc", edhw, edhwbm, false);
}

// A cancel keeps the category chosen before.
void TFORMplmcgl::edmcflButtonClick() {
    choose("mcfl", edmcfl, edmcflbm, false);
}

// A cancel empties the member-price name and code, so Button3 then refuses.
void TFORMplmcgl::edywhyButtonClick() {
    choose("dmyw", edywhy, edywhybm, true);
}

// A cancel empties the filter's member-price choice, and with it that condition of the filter.
void TFORMplmcgl::edyw1ButtonClick() {
    choose("dmyw", edyw1, edyw1bm, true);
}

// Checks in order. An empty tested edit shows the refusal as a notice. Next, the operator must
// hold the right of menu item N18. Only then is the code edit's text written. A DbError thrown by
// writeClassification leaves goods and pick list as they were and skips the re-queries below.
void TFORMplmcgl::write(ClassificationField field, const QLineEdit* tested, const QLineEdit* code,
                        const char* refusal) {
    if (tested->text().isEmpty()) {
        ShowNotice(u(refusal), this);
        return;
    }
    if (!operatorMayUse(kClassificationItem, this))
        return;
    writeClassification(VORN_DATA->AC_VORNZ, field, code->text());
    // The written goods come back into the candidates with their new value.
    filter_->rebuild();
    reopenPickList();
}

// The hidden code edit is both tested and written, so a location counts only once the picker has
// set its code.
void TFORMplmcgl::Button1Click() {
    write(ClassificationField::Location, edhwbm, edhwbm, "没有选择货位！");
}

// As with the location, only the hidden category code is tested and written.
void TFORMplmcgl::Button2Click() {
    write(ClassificationField::Category, edmcflbm, edmcflbm, "没有选择类别！");
}

// Tested on the shown name and written from the hidden code; choose sets or empties both together.
void TFORMplmcgl::Button3Click() {
    write(ClassificationField::MemberFlag, edywhy, edywhybm, "没有选择有无会员价！");
}

} // namespace vorn::masterdata
