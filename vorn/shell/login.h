#pragma once
// The login dialog, the password change window and the operator window.
#include <QDialog>
#include <QWidget>

class QComboBox;
class QLineEdit;
class QListWidget;
class QPushButton;

namespace vorn {

// Accepted after a good password; rejected when the operator leaves (exit button or the third
// wrong password), which ends the program.
class TPASSWORD : public QDialog {
    Q_OBJECT
public:
    explicit TPASSWORD(QWidget* parent = nullptr);

    QComboBox* DBLookupComboBox1;
    QLineEdit* Edit2;
    QPushButton* Button1;
    QPushButton* Button2;

    int LoginFailCount = 0;
    int LoginAccepted = 0;
    QString StoredDigest;

    void Button1Click();
    void Button2Click();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void closeEvent(QCloseEvent* e) override;
    void reject() override;

private:
    void FormCloseQuery();
};

class TPASSWORDED : public QWidget {
    Q_OBJECT
public:
    explicit TPASSWORDED(QWidget* parent = nullptr);

    QLineEdit* Edit5;
    QLineEdit* Edit2;
    QLineEdit* Edit3;
    QLineEdit* Edit4;
    QPushButton* Button1;

    void Button1Click();

private:
    void showOperator();
};

class TFORMCZY : public QWidget {
    Q_OBJECT
public:
    explicit TFORMCZY(QWidget* parent = nullptr);
    ~TFORMCZY() override;

    QListWidget* DBLookupListBox1;
    QLineEdit* Edit1;
    QLineEdit* Edit2;
    QPushButton* BuSAVE;
    QPushButton* BUDELETE;
    QPushButton* BUCANCEL;
    QPushButton* BUEXIT;

    void DBLookupListBox1DblClick();
    void BuSAVEClick();
    void BUDELETEClick();
    void BUCANCELClick();

private:
    void reloadList();
};

} // namespace vorn
