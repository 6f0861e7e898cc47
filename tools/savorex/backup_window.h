#pragma once
// The backup and restore window: backup on the left, restore on the right, both behind the tool password.
#include "backup_restore.h"

#include <QWidget>

class QFileSystemModel;
class QFrame;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;
class QTreeView;

namespace savorex {

class TForm1 : public QWidget {
    Q_OBJECT
public:
    explicit TForm1(const QString& programFolder, vorntools::PgClient pg = {}, QWidget* parent = nullptr);

    // Reads vorn.ini and checks that the database can be reached; false after "连接数据库失败！".
    bool FormCreate();

    QLineEdit* Edit3;
    QPushButton* BitBtn1;
    QPushButton* BitBtn2;
    QLineEdit* Edit1;
    QTreeView* DirectoryListBox1;
    QLineEdit* Edit2;
    QTreeView* DirectoryListBox2;
    QListWidget* FileListBox1;
    QFrame* Panel3;
    QLabel* Label5;
    // Where the backup or restore goes: the engine, server and login of vorn.ini, never the password.
    QLabel* Label10;

    void BitBtn1Click();
    void BitBtn2Click();
    void Edit2Exit();

    QString backupFolder() const;
    void setBackupFolder(const QString& dir);
    QString restoreFolder() const;
    void setRestoreFolder(const QString& dir);

private:
    bool passwordAccepted();
    // Reads section "sqlserver" of vorn.ini again and shows what it says; a database edit that still
    // shows the name read before takes the new one.
    void readConnectionSettings();
    void showStatus(const QString& text);
    void hideStatus();
    void refreshArchives();

    QString folder_;
    vorntools::PgClient pg_;
    vorn::ConnectionSettings settings_;
    std::optional<QString> toolPassword_;
    QFileSystemModel* dirs_;
};

} // namespace savorex
