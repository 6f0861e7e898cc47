/*
 * Builds the main MDI window from the menu and tool button tables, keeps the logged-in operator's
 * context, and opens the windows that menu items name. A menu action goes to openMenuWindow, which
 * uses the entry's open mode to find an open window by class name, by caption or by object name,
 * or else makes one with createWindow. setCZYBM, called by the login, reloads rights, names,
 * status panels and background, then emits operatorChanged. Tool buttons tied to menu items follow
 * those items' enabled state, so rights set on the menu reach the tool bar too.
 */
#include "main_window.h"

#include "about_box.h"
#include "child_frame.h"
#include "close_query.h"
#include "data_module.h"
#include "formkeys.h"
#include "ledgero/newfunc.h"
#include "login.h"
#include "menu_table.h"
#include "messages.h"
#include "modal.h"
#include "operators.h"
#include "rights.h"
#include "window_registry.h"

#include <QApplication>
#include <QCloseEvent>
#include <QDesktopServices>
#include <QFileInfo>
#include <QLabel>
#include <QLinearGradient>
#include <QMdiSubWindow>
#include <QMenuBar>
#include <QPainter>
#include <QStatusBar>
#include <QStyle>
#include <QToolBar>
#include <QUrl>
#include <algorithm>

namespace vorn {

// Null until the first Tfform1 is constructed, and null again after it is destroyed;
// loggedInOperator and loggedInOperatorName return empty strings in those periods.
Tfform1* fform1 = nullptr;

QString loggedInOperator() {
    return fform1 ? fform1->CZYBM : QString();
}

QString loggedInOperatorName() {
    return fform1 ? fform1->CZY : QString();
}

// Turns requireItemRight's RightRefused into a notice and false; any other exception passes
// through to the caller.
bool operatorMayUse(const QString& itemName, QWidget* owner) {
    try {
        requireItemRight(VORN_DATA->AC_VORNZ, loggedInOperator(), itemName);
        return true;
    } catch (const RightRefused&) {
        ShowNotice(noRightText(), owner);
        return false;
    }
}

// The change shows on the next paint, which update() queues for the viewport.
void BackgroundArea::setPicture(const QPixmap& picture, Style style) {
    picture_ = picture;
    style_ = style;
    viewport()->update();
}

// The gradient runs top to bottom from the Button to the Highlight palette colour and is drawn
// every time; a null picture leaves just the gradient. Centre example: an 800×600 viewport has its
// centre at (399, 299), so a 200×100 picture is drawn with its top-left corner at (299, 249).
void BackgroundArea::paintEvent(QPaintEvent*) {
    QPainter p(viewport());
    const QRect r = viewport()->rect();
    QLinearGradient g(r.topLeft(), r.bottomLeft());
    g.setColorAt(0, palette().color(QPalette::Button));
    g.setColorAt(1, palette().color(QPalette::Highlight));
    p.fillRect(r, g);
    if (picture_.isNull())
        return;
    switch (style_) {
    case Style::Stretch:
        p.drawPixmap(r, picture_);
        break;
    case Style::Tile:
        p.drawTiledPixmap(r, picture_);
        break;
    case Style::Center:
        p.drawPixmap(r.center() - QPoint(picture_.width() / 2, picture_.height() / 2), picture_);
        break;
    }
}

Tfform1::Tfform1(const QString& programFolder, QWidget* parent)
    : QMainWindow(parent), background_(new BackgroundArea(this)) {
    setObjectName("fform1");
    editdatetime = ledgero::GETDATETIME();
    // The folder is trimmed once here; every later use reads this field.
    EXEDIR = programFolder.trimmed();
    setWindowTitle(QString::fromUtf8("岚禾进销存管理系统-商业版"));
    setCentralWidget(background_);
    background_->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    background_->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    // The menu must be built before the tool bar, because each tool button looks up its menu
    // action to copy and follow that action's enabled state. A button whose action is missing
    // stays unlinked.
    buildMenu();
    buildToolBar();
    buildStatusBar();
    new EnterPressesButtons(this);
    ApplyMenuRights({}); // nothing may be used before a login
    // Only the first window registers itself as fform1; a second one leaves the pointer alone.
    if (!fform1)
        fform1 = this;
}

Tfform1::~Tfform1() {
    if (fform1 == this)
        fform1 = nullptr;
}

// Entries are handled in table order, and a child looks up its parent in menus, so a parent with
// children must come before them in the table. An entry becomes a submenu when any entry names it
// as parent, a separator when its caption is "-", and otherwise an action that runs help, About or
// openMenuWindow by name.
void Tfform1::buildMenu() {
    QHash<QString, QMenu*> menus;
    for (const MenuEntry& e : mainMenuEntries()) {
        const QString caption = QString::fromUtf8(e.caption);
        const bool hasChildren =
            std::any_of(mainMenuEntries().begin(), mainMenuEntries().end(),
                        [&](const MenuEntry& c) { return c.parent && !qstrcmp(c.parent, e.name); });
        QAction* action = nullptr;
        if (hasChildren) {
            QMenu* m = e.parent ? menus.value(e.parent)->addMenu(caption) : menuBar()->addMenu(caption);
            m->setObjectName(QString(e.name) + "_menu");
            menus.insert(e.name, m);
            action = m->menuAction();
        } else if (caption == "-") {
            action = menus.value(e.parent)->addSeparator();
        } else {
            action = menus.value(e.parent)->addAction(caption);
            const QString name = e.name;
            connect(action, &QAction::triggered, this, [this, name] {
                if (name == "N14")
                    showHelp();
                else if (name == "NGUANYU")
                    showAbout();
                else
                    openMenuWindow(name);
            });
        }
        action->setObjectName(e.name);
        if (e.hidden)
            action->setVisible(false);
        // Actions are keyed by lower-case name, which makes menuAction lookups case-insensitive.
        // Submenus and separators are stored as well.
        actions_.insert(QString(e.name).toLower(), action);
    }
}

void Tfform1::buildToolBar() {
    QToolBar* bar = addToolBar(QString::fromUtf8("工具栏"));
    bar->setObjectName("ToolBar1");
    bar->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    bar->setIconSize(QSize(32, 32));
    bar->setMovable(false);
    // A button tied to a menu item triggers that item only while the item is enabled. A button
    // without one starts a new login if it is ToolButton12 and closes the main window otherwise.
    // Every button is followed by a separator.
    for (const ToolButtonEntry& t : toolButtonEntries()) {
        QAction* a = bar->addAction(style()->standardIcon(t.icon), QString::fromUtf8(t.caption));
        a->setObjectName(t.name);
        const QString name = t.name;
        if (t.menuItem) {
            const QString item = t.menuItem;
            connect(a, &QAction::triggered, this, [this, item] {
                QAction* m = menuAction(item);
                if (m && m->isEnabled())
                    m->trigger();
            });
            // The button is live exactly when its menu item is.
            if (QAction* m = menuAction(item)) {
                a->setEnabled(m->isEnabled());
                connect(m, &QAction::enabledChanged, a, &QAction::setEnabled);
            }
        } else if (name == "ToolButton12") {
            connect(a, &QAction::triggered, this, &Tfform1::newLogin);
        } else {
            connect(a, &QAction::triggered, this, &QWidget::close);
        }
        bar->addSeparator();
    }
}

void Tfform1::buildStatusBar() {
    const int widths[3] = {400, 150, 180};
    for (int i = 0; i < 3; ++i) {
        panels_[i] = new QLabel(this);
        panels_[i]->setObjectName(QString("StatusPanel%1").arg(i + 1));
        panels_[i]->setFixedWidth(widths[i]);
        panels_[i]->setTextFormat(Qt::PlainText); // company and operator names as stored
        statusBar()->addWidget(panels_[i]);
    }
    // Panels 1 and 2 get the company and operator in CZYBMChange.
    panels_[2]->setAlignment(Qt::AlignCenter);
}

QAction* Tfform1::menuAction(const QString& name) const {
    return actions_.value(name.toLower());
}

void Tfform1::setCZYBM(const QString& code) {
    // Logging in again as the same operator changes nothing: rights, context and background are
    // not reloaded, and operatorChanged is not emitted.
    if (code == CZYBM)
        return;
    CZYBM = code;
    CZYBMChange();
}

// Rights are applied first; then the context read for CZYBM fills the fields and status panels. An
// empty or non-file picture path gives a null pixmap, so only the gradient shows. A file that
// fails to load throws std::runtime_error after names and panels are updated, and operatorChanged
// is then not emitted. Style "isStretch" or "isTiled" picks that mode; anything else centres.
void Tfform1::CZYBMChange() {
    QSqlDatabase& db = VORN_DATA->AC_VORNZ;
    ApplyMenuRights(grantedMenuNames(db, CZYBM));
    const OperatorContext c = loadOperatorContext(db, CZYBM);
    edit_img_name = c.ime;
    DW = c.company;
    CZY = c.name;
    panels_[0]->setText(QString::fromUtf8("使用单位:") + DW);
    panels_[1]->setText(QString::fromUtf8("操作员:") + CZY);
    BackgroundFile = c.picture;
    QPixmap picture;
    BackgroundArea::Style style = BackgroundArea::Style::Center;
    if (!BackgroundFile.isEmpty() && QFileInfo(BackgroundFile).isFile()) {
        if (!picture.load(BackgroundFile))
            throw std::runtime_error(QString::fromUtf8("无法读取图片: %1").arg(BackgroundFile).toStdString());
        if (c.pictureStyle == "isStretch")
            style = BackgroundArea::Style::Stretch;
        else if (c.pictureStyle == "isTiled")
            style = BackgroundArea::Style::Tile;
    }
    background_->setPicture(picture, style);
    emit operatorChanged();
}

// An item is enabled only when an operator is logged in, itemGranted allows it, any window it
// opens exists, and it is not disabled at design. Missing actions and separators are skipped.
// Example: before login CZYBM is empty, so every item, submenus and help included, is disabled.
void Tfform1::ApplyMenuRights(const QStringList& granted) {
    for (const MenuEntry& e : mainMenuEntries()) {
        QAction* a = menuAction(e.name);
        if (!a || a->isSeparator())
            continue;
        bool enabled = !CZYBM.isEmpty() && itemGranted(CZYBM, e.name, granted);
        // Items that open a window need that window; help and About are built in.
        const bool opensSomething = e.openBy != OpenBy::None;
        if (opensSomething && !hasWindow(e.name))
            enabled = false;
        if (e.disabledAtDesign)
            enabled = false;
        a->setEnabled(enabled);
    }
}

// Compares the class name after its last "::", ignoring case, so a child of class vorn::TForm3
// matches "tform3". The first match is activated.
bool Tfform1::ActivateMDIChild(const QString& className) {
    for (QMdiSubWindow* sub : background_->subWindowList()) {
        QWidget* w = sub->widget();
        if (w &&
            QString(w->metaObject()->className()).section("::", -1).compare(className, Qt::CaseInsensitive) ==
                0) {
            background_->setActiveSubWindow(sub);
            sub->raise();
            return true;
        }
    }
    return false;
}

// Unknown names and entries with no window do nothing; ApplyMenuRights uses the same test to
// disable such items.
void Tfform1::openMenuWindow(const QString& itemName) {
    const MenuEntry* e = findMenuEntry(itemName);
    if (!e || !hasWindow(e->name))
        return;
    switch (e->openBy) {
    case OpenBy::ClassName:
        openByClassName(*e);
        break;
    case OpenBy::Caption:
        openByCaption(*e);
        break;
    case OpenBy::Component:
        openByComponent(*e);
        break;
    case OpenBy::None:
        break;
    }
}

// createWindow may return null, which every caller skips. The component name becomes the object
// name, which openByComponent later searches for.
QWidget* Tfform1::makeWindow(const MenuEntry& e) {
    QWidget* w = createWindow(e.name);
    if (w && e.componentName)
        w->setObjectName(e.componentName);
    return w;
}

// A focus widget already inside the window is kept. Otherwise the focus chain is walked from the
// window until it comes back round, and the first descendant that is visible, enabled and takes
// Tab focus gets the focus.
void focusFirstField(QWidget* window) {
    if (QWidget* chosen = window->focusWidget(); chosen && (chosen == window || window->isAncestorOf(chosen)))
        return;
    for (QWidget* w = window->nextInFocusChain(); w && w != window; w = w->nextInFocusChain()) {
        if (window->isAncestorOf(w) && w->isVisibleTo(window) && w->isEnabled() &&
            (w->focusPolicy() & Qt::TabFocus)) {
            w->setFocus(Qt::TabFocusReason);
            return;
        }
    }
}

void Tfform1::showInMdi(QWidget* w) {
    w->setAttribute(Qt::WA_DeleteOnClose);
    // The size the window's form was laid out at, before the frame takes it in.
    const QSize designed = w->testAttribute(Qt::WA_Resized) ? w->size() : QSize();
    QMdiSubWindow* sub = background_->addSubWindow(w);
    sub->setAttribute(Qt::WA_DeleteOnClose);
    // A child that closes itself takes its frame with it. Queued, so a frame already being deleted
    // (closed by the clerk, which closes the child) drops the call instead of closing twice.
    connect(w, &QObject::destroyed, sub, &QWidget::close, Qt::QueuedConnection);
    // fitChildFrame gets an invalid size when the window was never resized explicitly.
    fitChildFrame(sub, designed);
    if (w->property(kCentredProperty).toBool()) {
        QRect r = sub->geometry();
        // Centring uses the viewport's own coordinates, in which sub-window positions are given.
        r.moveCenter(QRect(QPoint(0, 0), background_->viewport()->size()).center());
        sub->move(r.topLeft());
    }
    sub->show();
    background_->setActiveSubWindow(sub);
    focusFirstField(w);
}

// One instance per class: an open one is raised instead of making another.
void Tfform1::openByClassName(const MenuEntry& e) {
    if (ActivateMDIChild(e.windowClass))
        return;
    if (QWidget* w = makeWindow(e))
        showInMdi(w);
}

// Every child with the entry's caption is restored and shown, and the last one ends up active. A
// new window is made only when none matches.
void Tfform1::openByCaption(const MenuEntry& e) {
    bool found = false;
    for (QMdiSubWindow* sub : background_->subWindowList()) {
        if (sub->widget() && sub->widget()->windowTitle() == QString::fromUtf8(e.windowCaption)) {
            sub->showNormal();
            background_->setActiveSubWindow(sub);
            sub->show();
            found = true;
        }
    }
    if (!found)
        if (QWidget* w = makeWindow(e))
            showInMdi(w);
}

// Looks for a window whose object name equals the component name, first among MDI children and
// then among top-level widgets; the last match in each search wins. It then branches on the
// entry's kind: Modal and Plain windows stand alone, and any other kind is an MDI child.
void Tfform1::openByComponent(const MenuEntry& e) {
    const QString name = e.componentName;
    QWidget* existing = nullptr;
    for (QMdiSubWindow* sub : background_->subWindowList())
        if (sub->widget() && sub->widget()->objectName().compare(name, Qt::CaseInsensitive) == 0)
            existing = sub->widget();
    if (!existing)
        for (QWidget* w : QApplication::topLevelWidgets())
            if (w->objectName().compare(name, Qt::CaseInsensitive) == 0)
                existing = w;
    if (e.kind == WindowKind::Modal) {
        // Modal windows are made anew each time; they free themselves when they return.
        QWidget* w = existing ? existing : makeWindow(e);
        if (!w)
            return;
        // Modality is set while the window is hidden, because Qt applies a modality change to a
        // visible window only after it is hidden and shown again.
        w->hide();
        w->setWindowModality(Qt::ApplicationModal);
        w->setAttribute(Qt::WA_DeleteOnClose);
        // A QDialog runs through execModal; any other widget is only shown, and the call returns
        // at once.
        if (auto* d = qobject_cast<QDialog*>(w))
            execModal(*d);
        else
            w->show();
        return;
    }
    if (e.kind == WindowKind::Plain) {
        QWidget* w = existing ? existing : makeWindow(e);
        if (!w)
            return;
        w->setAttribute(Qt::WA_DeleteOnClose);
        // An open window is brought forward as it is: hiding it first would open it anew.
        if (existing) {
            w->showNormal();
            w->raise();
        } else {
            w->show();
        }
        w->activateWindow();
        focusFirstField(w);
        return;
    }
    // An existing MDI child is brought forward through its frame; if its parent is not a
    // QMdiSubWindow, nothing is shown.
    if (existing) {
        auto* sub = qobject_cast<QMdiSubWindow*>(existing->parentWidget());
        if (sub) {
            sub->show();
            sub->showNormal();
            background_->setActiveSubWindow(sub);
        }
        return;
    }
    if (QWidget* w = makeWindow(e))
        showInMdi(w);
}

void Tfform1::showHelp() {
    // EXEDIR is joined without a separator, so it must end with one for the file to be found.
    const QString file = EXEDIR + "vornhelp.html";
    if (!QFileInfo(file).isFile()) {
        PlainBox(QString::fromUtf8("系统无法打开") + file + "\r" +
                     QString::fromUtf8("请确认文件路径是否正确或帮助文件vornhelp.html是否存在！！！！！！！"),
                 QString::fromUtf8("提示信息"), nullptr, PlainIcon::Information);
        return;
    }
    QDesktopServices::openUrl(QUrl::fromLocalFile(file));
}

void Tfform1::showAbout() {
    TAboutBox box(this);
    box.exec();
}

// On acceptance, the dialog has already set the new operator through setCZYBM. Any other result
// marks the program as leaving, so a following close is accepted at once without the question or
// the database clean-up. It then ends the event loop with code 0.
void Tfform1::newLogin() {
    TPASSWORD login(this);
    if (execModal(login) != QDialog::Accepted) {
        leaveWithoutQuestion();
        QCoreApplication::exit(0);
    }
}

void Tfform1::leaveWithoutQuestion() {
    leaving_ = true;
}

// On a normal exit, in order: each MDI child's mayClose, then the yes/no question, then closing
// the connections and resetting the scratch database. The clean-up is skipped when VORN_DATA is
// null.
void Tfform1::closeEvent(QCloseEvent* event) {
    if (leaving_) {
        event->accept();
        return;
    }
    // Every child answers its close query first; one that refuses keeps the program open. The query
    // closes nothing, so after "否" every window is still there and none has done its closing work.
    for (QMdiSubWindow* sub : background_->subWindowList()) {
        if (!mayClose(sub->widget())) {
            event->ignore();
            return;
        }
    }
    if (!QuestionBox(QString::fromUtf8("确实要退出吗？"), this)) {
        event->ignore();
        return;
    }
    if (VORN_DATA) {
        VORN_DATA->closeConnections();
        VORN_DATA->resetScratchDatabase();
    }
    event->accept();
}

} // namespace vorn
