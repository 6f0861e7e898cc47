#pragma once
// "数据导出" writes the whole business database into a new exchange file in a chosen folder;
// "数据导入" appends the tables of a chosen exchange file (administrator only).
#include <QWidget>
#include <memory>

class QFileSystemModel;

namespace Ui {
class Tformvorn_sjdc;
class Tformvorn_sjdr;
} // namespace Ui

namespace vorn {

class Tformvorn_sjdc : public QWidget {
    Q_OBJECT
public:
    explicit Tformvorn_sjdc(QWidget* parent = nullptr);
    ~Tformvorn_sjdc() override;

    void Button1Click(); // 导出
    QString chosenFolder() const;
    void chooseFolder(const QString& folder);

private:
    std::unique_ptr<Ui::Tformvorn_sjdc> ui_;
    QFileSystemModel* folders_;
    QString programFolder_;
};

class Tformvorn_sjdr : public QWidget {
    Q_OBJECT
public:
    explicit Tformvorn_sjdr(QWidget* parent = nullptr);
    ~Tformvorn_sjdr() override;

    void Button1Click(); // 导入
    // The file chosen in the file list; empty when none is.
    QString chosenFile() const;
    void chooseFolder(const QString& folder);
    void chooseFile(const QString& path);

private:
    std::unique_ptr<Ui::Tformvorn_sjdr> ui_;
    QFileSystemModel* folders_;
    QFileSystemModel* files_;
};

} // namespace vorn
