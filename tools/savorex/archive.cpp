/*
 * Writes and reads backup archives with libzip. writeSingleEntryArchive builds a one-entry
 * deflated zip in a private temporary folder beside the target and renames it into place.
 * extractBackupEntry scans an archive for *.bak entries and writes the one matching a name,
 * refusing any whose declared size exceeds the free room. roomIn supplies that room from a
 * process-wide replaceable probe, less a fixed margin. copyEntry streams an entry and stops before
 * any byte beyond its declared size.
 */
#include "archive.h"

#include "backup_restore.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStorageInfo>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>
#include <zip.h>

namespace savorex {

using vorntools::ToolError;

namespace {
// libzip turns an error code into text only through a zip_error_t, which must be initialised and
// finished around the lookup.
QString zipErrorText(int code) {
    zip_error_t e;
    zip_error_init_with_code(&e, code);
    const QString text = QString::fromLocal8Bit(zip_error_strerror(&e));
    zip_error_fini(&e);
    return text;
}
} // namespace

void writeSingleEntryArchive(const QString& archive, const QString& file, const QString& entryName) {
    // The archive is made in a folder beside it that only its owner can enter, so nobody else opens it
    // before it is owner-only, and is then renamed into place.
    QTemporaryDir work(QFileInfo(archive).absolutePath() + "/.savorex-XXXXXX");
    if (!work.isValid())
        throw ToolError(archive + ": " + work.errorString());
    const QString temp = work.filePath("archive.zip");
    int code = 0;
    // ZIP_EXCL fails if the file already exists; in a freshly made folder it cannot.
    zip_t* za = zip_open(QFile::encodeName(temp).constData(), ZIP_CREATE | ZIP_EXCL, &code);
    if (!za)
        throw ToolError(archive + ": " + zipErrorText(code));
    // Length -1 adds the whole file. If zip_file_add fails, the source stays the caller's and is
    // freed below.
    zip_source_t* src = zip_source_file(za, QFile::encodeName(file).constData(), 0, -1);
    const zip_int64_t index =
        src ? zip_file_add(za, entryName.toUtf8().constData(), src, ZIP_FL_ENC_UTF_8 | ZIP_FL_OVERWRITE) : -1;
    if (index < 0) {
        if (src)
            zip_source_free(src);
        zip_discard(za);
        QFile::remove(temp);
        throw NothingCompressed(file);
    }
    // Compression level 0 asks libzip for deflate's default level.
    zip_set_file_compression(za, static_cast<zip_uint64_t>(index), ZIP_CM_DEFLATE, 0);
    zip_file_set_mtime(za, static_cast<zip_uint64_t>(index),
                       static_cast<time_t>(QFileInfo(file).lastModified().toSecsSinceEpoch()), 0);
    // zip_close does the actual writing. On failure the handle stays open and has to be discarded.
    if (zip_close(za) != 0) {
        const QString why = QString::fromLocal8Bit(zip_strerror(za));
        zip_discard(za);
        QFile::remove(temp);
        throw ToolError(archive + ": " + why);
    }
    // Made owner-only before the rename, so the archive never appears under its real name with
    // wider rights.
    if (!QFile::setPermissions(temp, QFileDevice::ReadOwner | QFileDevice::WriteOwner)) {
        QFile::remove(temp);
        throw ToolError(archive + QStringLiteral(": 不能写入"));
    }
    // rename(2) replaces an archive of the same name in one step.
    if (std::rename(QFile::encodeName(temp).constData(), QFile::encodeName(archive).constData()) != 0) {
        QFile::remove(temp);
        throw ToolError(archive + QStringLiteral(": 不能写入"));
    }
}

namespace {

// Room kept free on a file system written to, for everything else that runs there.
constexpr qint64 kSpareBytes = 64LL << 20;

// A function-local static starts as an empty probe, which makes roomIn ask the file system.
FreeSpaceProbe& currentProbe() {
    static FreeSpaceProbe probe;
    return probe;
}

} // namespace

// Returning the old probe lets a test put it back when it is done.
FreeSpaceProbe setFreeSpaceProbe(FreeSpaceProbe probe) {
    FreeSpaceProbe previous = std::move(currentProbe());
    currentProbe() = std::move(probe);
    return previous;
}

// Example: a probe reporting 100 MB yields 36 MB. A folder QStorageInfo cannot measure yields -1.
qint64 roomIn(const QString& folder) {
    if (const FreeSpaceProbe& probe = currentProbe())
        return probe(folder) - kSpareBytes;
    const QStorageInfo disk(folder);
    return disk.isValid() ? disk.bytesAvailable() - kSpareBytes : -1;
}

qint64 megabytes(qint64 bytes) {
    // Rounds up to whole MiB: 0 gives 0, 1 byte gives 1, 1048577 bytes give 2.
    return (bytes + (1 << 20) - 1) >> 20;
}

namespace {

// Writes entry `index` to `target`, never more than the size the archive declares for it.
bool copyEntry(zip_t* za, zip_uint64_t index, zip_uint64_t declared, const QString& target,
               QString& refused) {
    // An entry that cannot be opened is reported as damaged, with libzip's reason.
    zip_file_t* zf = zip_fopen_index(za, index, 0);
    if (!zf) {
        refused = QStringLiteral("备份文件已损坏：") + QString::fromLocal8Bit(zip_strerror(za));
        return false;
    }
    QFile out(target);
    bool ok = out.open(QIODevice::WriteOnly | QIODevice::Truncate);
    if (!ok)
        refused = QStringLiteral("不能写入临时文件 %1：%2").arg(target, out.errorString());
    char buf[64 * 1024];
    zip_int64_t n = 0;
    zip_uint64_t written = 0;
    // The ok test comes first, so nothing is read after a failed open or write.
    while (ok && (n = zip_fread(zf, buf, sizeof buf)) > 0) {
        written += static_cast<zip_uint64_t>(n);
        // The total is checked before writing, so with declared 100 bytes a first 64 KiB chunk is
        // refused and nothing reaches the file.
        if (written > declared) {
            refused = QStringLiteral("备份文件解压后的大小与压缩包中记录的大小不符");
            ok = false;
            break;
        }
        ok = out.write(buf, n) == n;
        if (!ok)
            refused = QStringLiteral("不能写入临时文件 %1：%2").arg(target, out.errorString());
    }
    // A negative read result is a damaged entry, not an end of data.
    if (ok && n < 0) {
        refused = QStringLiteral("备份文件已损坏：") + QString::fromLocal8Bit(zip_file_strerror(zf));
        ok = false;
    }
    zip_fclose(zf);
    if (ok && !out.flush()) {
        refused = QStringLiteral("不能写入临时文件 %1：%2").arg(target, out.errorString());
        ok = false;
    }
    out.close();
    // Any failure leaves no partial target behind.
    if (!ok)
        QFile::remove(target);
    return ok;
}
} // namespace

Extracted extractBackupEntry(const QString& archive, const QString& entryName, const QString& target,
                             qint64 room, const QString& measuredFolder) {
    // The refusal names the folder whose room was measured.
    const QString folder = measuredFolder.isEmpty() ? QFileInfo(target).absolutePath() : measuredFolder;
    Extracted result;
    int code = 0;
    zip_t* za = zip_open(QFile::encodeName(archive).constData(), ZIP_RDONLY, &code);
    // An unreadable archive returns with opened false and no entries counted.
    if (!za)
        return result;
    result.opened = true;
    const zip_int64_t count = zip_get_num_entries(za, 0);
    for (zip_int64_t i = 0; i < count; ++i) {
        const char* raw = zip_get_name(za, static_cast<zip_uint64_t>(i), ZIP_FL_ENC_GUESS);
        if (!raw)
            continue;
        const QString name = QString::fromUtf8(raw);
        // Folder entries and names not ending in .bak (any case) are skipped.
        if (name.endsWith('/') || !name.endsWith(".bak", Qt::CaseInsensitive))
            continue;
        ++result.backupEntries;
        // Both separators are stripped: "a/b\\c.bak" gives "c.bak".
        const QString base = name.section('/', -1).section('\\', -1);
        // A later entry of the same name replaces an earlier one, as extracting into one folder does.
        if (base.compare(entryName, Qt::CaseInsensitive) != 0)
            continue;
        // Per-match state is reset, so the last matching entry decides the result.
        result.found = true;
        result.written = false;
        result.refused.clear();
        zip_stat_t st;
        zip_stat_init(&st);
        // Without a declared size the room check and the write limit cannot work, so the entry is
        // refused.
        if (zip_stat_index(za, static_cast<zip_uint64_t>(i), 0, &st) != 0 || !(st.valid & ZIP_STAT_SIZE)) {
            result.refused = QStringLiteral("备份文件已损坏：压缩包中没有记录它的大小");
            continue;
        }
        // An explicit room of zero or more is used as given; otherwise the folder is measured. A
        // negative result clamps to 0, refusing any non-empty entry.
        const qint64 limit = std::max<qint64>(room >= 0 ? room : roomIn(folder), 0);
        if (st.size > static_cast<zip_uint64_t>(limit)) {
            // A target written from an earlier entry of the same name is removed, so no stale file
            // outlives the refusal.
            QFile::remove(target);
            const qint64 size = static_cast<qint64>(st.size);
            result.refused =
                QStringLiteral(
                    "磁盘空间不足：备份文件解压后有 %1 MB，%2 所在的磁盘只有 %3 MB 可用，还差 %4 MB")
                    .arg(megabytes(size))
                    .arg(QDir::toNativeSeparators(folder))
                    .arg(limit >> 20)
                    .arg(megabytes(size - limit));
            continue;
        }
        result.written = copyEntry(za, static_cast<zip_uint64_t>(i), st.size, target, result.refused);
    }
    // Opened read-only, so the archive is discarded rather than closed.
    zip_discard(za);
    return result;
}

} // namespace savorex
