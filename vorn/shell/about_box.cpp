/*
 * Builds the About dialog: the application's window icon, the product name in large bold blue, a
 * version label, and a return button that accepts the dialog. All are stacked and centred, and the
 * dialog is fixed at the size the layout asks for.
 */
#include "about_box.h"

#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QStyle>
#include <QVBoxLayout>

namespace vorn {

TAboutBox::TAboutBox(QWidget* parent) : QDialog(parent) {
    setObjectName("AboutBox");
    setWindowTitle(QString::fromUtf8("关于本软件"));
    auto* icon = new QLabel(this);
    icon->setPixmap(QApplication::windowIcon().pixmap(48, 48));
    auto* product = new QLabel(QString::fromUtf8("岚禾进销存管理系统 "), this);
    product->setObjectName("ProductName");
    QFont f = product->font();
    f.setPointSize(18);
    f.setBold(true);
    product->setFont(f);
    product->setStyleSheet("color: blue;");
    auto* version = new QLabel("Ver:3.1", this);
    version->setObjectName("Version");
    auto* ok = new QPushButton(QString::fromUtf8("返回"), this);
    ok->setObjectName("OKButton");
    ok->setDefault(true);
    // The return button accepts the dialog, so an exec() of it ends with Accepted.
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(icon, 0, Qt::AlignHCenter);
    layout->addWidget(product, 0, Qt::AlignHCenter);
    layout->addWidget(version, 0, Qt::AlignHCenter);
    layout->addWidget(ok, 0, Qt::AlignHCenter);
    // Taken after every widget is in the layout, so the fixed size fits all of them and the dialog
    // cannot be resized.
    setFixedSize(sizeHint());
}

} // namespace vorn
