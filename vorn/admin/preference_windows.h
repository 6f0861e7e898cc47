#pragma once
// The logged-in operator's workstation preferences: the input method for Chinese entry
// ("汉字输入法选择") and the main window's background picture with its placement ("系统桌面").
#include <QWidget>
#include <memory>

namespace Ui {
class TFORMIME;
class Tform_xtzm;
} // namespace Ui

namespace vorn {

class TFORMIME : public QWidget {
    Q_OBJECT
public:
    explicit TFORMIME(QWidget* parent = nullptr);
    ~TFORMIME() override;

    void Button1Click(); // 确定

private:
    void showStoredChoice();

    std::unique_ptr<Ui::TFORMIME> ui_;
};

class Tform_xtzm : public QWidget {
    Q_OBJECT
public:
    explicit Tform_xtzm(QWidget* parent = nullptr);
    ~Tform_xtzm() override;

    void Button1Click(); // 浏览
    void Button2Click(); // 确定

    // The file the picture dialog stands on: the stored picture until one is chosen.
    QString dialogFile() const { return dialogFile_; }

private:
    void showStoredChoice();

    std::unique_ptr<Ui::Tform_xtzm> ui_;
    QString dialogFile_;
};

} // namespace vorn
