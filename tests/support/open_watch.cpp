/*
 * Writes a small PNG at the path and watches it through a non-blocking inotify descriptor for open
 * and access events.
 */
#include "open_watch.h"

#include <QFile>
#include <QImage>
#include <sys/inotify.h>
#include <unistd.h>

namespace vorntest {

OpenWatch::OpenWatch(const QString& path) {
    QImage picture(8, 8, QImage::Format_RGB32);
    picture.fill(Qt::red);
    if (!picture.save(path, "PNG"))
        return;
    fd_ = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    if (fd_ >= 0 && inotify_add_watch(fd_, QFile::encodeName(path).constData(), IN_OPEN | IN_ACCESS) < 0) {
        ::close(fd_);
        fd_ = -1;
    }
}

OpenWatch::~OpenWatch() {
    if (fd_ >= 0)
        ::close(fd_);
}

bool OpenWatch::opened() {
    alignas(inotify_event) char buf[4096];
    bool any = false;
    // Non-blocking: the loop stops once no event waits; with fd_ at -1 the read fails, giving
    // false.
    while (::read(fd_, buf, sizeof buf) > 0)
        any = true;
    return any;
}

} // namespace vorntest
