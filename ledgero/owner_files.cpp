/*
 * Gives files owner-only permissions through POSIX and Qt calls: keepToOwner narrows the modes of
 * an existing database file and its side files, while createForOwner and copyForOwner make new
 * files that must not exist yet. Each failure returns false with the path and the system or Qt
 * reason in the optional `why`.
 */
#include "ledgero/owner_files.h"

#include <QFile>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace ledgero {
namespace {

bool fail(QString* why, const QString& text) {
    if (why)
        *why = text;
    return false;
}

QString systemReason(const QString& path) {
    return path + ": " + QString::fromLocal8Bit(std::strerror(errno));
}

} // namespace

bool keepToOwner(const QString& path, QString* why) {
    // lstat does not follow links, so a symlink is not a regular file and is left alone; only the
    // main path must exist.
    for (const QString& file : {path, path + "-wal", path + "-shm", path + "-journal"}) {
        const QByteArray native = QFile::encodeName(file);
        struct stat st {};
        if (::lstat(native.constData(), &st) != 0) {
            if (file == path)
                return fail(why, systemReason(path));
            continue;
        }
        // Masking with 0700 keeps the owner's bits and drops group, other and special bits; files
        // already owner-only are not touched.
        if (S_ISREG(st.st_mode) && (st.st_mode & 077) != 0 &&
            ::chmod(native.constData(), st.st_mode & 0700) != 0)
            return fail(why, systemReason(file));
    }
    return true;
}

bool createForOwner(const QString& path, QString* why) {
    // O_EXCL refuses an existing path; the umask can only narrow the 0600 mode further.
    const int fd = ::open(QFile::encodeName(path).constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0)
        return fail(why, systemReason(path));
    ::close(fd);
    return true;
}

bool copyForOwner(const QString& from, const QString& to, QString* why) {
    QFile in(from);
    if (!in.open(QIODevice::ReadOnly))
        return fail(why, from + ": " + in.errorString());
    QFile out(to);
    if (!out.open(QIODevice::WriteOnly | QIODevice::NewOnly,
                  QFileDevice::ReadOwner | QFileDevice::WriteOwner))
        return fail(why, to + ": " + out.errorString());
    while (!in.atEnd()) {
        const QByteArray chunk = in.read(1 << 20);
        // An empty read before the end counts as a read error; a failed copy closes and removes
        // `to`, which NewOnly made sure this call created.
        if (chunk.isEmpty() || out.write(chunk) != chunk.size()) {
            const QString reason = to + ": " + (chunk.isEmpty() ? in.errorString() : out.errorString());
            out.close();
            QFile::remove(to);
            return fail(why, reason);
        }
    }
    if (!out.flush()) {
        const QString reason = to + ": " + out.errorString();
        out.close();
        QFile::remove(to);
        return fail(why, reason);
    }
    return true;
}

} // namespace ledgero
