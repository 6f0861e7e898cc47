/*
 * Builds the three operator windows: the modal login dialog, the password change window and the
 * operator list window, all working through the data module's AC_VORNZ connection. The login
 * dialog fills its combo box with each login operator's name, code and digest, preselects the code
 * stored under "currentuser", and compares passwordDigest of the typed text with the chosen row's
 * digest. On success it hands the code to fform1->setCZYBM and stores that code back under the
 * same option. The password window always acts on loggedInOperator() and refreshes itself when
 * fform1 emits operatorChanged, while the operator window lists every operator and adds or deletes
 * them in the logged-in operator's name.
 */
#include "login.h"

#include "config.h"
#include "data_module.h"
#include "ledgero/newfunc.h"
#include "main_window.h"
#include "messages.h"
#include "operator_ime.h"
#include "operators.h"
#include "rights.h"
#include "vorn/widgets/opening.h"

#include <QCloseEvent>
#include <QComboBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>
#include <QValidator>
#include <optional>

namespace vorn {
namespace {

// Keeps a password entry within 8 bytes of code page 936.
class PasswordValidator : public QValidator {
public:
    using QValidator::QValidator;
    // An edit whose result passwordFits rejects is refused outright, so the field keeps its
    // previous text; the cursor position is ignored.
    State validate(QString& input, int&) const override { return passwordFits(input) ? Acceptable : Invalid; }
};

// Every password field in this file is made here, so all of them share the echo mode, the limit
// and the validator. setMaxLength counts characters while the validator decides by passwordFits,
// so both limits apply. The validator is parented to the edit and is deleted with it.
QLineEdit* passwordEdit(QWidget* parent, const char* name) {
    auto* e = new QLineEdit(parent);
    e->setObjectName(name);
    e->setEchoMode(QLineEdit::Password);
    e->setMaxLength(8);
    e->setValidator(new PasswordValidator(e));
    return e;
}

// The object name is set so that the button can be found by name; the caption is taken as UTF-8.
QPushButton* button(QWidget* parent, const char* name, const char* caption) {
    auto* b = new QPushButton(QString::fromUtf8(caption), parent);
    b->setObjectName(name);
    return b;
}

} // namespace

TPASSWORD::TPASSWORD(QWidget* parent) : QDialog(parent) {
    setObjectName("PASSWORD");
    setWindowTitle(QString::fromUtf8("系统登录"));
    setModal(true);
    DBLookupComboBox1 = new QComboBox(this);
    DBLookupComboBox1->setObjectName("DBLookupComboBox1");
    Edit2 = passwordEdit(this, "Edit2");
    Button1 = button(this, "Button1", "确  定");
    Button2 = button(this, "Button2", "退  出");
    auto* form = new QFormLayout;
    form->addRow(QString::fromUtf8("操作员："), DBLookupComboBox1);
    form->addRow(QString::fromUtf8("口  令："), Edit2);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(Button1);
    buttons->addWidget(Button2);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addLayout(buttons);
    connect(Button1, &QPushButton::clicked, this, &TPASSWORD::Button1Click);
    connect(Button2, &QPushButton::clicked, this, &TPASSWORD::Button2Click);
    // All four widgets share this dialog as their event filter, so Enter on any of them runs
    // Button1Click, even when the exit button has the focus.
    DBLookupComboBox1->installEventFilter(this);
    Edit2->installEventFilter(this);
    Button1->installEventFilter(this);
    Button2->installEventFilter(this);

    // Each item keeps the operator's code as its user data and the stored password digest in role
    // UserRole + 1. Button1Click reads both back from the same index, so they can never come from
    // different rows.
    for (const OperatorRow& r : loginOperators(VORN_DATA->AC_VORNZ)) {
        DBLookupComboBox1->addItem(r.name, r.code);
        DBLookupComboBox1->setItemData(DBLookupComboBox1->count() - 1, r.digest, Qt::UserRole + 1);
    }
    // With no operators the index is -1, which Button1Click refuses with a notice.
    DBLookupComboBox1->setCurrentIndex(DBLookupComboBox1->count() > 0 ? 0 : -1);
    // When no option is stored, the first row stays chosen.
    const std::optional<QString> remembered = readOption(fform1->EXEDIR, "currentuser");
    if (remembered) // a remembered code that names no operator leaves nothing chosen
        DBLookupComboBox1->setCurrentIndex(DBLookupComboBox1->findData(*remembered));
    // LoginFailCount is zeroed in the onOpening callback and not only at construction, so the
    // three-try limit starts again each time this runs.
    onOpening(this, [this] {
        LoginFailCount = 0;
        // The remembered operator is already chosen, so the password is what is typed next.
        if (DBLookupComboBox1->currentIndex() >= 0)
            Edit2->setFocus();
    });
}

// Return and Enter are consumed here, so they never reach the focused widget or the dialog's
// default-button handling. Every other event goes on to QDialog.
bool TPASSWORD::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            Button1Click();
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}

// Example of the limit: after two failures, a third wrong entry makes LoginFailCount 3. Both
// notices are then shown and the dialog is rejected, and newLogin answers that by ending the
// program.
void TPASSWORD::Button1Click() {
    const int chosen = DBLookupComboBox1->currentIndex();
    if (chosen < 0) {
        ErrorDialog(QString::fromUtf8("请选择操作员!"), this);
        return;
    }
    // The code written below is the one whose digest is checked here, never another row's.
    const QString code = DBLookupComboBox1->itemData(chosen).toString();
    // StoredDigest is a member and is overwritten on every attempt.
    StoredDigest = DBLookupComboBox1->itemData(chosen, Qt::UserRole + 1).toString();
    // An empty entry is replaced in the edit by loginEntryText(QString()) before hashing, so the
    // digest is always taken of the text the field then shows.
    if (Edit2->text().isEmpty())
        Edit2->setText(loginEntryText(QString()));
    if (passwordDigest(Edit2->text()) != StoredDigest) {
        LoginAccepted = 0;
        ++LoginFailCount;
        Edit2->setFocus();
        ErrorDialog(QString::fromUtf8("输入口令有误!"), this);
        if (LoginFailCount > 2) {
            ErrorDialog(QString::fromUtf8("您输入三遍都不能通过,非法用户!"), this);
            LoginAccepted = 0;
            done(QDialog::Rejected);
        }
        return;
    }
    // setCZYBM must run before FormCloseQuery, because FormCloseQuery saves fform1->CZYBM. In the
    // other order the previous operator's code would be remembered.
    fform1->setCZYBM(code);
    LoginAccepted = 1;
    FormCloseQuery();
    done(QDialog::Accepted);
}

// Leaving through the exit button rejects at once and counts no failure.
void TPASSWORD::Button2Click() {
    LoginAccepted = 0;
    done(QDialog::Rejected);
}

// The code is stored only after a good login; a rejected dialog leaves the saved option as it was.
void TPASSWORD::FormCloseQuery() {
    if (LoginAccepted == 1)
        writeOption(fform1->EXEDIR, "currentuser", fform1->CZYBM);
}

// The close box and Esc do nothing until a right password was given.
void TPASSWORD::closeEvent(QCloseEvent* e) {
    // done() still closes the dialog, because it hides it without going through closeEvent or
    // reject.
    e->ignore();
}
void TPASSWORD::reject() {}

// Edit5 only shows the operator's name. The code that is changed is read from loggedInOperator at
// the moment the button is pressed.
TPASSWORDED::TPASSWORDED(QWidget* parent) : QWidget(parent) {
    setWindowTitle(QString::fromUtf8("口令修改"));
    Edit5 = new QLineEdit(this);
    Edit5->setObjectName("Edit5");
    Edit5->setReadOnly(true);
    Edit2 = passwordEdit(this, "Edit2");
    Edit3 = passwordEdit(this, "Edit3");
    Edit4 = passwordEdit(this, "Edit4");
    Button1 = button(this, "Button1", "确 定");
    auto* form = new QFormLayout(this);
    form->addRow(QString::fromUtf8("操作员："), Edit5);
    form->addRow(QString::fromUtf8("旧口令："), Edit2);
    form->addRow(QString::fromUtf8("新口令："), Edit3);
    form->addRow(QString::fromUtf8("新口令："), Edit4);
    form->addRow(Button1);
    connect(Button1, &QPushButton::clicked, this, &TPASSWORDED::Button1Click);
    // The password changed is that of whoever is logged in when 确定 is pressed; after 重新登录 the
    // window names him and forgets what the one before typed.
    showOperator();
    connect(fform1, &Tfform1::operatorChanged, this, &TPASSWORDED::showOperator);
}

void TPASSWORDED::showOperator() {
    Edit5->setText(loggedInOperatorName());
    Edit2->clear();
    Edit3->clear();
    Edit4->clear();
}

// The checks run in this order: the right to use menu item PASS, the old password against the
// stored digest, a non-empty new password, and then the two new entries matching. Any failure
// returns early and leaves the stored digest unchanged.
void TPASSWORDED::Button1Click() {
    if (!operatorMayUse(QStringLiteral("PASS"), this))
        return;
    const QString code = loggedInOperator();
    QSqlQuery q = ledgero::run(VORN_DATA->AC_VORNZ,
                               ledgero::Sql("SELECT password1 FROM PASS WHERE BM = :c", {{":c", code}}));
    // When no PASS row has this code, the stored digest is an empty QString, and the old-password
    // check compares against that.
    const QString storedDigest = q.next() ? ledgero::readText(q.value(0)) : QString();
    if (passwordDigest(Edit2->text()) != storedDigest) {
        ErrorDialog(QString::fromUtf8("输入的旧口令错误,不能完成口令设定!"), this);
        return;
    }
    if (Edit3->text().isEmpty()) {
        ShowNotice(QString::fromUtf8("新密码不能为空！"), this);
        return;
    }
    if (Edit3->text() != Edit4->text()) {
        ErrorDialog(QString::fromUtf8("两遍输入的新口令不一致,不能完成口令设定!"), this);
        return;
    }
    // Only the digest of the new password is written. The entries are cleared before the window
    // closes, so no typed password stays in a widget.
    const QString digest = passwordDigest(Edit3->text());
    setPasswordDigest(VORN_DATA->AC_VORNZ, code, digest);
    Edit2->clear();
    Edit3->clear();
    Edit4->clear();
    ShowNotice(QString::fromUtf8("修改成功！"), this);
    close();
}

// Edit2 is read-only and only a double-click on the list fills it. A non-empty code therefore
// means an existing operator is selected: saving refuses in that case, and deleting uses that
// code.
TFORMCZY::TFORMCZY(QWidget* parent) : QWidget(parent) {
    setWindowTitle(QString::fromUtf8("操作员修改"));
    DBLookupListBox1 = new QListWidget(this);
    DBLookupListBox1->setObjectName("DBLookupListBox1");
    Edit1 = new QLineEdit(this);
    Edit1->setObjectName("Edit1");
    Edit1->setMaxLength(30);
    Edit2 = new QLineEdit(this);
    Edit2->setObjectName("Edit2");
    Edit2->setReadOnly(true);
    BuSAVE = button(this, "BuSAVE", "保  存");
    BUDELETE = button(this, "BUDELETE", "删 除");
    BUCANCEL = button(this, "BUCANCEL", "取 消");
    BUEXIT = button(this, "BUEXIT", "退 出");
    auto* form = new QFormLayout;
    form->addRow(QString::fromUtf8("操作员"), Edit1);
    form->addRow(QString::fromUtf8("编码："), Edit2);
    form->addRow(new QLabel(QString::fromUtf8("新增操作员时，编码不需要输入。"), this));
    auto* buttons = new QHBoxLayout;
    for (QPushButton* b : {BuSAVE, BUDELETE, BUCANCEL, BUEXIT})
        buttons->addWidget(b);
    auto* right = new QVBoxLayout;
    right->addLayout(form);
    right->addLayout(buttons);
    auto* layout = new QHBoxLayout(this);
    layout->addWidget(DBLookupListBox1);
    layout->addLayout(right);
    connect(DBLookupListBox1, &QListWidget::itemDoubleClicked, this, &TFORMCZY::DBLookupListBox1DblClick);
    connect(BuSAVE, &QPushButton::clicked, this, &TFORMCZY::BuSAVEClick);
    connect(BUDELETE, &QPushButton::clicked, this, &TFORMCZY::BUDELETEClick);
    connect(BUCANCEL, &QPushButton::clicked, this, &TFORMCZY::BUCANCELClick);
    connect(BUEXIT, &QPushButton::clicked, this, &QWidget::close);
    reloadList();
    // The input method opened here is closed again in the destructor.
    OpenOperatorIme(this);
    Edit1->clear();
}

TFORMCZY::~TFORMCZY() {
    ledgero::closeIme();
}

// Each list item keeps the operator's code in Qt::UserRole; its visible text is the name.
void TFORMCZY::reloadList() {
    DBLookupListBox1->clear();
    for (const OperatorRow& r : allOperators(VORN_DATA->AC_VORNZ)) {
        auto* item = new QListWidgetItem(r.name, DBLookupListBox1);
        item->setData(Qt::UserRole, r.code);
    }
}

// A null current item returns early, so the fields stay as they were.
void TFORMCZY::DBLookupListBox1DblClick() {
    QListWidgetItem* item = DBLookupListBox1->currentItem();
    if (!item)
        return;
    Edit2->setText(item->data(Qt::UserRole).toString());
    Edit1->setText(item->text());
}

// This handler only adds operators: the code field must be empty. The new row gets its name from
// Edit1 and its password from operatorInitialPassword(). The logged-in operator's code is passed
// along so that addOperator can refuse with RightRefused.
void TFORMCZY::BuSAVEClick() {
    if (!Edit2->text().isEmpty()) {
        ShowNotice(QString::fromUtf8("当前有选中的操作员，不能增加！"), this);
        return;
    }
    if (Edit1->text().isEmpty()) {
        ShowNotice(QString::fromUtf8("操作员不可为空"), this);
        return;
    }
    try {
        addOperator(VORN_DATA->AC_VORNZ, loggedInOperator(), Edit1->text(), operatorInitialPassword());
    } catch (const OperatorCodesUsedUp& e) {
        ShowNotice(QString::fromUtf8(e.what()), this);
        return;
    } catch (const RightRefused&) {
        ShowNotice(noRightText(), this);
        return;
    }
    reloadList();
    Edit1->clear();
}

void TFORMCZY::BUDELETEClick() {
    // Code "00" is checked before the empty check and refused with its own notice.
    if (Edit2->text() == "00") {
        ShowNotice(QString::fromUtf8("系统管理员不能删除"), this);
        return;
    }
    if (Edit2->text().isEmpty()) {
        ShowNotice(QString::fromUtf8("没有选择操作员！"), this);
        return;
    }
    try {
        deleteOperator(VORN_DATA->AC_VORNZ, loggedInOperator(), Edit2->text());
    } catch (const RightRefused&) {
        ShowNotice(noRightText(), this);
        return;
    }
    // The list is reloaded only after a successful delete. Both fields are cleared, so a second
    // press cannot reuse the deleted code.
    reloadList();
    Edit1->clear();
    Edit2->clear();
}

void TFORMCZY::BUCANCELClick() {
    Edit1->clear();
    Edit2->clear();
}

} // namespace vorn
