#pragma once
// The workstation options of section "option" as groups of radio buttons.
#include <QWidget>

class QButtonGroup;
class QPushButton;
class QRadioButton;
class QTabWidget;

namespace vorn {

class TFORM_XX : public QWidget {
    Q_OBJECT
public:
    explicit TFORM_XX(QWidget* parent = nullptr);

    QTabWidget* PageControl1;
    QPushButton* Button1;
    QPushButton* Button2;

    void FormCreate();
    void Button1Click();

    QRadioButton* radio(const QString& name) const;
    // The selected value of the group for `key`; empty when none is selected.
    QString selectedValue(const QString& key) const;

private:
    struct Group {
        QString key;
        QButtonGroup* buttons;
    };
    std::vector<Group> groups_;
};

} // namespace vorn
