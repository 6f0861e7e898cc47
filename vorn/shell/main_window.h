#pragma once
// The MDI frame: main menu, tool bar, status bar, the operator's background and the login context
// that every other window reads.
#include <QHash>
#include <QMainWindow>
#include <QMdiArea>
#include <QPixmap>
#include <QString>

class QAction;
class QLabel;
class QMenu;
class QToolBar;

namespace vorn {

struct MenuEntry;

// The client area: a gradient with the operator's picture centred, stretched or tiled.
class BackgroundArea : public QMdiArea {
    Q_OBJECT
public:
    enum class Style { Center, Stretch, Tile };
    using QMdiArea::QMdiArea;
    void setPicture(const QPixmap& picture, Style style);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QPixmap picture_;
    Style style_ = Style::Center;
};

class Tfform1 : public QMainWindow {
    Q_OBJECT
public:
    explicit Tfform1(const QString& programFolder, QWidget* parent = nullptr);
    ~Tfform1() override;

    // Login context, read by the other windows when they open.
    QString EXEDIR;
    QString editdatetime;
    QString CZYBM;
    QString CZY;
    QString DW;
    QString edit_img_name;

    // Written by the login: a different code sets up that operator's rights and context.
    void setCZYBM(const QString& code);
    void CZYBMChange();

    // Brings an open child of that class forward; false when none is open.
    bool ActivateMDIChild(const QString& className);
    // Opens (or brings forward) the window of a menu item, as its entry says.
    void openMenuWindow(const QString& itemName);

    QAction* menuAction(const QString& name) const; // by component Name
    BackgroundArea* background() const { return background_; }
    QLabel* statusPanel(int i) const { return panels_[i]; }
    QString BackgroundFile;

    // Set when the program is leaving through the login: no exit question, no scratch reset.
    void leaveWithoutQuestion();

signals:
    // Another operator has logged in and his context is set up.
    void operatorChanged();

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void buildMenu();
    void buildToolBar();
    void buildStatusBar();
    void ApplyMenuRights(const QStringList& granted);
    void showHelp();
    void showAbout();
    void newLogin();
    void openByClassName(const MenuEntry& e);
    void openByCaption(const MenuEntry& e);
    void openByComponent(const MenuEntry& e);
    QWidget* makeWindow(const MenuEntry& e);
    void showInMdi(QWidget* w);

    BackgroundArea* background_;
    QHash<QString, QAction*> actions_;
    QLabel* panels_[3] = {};
    bool leaving_ = false;
};

// The one main window, made by the start-up.
extern Tfform1* fform1;

// The code of the operator logged in at this moment; empty before the first login.
QString loggedInOperator();
// His name (CZY), as the documents show it.
QString loggedInOperatorName();
// Work that writes asks this when it is done: true when the operator logged in at this moment may
// use main-menu item `itemName`; anyone else is told so over `owner`, and false.
bool operatorMayUse(const QString& itemName, QWidget* owner);

// Dynamic property of an MDI child that opens centred in the frame's area.
inline constexpr char kCentredProperty[] = "vornCentred";
// Gives the keyboard focus to the window's first control in tab order, unless the window has chosen
// one itself.
void focusFirstField(QWidget* window);

} // namespace vorn
