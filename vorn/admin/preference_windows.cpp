/*
 * Two per-operator preference windows: one picks the program's Chinese input method from those
 * installed, the other a background picture and how it is placed. Each shows the stored choice
 * when it opens and again whenever the main window reports a new operator. Each saves only after
 * operatorMayUse allows the menu item named in its save handler.
 */
#include "vorn/admin/preference_windows.h"

#include "ledgero/ime.h"
#include "ui_background.h"
#include "ui_input_method.h"
#include "vorn/shell/data_module.h"
#include "vorn/shell/main_window.h"
#include "vorn/shell/messages.h"
#include "vorn/shell/modal.h"
#include "vorn/shell/operators.h"

#include <QFileDialog>
#include <QFileInfo>

namespace vorn {

// Both windows act for whoever is logged in when 确定 is pressed, and show his stored choice again
// after 重新登录.
TFORMIME::TFORMIME(QWidget* parent) : QWidget(parent), ui_(std::make_unique<Ui::TFORMIME>()) {
    ui_->setupUi(this);
    // The list of installed input methods is read once, when the window is built.
    ui_->ComboBox2->addItems(ledgero::imeController().installedInputMethods());
    showStoredChoice();
    if (fform1)
        connect(fform1, &Tfform1::operatorChanged, this, &TFORMIME::showStoredChoice);
    connect(ui_->Button1, &QPushButton::clicked, this, &TFORMIME::Button1Click);
}

TFORMIME::~TFORMIME() = default;

void TFORMIME::showStoredChoice() {
    // The match is exact and case-sensitive; a stored name that is no longer installed, or a
    // missing main window, leaves nothing selected.
    ui_->ComboBox2->setCurrentIndex(ui_->ComboBox2->findText(fform1 ? fform1->edit_img_name : QString(),
                                                             Qt::MatchExactly | Qt::MatchCaseSensitive));
}

void TFORMIME::Button1Click() {
    if (!operatorMayUse(QStringLiteral("NIMGSELECT"), this))
        return;
    // With nothing selected, an empty name is stored and announced.
    const QString name = ui_->ComboBox2->currentIndex() < 0 ? QString() : ui_->ComboBox2->currentText();
    setOperatorIme(VORN_DATA->AC_VORNZ, loggedInOperator(), name);
    // Windows opened from now on start in the new input method; open ones keep theirs.
    if (fform1)
        fform1->edit_img_name = name;
    ShowNotice(QString::fromUtf8("本程序的汉字输入法已设置为:") + "\n\n" + name, this);
}

Tform_xtzm::Tform_xtzm(QWidget* parent) : QWidget(parent), ui_(std::make_unique<Ui::Tform_xtzm>()) {
    ui_->setupUi(this);
    showStoredChoice();
    if (fform1)
        connect(fform1, &Tfform1::operatorChanged, this, &Tform_xtzm::showStoredChoice);
    connect(ui_->Button1, &QPushButton::clicked, this, &Tform_xtzm::Button1Click);
    connect(ui_->Button2, &QPushButton::clicked, this, &Tform_xtzm::Button2Click);
    connect(ui_->Button3, &QPushButton::clicked, this, &QWidget::close);
}

Tform_xtzm::~Tform_xtzm() = default;

void Tform_xtzm::showStoredChoice() {
    const OperatorContext stored = loadOperatorContext(VORN_DATA->AC_VORNZ, loggedInOperator());
    // Any style other than the two known ones, the empty one included, shows as the third button,
    // and the next save writes it as isTiled.
    if (stored.pictureStyle == "isStretch")
        ui_->RBls->setChecked(true);
    else if (stored.pictureStyle == "isCenter")
        ui_->RBjz->setChecked(true);
    else
        ui_->RBpp->setChecked(true);
    // dialogFile_ holds the chosen picture between browsing and saving; edbj only shows it.
    dialogFile_ = stored.picture;
    ui_->edbj->setText(dialogFile_);
}

void Tform_xtzm::Button1Click() {
    QFileDialog dialog(this, QString::fromUtf8("选择图片"), QFileInfo(dialogFile_).absolutePath(),
                       QString::fromUtf8("图片 (*.bmp *.jpg *.jpeg *.png *.gif);;所有文件 (*)"));
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    dialog.setFileMode(QFileDialog::ExistingFile);
    if (!dialogFile_.isEmpty())
        dialog.selectFile(dialogFile_);
    // Cancelling keeps the previous picture; the text field is rewritten either way.
    if (execModal(dialog) == QDialog::Accepted && !dialog.selectedFiles().isEmpty())
        dialogFile_ = dialog.selectedFiles().constFirst();
    ui_->edbj->setText(dialogFile_);
}

void Tform_xtzm::Button2Click() {
    if (!operatorMayUse(QStringLiteral("AAAAAA1"), this))
        return;
    const QString placement = ui_->RBls->isChecked()   ? "isStretch"
                              : ui_->RBjz->isChecked() ? "isCenter"
                                                       : "isTiled";
    // The stored picture path is saved as it stands, whether or not a picture was picked in this
    // window.
    setOperatorBackground(VORN_DATA->AC_VORNZ, loggedInOperator(), dialogFile_, placement);
    ShowNotice(QString::fromUtf8("保存成功，新背景生效，需要重新启动程序。"), this);
    close();
}

} // namespace vorn
