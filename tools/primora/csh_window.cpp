/*
 * Builds the initialisation window, whose form fields start filled with default settings, and
 * turns a click on its button into one call of initialise with what was typed. The folder and
 * PostgreSQL client given at construction are kept and passed on unchanged. Each failure is shown
 * in an error box and leaves the window open for another try; success shows a notice and closes
 * the window.
 */
#include "csh_window.h"

#include "attach.h"
#include "vorn/shell/messages.h"

#include <QComboBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace primora {

Tform_csh::Tform_csh(const QString& programFolder, vorntools::PgClient pg, QWidget* parent)
    : QWidget(parent), folder_(programFolder), pg_(std::move(pg)) {
    setObjectName("Tform_csh");
    setWindowTitle(QStringLiteral("岚禾进销存管理系统初始化"));
    resize(500, 360);
    QFont f(QStringLiteral("宋体"));
    f.setPixelSize(13);
    setFont(f);

    auto* layout = new QVBoxLayout(this);
    auto* Label2 = new QLabel(QStringLiteral("系统安装->初始化"), this);
    Label2->setObjectName("Label2");
    Label2->setStyleSheet("color: blue");
    layout->addWidget(Label2);

    auto* Memo1 = new QPlainTextEdit(this);
    Memo1->setObjectName("Memo1");
    Memo1->setPlainText(QStringList{
        QStringLiteral("这是系统初始化，这里完成的操作有："), QStringLiteral("    1、附加数据库。"),
        QStringLiteral("    2、设置数据库连接信息（修改vorn.ini文件）。"), "    ", QStringLiteral("注意："),
        QStringLiteral("    下面显示的设置选项是默认安装设置，如果你的电脑原来装有sql server，"),
        QStringLiteral("本次安装没有安装sql server express，就按照原来的sql server 来设置。"), "",
        QStringLiteral("    点“确定”完成设置。")}
                            .join('\n'));
    Memo1->setEnabled(false);
    layout->addWidget(Memo1);

    auto* GroupBox1 = new QGroupBox(QStringLiteral("设置选项"), this);
    GroupBox1->setObjectName("GroupBox1");
    auto* form = new QFormLayout(GroupBox1);
    cbdriver = new QComboBox(GroupBox1);
    cbdriver->setObjectName("cbdriver");
    // The item data, not the shown label, is what becomes the driver setting, so the stored value
    // is always "sqlite" or "postgresql".
    cbdriver->addItem("SQLite", "sqlite");
    cbdriver->addItem("PostgreSQL", "postgresql");
    edserver = new QLineEdit(QStringLiteral("(local)\\VOZED_AVIZOD"), GroupBox1);
    edserver->setObjectName("edserver");
    eddata = new QLineEdit("vorn_data", GroupBox1);
    eddata->setObjectName("eddata");
    eduser = new QLineEdit("sa", GroupBox1);
    eduser->setObjectName("eduser");
    // The initial database password is a build setting and is never shown.
    edpa = new QLineEdit(QStringLiteral(VORN_DB_INITIAL_PASSWORD), GroupBox1);
    edpa->setObjectName("edpa");
    // The password stays masked even though it starts filled from the build setting.
    edpa->setEchoMode(QLineEdit::Password);
    form->addRow(QStringLiteral("数据库类型："), cbdriver);
    form->addRow(QStringLiteral("服务器："), edserver);
    form->addRow(QStringLiteral("数据库："), eddata);
    form->addRow(QStringLiteral("用户名："), eduser);
    form->addRow(QStringLiteral("密码："), edpa);
    layout->addWidget(GroupBox1);

    Button1 = new QPushButton(QStringLiteral("确定"), this);
    Button1->setObjectName("Button1");
    layout->addWidget(Button1, 0, Qt::AlignRight);
    // Button1Click runs in the same thread as the click, so a test's simulated click has finished
    // its work when the click call returns.
    connect(Button1, &QPushButton::clicked, this, &Tform_csh::Button1Click);
}

void Tform_csh::Button1Click() {
    vorn::ConnectionSettings s;
    // currentData yields the item's key, so the driver is never empty; only the four text fields
    // can fail the empty check.
    s.driver = cbdriver->currentData().toString();
    s.server = edserver->text();
    s.database = eddata->text();
    s.user = eduser->text();
    s.password = edpa->text();
    // Only exactly empty fields are stopped here: a field of blanks passes, and a database name
    // with blanks is refused later by initialise.
    if (anySettingEmpty(s)) {
        vorn::ShowNotice(QStringLiteral("设置选项都不能为空！"), this);
        return;
    }
    try {
        // The Attached result is dropped: Created, Loaded and Kept all count as success for the
        // window.
        initialise(folder_, s, pg_);
    } catch (const std::exception& e) {
        // The window stays open for another try.
        vorn::ErrorDialog(QString::fromUtf8(e.what()), this);
        // Returning here skips the success box and the close, so the typed values stay for
        // correcting.
        return;
    }
    vorn::PlainBox(QStringLiteral("设置成功！"), vorn::noticeCaption(), this, vorn::PlainIcon::Information);
    close();
}

} // namespace primora
