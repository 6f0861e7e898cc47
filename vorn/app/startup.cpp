/*
 * Starts the program in a fixed order. A lock file per user and display keeps a second copy from
 * running. An optional splash stays up while the data module opens its connections, and then the
 * login dialog runs. Only after a successful login are the goods list, the shared preview and the
 * goods picker made, and the maximised main window's event loop run.
 */
#include "vorn/app/startup.h"

#include "ledgero/newfunc.h"
#include "vorn/pickers/goods_picker.h"
#include "vorn/reports/report_preview.h"
#include "vorn/shell/data_module.h"
#include "vorn/shell/login.h"
#include "vorn/shell/main_window.h"
#include "vorn/shell/messages.h"

#include <QApplication>
#include <QDir>
#include <QIcon>
#include <QLinearGradient>
#include <QPainter>
#include <QScreen>
#include <QSplashScreen>
#include <QStandardPaths>
#include <QThread>
#include <unistd.h>

namespace vorn {

SingleInstance::SingleInstance() : lock_(std::make_unique<QLockFile>(lockPath())) {
    // A stale time of zero keeps a held lock from being treated as stale for its age alone, so a
    // long session keeps it.
    lock_->setStaleLockTime(0);
}

QString SingleInstance::lockPath() {
    QString dir = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    if (dir.isEmpty())
        dir = QDir::tempPath();
    // DISPLAY wins over WAYLAND_DISPLAY, and with neither set the name uses "none".
    QString display = qEnvironmentVariable("DISPLAY", qEnvironmentVariable("WAYLAND_DISPLAY", "none"));
    // The display is turned into one file name part: DISPLAY ":0" with user id 1000 gives
    // "vorn-1000-_0.lock".
    display.replace('/', '_').replace(':', '_');
    return QString("%1/vorn-%2-%3.lock").arg(dir).arg(getuid()).arg(display);
}

bool SingleInstance::tryAcquire() {
    // A timeout of 0 returns false at once when another process holds the lock, instead of
    // waiting.
    return lock_->tryLock(0);
}

namespace {

QPixmap splashPicture() {
    QPixmap pm(636, 380);
    QPainter p(&pm);
    QLinearGradient g(0, 0, 0, 380);
    g.setColorAt(0, QColor(250, 246, 230));
    g.setColorAt(1, QColor(70, 110, 170));
    p.fillRect(pm.rect(), g);
    QFont f = p.font();
    f.setPointSize(26);
    f.setBold(true);
    p.setFont(f);
    p.setPen(Qt::darkBlue);
    p.drawText(pm.rect(), Qt::AlignCenter, QString::fromUtf8("岚禾进销存管理系统"));
    return pm;
}

QIcon programIcon() {
    QPixmap pm(64, 64);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    p.setBrush(QColor(40, 90, 160));
    p.setPen(Qt::NoPen);
    p.drawRoundedRect(pm.rect().adjusted(2, 2, -2, -2), 12, 12);
    QFont f = p.font();
    f.setPixelSize(40);
    f.setBold(true);
    p.setFont(f);
    p.setPen(Qt::white);
    p.drawText(pm.rect(), Qt::AlignCenter, QString::fromUtf8("岚"));
    return QIcon(pm);
}

} // namespace

int runVorn(QApplication& app, const QString& programFolder, const StartupOptions& options) {
    SingleInstance instance;
    // A second copy only tells the user and exits with 0, not as an error.
    if (!instance.tryAcquire()) {
        PlainBox(QString::fromUtf8("该程序已经有一个在运行中！"), QString::fromUtf8("运行"));
        return 0;
    }
    QApplication::setWindowIcon(programIcon());
    ledgero::setOverflowHandler([](const QString& text) { PlainBox(text, noticeCaption()); });

    std::unique_ptr<QSplashScreen> splash;
    if (options.splashMilliseconds > 0) {
        splash = std::make_unique<QSplashScreen>(splashPicture());
        splash->show();
        // Lets the splash paint before msleep blocks this thread. A splash time of zero skips the
        // splash entirely.
        app.processEvents();
        QThread::msleep(options.splashMilliseconds);
    }

    auto data = std::make_unique<TVORN_DATA>(programFolder);
    // The global is set before connecting, so code reached during start-up can use the data
    // module. The object stays owned by data.
    VORN_DATA = data.get();
    if (!data->openConnections()) {
        // Start-up stops with exit code 1, and the fault text is added on its own line only when
        // it is not empty.
        const QString fault = data->connectionFault();
        PlainBox(QString::fromUtf8("连接数据库失败！") + (fault.isEmpty() ? QString() : "\n" + fault),
                 QString::fromUtf8("错误"));
        return 1;
    }
    splash.reset();

    auto main = std::make_unique<Tfform1>(programFolder);
    // The global main-window pointer is set before the login dialog runs.
    fform1 = main.get();
    bool loggedIn = false;
    {
        // The inner scope destroys the login dialog before the goods list is opened.
        TPASSWORD login;
        loggedIn = login.exec() == QDialog::Accepted;
    }
    if (!loggedIn)
        return 0; // leaving through the login: no exit question, no scratch reset

    // The goods list is wanted only once someone is logged in, so the login does not wait for it.
    data->openGoodsList();
    // The shared preview and goods picker are made once and kept until the end.
    TFORMPRE::instance();
    makeGoodsPicker();
    // Without a window manager "maximised" means nothing, so start at the screen's size as well.
    if (QScreen* screen = QGuiApplication::primaryScreen())
        main->setGeometry(screen->availableGeometry());
    main->showMaximized();
    const int code = app.exec();
    // Destroys the main window while the data module still exists, before the instance lock goes
    // on return.
    main.reset();
    return code;
}

} // namespace vorn
