/*
 * The backup tool's window, built in code: a password field, a backup and a restore button, two
 * folder trees sharing one QFileSystemModel, and a list of the restore folder's archives. After
 * construction, FormCreate has to run once: it reads vorn.ini into settings_, fills both database
 * fields, checks that the database can be opened, and selects the last backup folder. Each button
 * then rereads vorn.ini, checks and clears the password, and calls backupDatabase or
 * restoreDatabase synchronously, showing their progress steps in Panel3. Edit2 and the restore
 * tree together decide which archives FileListBox1 lists.
 */
#include "backup_window.h"

#include "vorn/shell/messages.h"

#include <QApplication>
#include <QDir>
#include <QFileSystemModel>
#include <QGridLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTreeView>

namespace savorex {

namespace {
// Both trees get the same model, so the columns after the name (size, type, date) are hidden per
// view.
QTreeView* folderTree(QFileSystemModel* model, const QString& name, QWidget* parent) {
    auto* tree = new QTreeView(parent);
    tree->setObjectName(name);
    tree->setModel(model);
    for (int c = 1; c < model->columnCount(); ++c)
        tree->hideColumn(c);
    tree->header()->hide();
    return tree;
}

QLabel* label(const QString& text, const QString& name, QWidget* parent, bool blue = false) {
    auto* l = new QLabel(text, parent);
    l->setObjectName(name);
    if (blue)
        l->setStyleSheet("color: blue");
    return l;
}

// What vorn.ini names, as the shop wrote it there; the password stays out.
QString connectionText(const vorn::ConnectionSettings& s) {
    // An empty server is shown as the local machine; SQLite shows the file relative to the program
    // folder, since it needs no login.
    if (s.driver == "postgresql")
        return QStringLiteral("vorn.ini：PostgreSQL 服务器 %1，数据库 %2，登录 %3")
            .arg(s.server.isEmpty() ? QStringLiteral("（本机）") : s.server, s.database, s.user);
    return QStringLiteral("vorn.ini：SQLite 数据库 %1（不用登录）").arg("data/" + s.database + ".db");
}
} // namespace

TForm1::TForm1(const QString& programFolder, vorntools::PgClient pg, QWidget* parent)
    : QWidget(parent), folder_(programFolder), pg_(std::move(pg)), dirs_(new QFileSystemModel(this)) {
    setObjectName("TForm1");
    setWindowTitle(QStringLiteral("SQL SERVER 数据库备份恢复"));
    resize(519, 482);
    QFont f(QStringLiteral("宋体"));
    f.setPixelSize(14);
    setFont(f);
    dirs_->setFilter(QDir::AllDirs | QDir::NoDotAndDotDot);
    // The root "/" with directories only lets index() find any absolute folder the tool settings
    // name.
    dirs_->setRootPath("/");

    auto* grid = new QGridLayout(this);
    Edit3 = new QLineEdit(this);
    Edit3->setObjectName("Edit3");
    Edit3->setEchoMode(QLineEdit::Password);
    BitBtn1 = new QPushButton(QStringLiteral("数据备份"), this);
    BitBtn1->setObjectName("BitBtn1");
    BitBtn2 = new QPushButton(QStringLiteral("数据恢复"), this);
    BitBtn2->setObjectName("BitBtn2");
    grid->addWidget(label(QStringLiteral("口令:"), "Label8", this), 0, 0);
    grid->addWidget(Edit3, 0, 1);
    grid->addWidget(BitBtn1, 0, 2);
    grid->addWidget(BitBtn2, 0, 3);
    grid->addWidget(
        label(QStringLiteral("口令保存在 vorn.ini 的 [hf] 段 hf_password 中，请及时修改初始口令。"), "Label9",
              this, true),
        1, 0, 1, 4);

    Label10 = label(QString(), "Label10", this);
    // Plain text, so names read from vorn.ini are never taken as rich text.
    Label10->setTextFormat(Qt::PlainText);
    grid->addWidget(Label10, 2, 0, 1, 4);

    grid->addWidget(label(QStringLiteral("备份选项:"), "Label2", this, true), 3, 0, 1, 2);
    grid->addWidget(label(QStringLiteral("恢复选项:"), "Label3", this, true), 3, 2, 1, 2);
    Edit1 = new QLineEdit(this);
    Edit1->setObjectName("Edit1");
    Edit2 = new QLineEdit(this);
    Edit2->setObjectName("Edit2");
    grid->addWidget(label(QStringLiteral("数据库"), "Label1", this), 4, 0);
    grid->addWidget(Edit1, 4, 1);
    grid->addWidget(label(QStringLiteral("数据库"), "Label4", this), 4, 2);
    grid->addWidget(Edit2, 4, 3);
    DirectoryListBox1 = folderTree(dirs_, "DirectoryListBox1", this);
    DirectoryListBox2 = folderTree(dirs_, "DirectoryListBox2", this);
    FileListBox1 = new QListWidget(this);
    FileListBox1->setObjectName("FileListBox1");
    grid->addWidget(label(QStringLiteral("存放位置"), "Label6", this), 5, 0, 1, 2);
    grid->addWidget(label(QStringLiteral("源文件"), "Label7", this), 5, 2, 1, 2);
    grid->addWidget(DirectoryListBox1, 6, 0, 2, 2);
    grid->addWidget(DirectoryListBox2, 6, 2, 1, 2);
    grid->addWidget(FileListBox1, 7, 2, 1, 2);

    Panel3 = new QFrame(this);
    Panel3->setObjectName("Panel3");
    Panel3->setFrameShape(QFrame::Panel);
    Label5 = new QLabel(Panel3);
    Label5->setObjectName("Label5");
    (new QHBoxLayout(Panel3))->addWidget(Label5);
    // Hidden until showStatus puts a step into it.
    Panel3->hide();
    grid->addWidget(Panel3, 8, 0, 1, 4);

    connect(BitBtn1, &QPushButton::clicked, this, &TForm1::BitBtn1Click);
    connect(BitBtn2, &QPushButton::clicked, this, &TForm1::BitBtn2Click);
    connect(Edit2, &QLineEdit::editingFinished, this, &TForm1::Edit2Exit);
    // Selecting another restore folder relists its archives at once.
    connect(DirectoryListBox2->selectionModel(), &QItemSelectionModel::currentChanged, this,
            &TForm1::refreshArchives);
}

// A database field is overwritten only while it still holds the previous setting. For example,
// with the old setting "shop", Edit1 "shop", Edit2 "test" and the new setting "shop2", Edit1
// becomes "shop2" and Edit2 keeps "test"; the list is refreshed only when Edit2 changed.
void TForm1::readConnectionSettings() {
    const vorn::ConnectionSettings before = settings_;
    settings_ = vorn::readConnectionSettings(folder_);
    Label10->setText(connectionText(settings_));
    const QString restoreDatabase = Edit2->text();
    for (QLineEdit* edit : {Edit1, Edit2})
        if (edit->text().trimmed() == before.database.trimmed())
            edit->setText(settings_.database);
    if (Edit2->text() != restoreDatabase)
        refreshArchives();
}

bool TForm1::FormCreate() {
    readConnectionSettings();
    const ToolSettings tool = readToolSettings(folder_);
    toolPassword_ = tool.password;
    Edit1->setText(settings_.database);
    Edit2->setText(settings_.database);
    // Any std::exception from opening ends set-up with false, before a folder is selected or the
    // list is filled.
    try {
        // Only a check that the database can be reached: each backup or restore opens its own connection,
        // so this program never counts as another user of the database it restores.
        vorntools::ScopedConnection c;
        if (settings_.driver == "postgresql")
            vorntools::openPostgres(c, settings_, settings_.database);
        else
            vorntools::openSqliteFile(c, vorntools::sqliteDatabaseFile(folder_, settings_.database));
    } catch (const std::exception&) {
        vorn::PlainBox(QStringLiteral("连接数据库失败！"), vorn::noticeCaption(), this);
        return false;
    }
    // A missing folder leaves both trees without a current index; restoreFolder is then empty and
    // the list stays empty.
    if (QDir(tool.backupDir).exists()) {
        setBackupFolder(tool.backupDir);
        setRestoreFolder(tool.backupDir);
    }
    // Fills the archive list for the database and folder set just above.
    Edit2Exit();
    return true;
}

QString TForm1::backupFolder() const {
    // Empty when the tree has no current folder.
    return dirs_->filePath(DirectoryListBox1->currentIndex());
}

void TForm1::setBackupFolder(const QString& dir) {
    const QModelIndex i = dirs_->index(QDir(dir).absolutePath());
    DirectoryListBox1->setCurrentIndex(i);
    DirectoryListBox1->scrollTo(i);
}

QString TForm1::restoreFolder() const {
    return dirs_->filePath(DirectoryListBox2->currentIndex());
}

void TForm1::setRestoreFolder(const QString& dir) {
    const QModelIndex i = dirs_->index(QDir(dir).absolutePath());
    DirectoryListBox2->setCurrentIndex(i);
    DirectoryListBox2->scrollTo(i);
    refreshArchives();
}

void TForm1::Edit2Exit() {
    refreshArchives();
}

void TForm1::refreshArchives() {
    FileListBox1->clear();
    // With no current folder there is nothing to list.
    const QString dir = restoreFolder();
    if (dir.isEmpty())
        return;
    FileListBox1->addItems(
        QDir(dir).entryList({archiveMask(Edit2->text().trimmed())}, QDir::Files, QDir::Name));
}

void TForm1::showStatus(const QString& text) {
    Label5->setText(text);
    Panel3->show();
    // Repaint and process events without user input, so the step shows while the blocking call
    // runs but no click reaches the window meanwhile.
    Panel3->repaint();
    QApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
}

void TForm1::hideStatus() {
    Label5->clear();
    Panel3->hide();
}

bool TForm1::passwordAccepted() {
    // Falls through on Wrong to the common message below the switch.
    switch (checkToolPassword(Edit3->text(), toolPassword_)) {
    case PasswordCheck::Ok:
        return true;
    case PasswordCheck::NotSet:
        vorn::ErrorDialog(QStringLiteral("vorn.ini 中没有设置口令（[hf] 段 hf_password），不能备份或恢复。"),
                          this);
        return false;
    case PasswordCheck::Wrong:
        break;
    }
    vorn::ErrorDialog(QStringLiteral("请输入正确的口令!"), this);
    return false;
}

void TForm1::BitBtn1Click() {
    // vorn.ini may have been changed since the window opened (a shop switching the login for a restore).
    readConnectionSettings();
    if (!passwordAccepted())
        return;
    const QString target = backupFolder();
    // The folder is stored before the confirmation, so it is remembered even when the backup is
    // then cancelled.
    if (!writeBackupDir(folder_, target)) {
        vorn::ErrorDialog("Unable to write to " + folder_ + "vorn.ini", this);
        return;
    }
    // Cleared once accepted, so every backup or restore asks for the password again.
    Edit3->clear();
    if (!vorn::QuestionBox(QStringLiteral("确实要备份数据码？"), this))
        return;
    showStatus(QStringLiteral("正在备份数据库,请稍候..."));
    try {
        backupDatabase(folder_, settings_, Edit1->text().trimmed(), target, QDateTime::currentDateTime(), pg_,
                       [this](const QString& step) { showStatus(step); });
        hideStatus();
        vorn::PlainBox(QStringLiteral("备份完毕。"), vorn::noticeCaption(), this,
                       vorn::PlainIcon::Information);
    } catch (const NothingCompressed&) {
        hideStatus();
        vorn::ErrorDialog(QStringLiteral("压缩备份文件失败!"), this);
    } catch (const std::exception& e) {
        hideStatus();
        vorn::ErrorDialog(QStringLiteral("数据备份失败!错误信息是：") + QString::fromUtf8(e.what()), this);
    }
    // Relists the restore folder, so a new archive written into it shows up.
    refreshArchives();
}

void TForm1::BitBtn2Click() {
    readConnectionSettings();
    if (!passwordAccepted())
        return;
    Edit3->clear();
    if (!vorn::QuestionBox(QStringLiteral("恢复将覆盖当前数据,确实要恢复数据码？"), this,
                           QStringLiteral("警告")))
        return;
    showStatus(QStringLiteral("正在解压文件,请稍候..."));
    const QListWidgetItem* item = FileListBox1->currentItem();
    // With no archive selected the path is empty, which restoreDatabase refuses with
    // NothingExtracted.
    const QString archive = item ? QDir(restoreFolder()).filePath(item->text()) : QString();
    try {
        restoreDatabase(folder_, settings_, Edit2->text().trimmed(), archive, pg_,
                        [this](const QString& step) { showStatus(step); });
        hideStatus();
        vorn::PlainBox(QStringLiteral("数据恢复成功"), vorn::noticeCaption(), this,
                       vorn::PlainIcon::Information);
    } catch (const NothingExtracted& e) {
        hideStatus();
        vorn::ErrorDialog(QStringLiteral("解压文件失败!") + "\n" + e.text(), this);
    } catch (const NotEnoughSpace& e) {
        hideStatus();
        vorn::ErrorDialog(QStringLiteral("数据恢复失败,磁盘空间不足!") + "\n" + e.text(), this);
    } catch (const RestoreRefused& e) {
        hideStatus();
        vorn::ErrorDialog(QStringLiteral("数据恢复失败!") + "\n" + e.text(), this);
    } catch (const std::exception& e) {
        hideStatus();
        // Left are a database other programs use and a server failing halfway: the second line says which.
        vorn::ErrorDialog(QStringLiteral("数据恢复失败,请终止其他访问数据的程序,然后重试!!") + "\n" +
                              QString::fromUtf8(e.what()),
                          this);
    }
}

} // namespace savorex
