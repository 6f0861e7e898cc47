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

TFORMIME::TFORMIME(QWidget* parent)
    : QWidget(parent), ui_(std::make_unique<Ui::TFORMIME>()), code_(fform1 ? fform1->CZYBM : QString()) {
    ui_->setupUi(this);
    ui_->ComboBox2->addItems(ledgero::imeController().installedInputMethods());
    ui_->ComboBox2->setCurrentIndex(ui_->ComboBox2->findText(fform1 ? fform1->edit_img_name : QString(),
                                                             Qt::MatchExactly | Qt::MatchCaseSensitive));
    connect(ui_->Button1, &QPushButton::clicked, this, &TFORMIME::Button1Click);
}

TFORMIME::~TFORMIME() = default;

void TFORMIME::Button1Click() {
    const QString name = ui_->ComboBox2->currentIndex() < 0 ? QString() : ui_->ComboBox2->currentText();
    setOperatorIme(VORN_DATA->AC_VORNZ, code_, name);
    // Windows opened from now on start in the new input method; open ones keep theirs.
    if (fform1)
        fform1->edit_img_name = name;
    ShowNotice(QString::fromUtf8("本程序的汉字输入法已设置为:") + "\n\n" + name, this);
}

Tform_xtzm::Tform_xtzm(QWidget* parent)
    : QWidget(parent), ui_(std::make_unique<Ui::Tform_xtzm>()), code_(fform1 ? fform1->CZYBM : QString()) {
    ui_->setupUi(this);
    const OperatorContext stored = loadOperatorContext(VORN_DATA->AC_VORNZ, code_);
    if (stored.pictureStyle == "isStretch")
        ui_->RBls->setChecked(true);
    else if (stored.pictureStyle == "isCenter")
        ui_->RBjz->setChecked(true);
    else
        ui_->RBpp->setChecked(true);
    dialogFile_ = stored.picture;
    ui_->edbj->setText(dialogFile_);
    connect(ui_->Button1, &QPushButton::clicked, this, &Tform_xtzm::Button1Click);
    connect(ui_->Button2, &QPushButton::clicked, this, &Tform_xtzm::Button2Click);
    connect(ui_->Button3, &QPushButton::clicked, this, &QWidget::close);
}

Tform_xtzm::~Tform_xtzm() = default;

void Tform_xtzm::Button1Click() {
    QFileDialog dialog(this, QString::fromUtf8("选择图片"), QFileInfo(dialogFile_).absolutePath(),
                       QString::fromUtf8("图片 (*.bmp *.jpg *.jpeg *.png *.gif);;所有文件 (*)"));
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    dialog.setFileMode(QFileDialog::ExistingFile);
    if (!dialogFile_.isEmpty())
        dialog.selectFile(dialogFile_);
    if (execModal(dialog) == QDialog::Accepted && !dialog.selectedFiles().isEmpty())
        dialogFile_ = dialog.selectedFiles().constFirst();
    ui_->edbj->setText(dialogFile_);
}

void Tform_xtzm::Button2Click() {
    const QString placement = ui_->RBls->isChecked()   ? "isStretch"
                              : ui_->RBjz->isChecked() ? "isCenter"
                                                       : "isTiled";
    setOperatorBackground(VORN_DATA->AC_VORNZ, code_, dialogFile_, placement);
    ShowNotice(QString::fromUtf8("保存成功，新背景生效，需要重新启动程序。"), this);
    close();
}

} // namespace vorn
