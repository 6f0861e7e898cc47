#include "paramio/inifile.h"

#include "gbk/gbk.h"

#include <QFile>
#include <QSet>
#include <algorithm>
#include <atomic>
#include <cctype>
#include <cerrno>
#include <climits>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <optional>
#include <string>
#include <sys/file.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace paramio {
namespace {

constexpr std::string_view kUtf8Bom = "\xEF\xBB\xBF";

enum class Encoding { Utf8, Gbk };
enum class Kind { Other, Section, Entry };

struct Line {
    std::string raw; // the line's bytes without its line end
    std::string eol; // "\r\n", "\n", or "" for a last line without one
    Kind kind = Kind::Other;
    QString name;          // section or key name
    size_t valueStart = 0; // entries: where the value begins, after "=" and blanks
};

struct Document {
    std::string bom;
    Encoding encoding = Encoding::Utf8;
    std::string eol = "\n"; // for lines we add: the file's own line end
    std::vector<Line> lines;
};

bool isBlank(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\v' || c == '\f';
}

// Trimming works on bytes: GBK trail bytes are never below 0x40, so no blank hides inside a character.
std::string_view trimBytes(std::string_view s) {
    while (!s.empty() && isBlank(s.front()))
        s.remove_prefix(1);
    while (!s.empty() && isBlank(s.back()))
        s.remove_suffix(1);
    return s;
}

QString decode(std::string_view bytes, Encoding enc) {
    if (enc == Encoding::Gbk) {
        if (auto utf8 = gbk::toUtf8(bytes))
            return QString::fromStdString(*utf8);
    }
    return QString::fromUtf8(bytes.data(), static_cast<qsizetype>(bytes.size()));
}

// The text as the file's bytes; nullopt when the file's encoding cannot hold it.
std::optional<std::string> encode(const QString& text, Encoding enc) {
    const std::string utf8 = text.toStdString();
    if (enc == Encoding::Utf8)
        return utf8;
    std::string bytes = gbk::fromUtf8(utf8);
    if (gbk::toUtf8(bytes) != utf8)
        return std::nullopt;
    return bytes;
}

bool sameName(const QString& a, const QString& b) {
    return a.compare(b, Qt::CaseInsensitive) == 0;
}

// Section and key names are trimmed of every kind of blank (also full-width and no-break spaces),
// the same way when the file is parsed, read, listed and written.
QString trimName(const QString& name) {
    return name.trimmed();
}

// The key under which names compare without case, for sets of names.
QString nameKey(const QString& name) {
    return name.toCaseFolded();
}

// Every non-ASCII character is one of GB2312's double-byte characters (the common hanzi and symbols).
bool isCommonGbk(std::string_view bytes) {
    for (size_t i = 0; i < bytes.size(); ++i) {
        const auto lead = static_cast<unsigned char>(bytes[i]);
        if (lead < 0x80)
            continue;
        if (lead < 0xA1 || lead > 0xF7 || i + 1 >= bytes.size())
            return false;
        const auto trail = static_cast<unsigned char>(bytes[++i]);
        if (trail < 0xA1 || trail > 0xFE)
            return false;
    }
    return true;
}

// Letters a Chinese settings file does not use: C1 controls, Latin extensions, Greek, Cyrillic and the
// other alphabets, private use. Punctuation, symbols, Latin-1 letters and CJK are ordinary.
bool isUnusualCharacter(char32_t c) {
    const auto in = [c](char32_t from, char32_t to) { return c >= from && c <= to; };
    return !(c < 0x80 || in(0xA0, 0xFF) || in(0x2000, 0x2BFF) || in(0x2E80, 0x9FFF) || in(0xF900, 0xFAFF) ||
             in(0xFE30, 0xFE4F) || in(0xFF00, 0xFFEF) || c >= 0x10000);
}

// Bytes that are valid UTF-8 may still be a GBK file: 系统 in GBK reads as ϵͳ in UTF-8. Such bytes are
// GBK when that reading gives only common characters while the UTF-8 reading gives unusual letters.
Encoding encodingOf(std::string_view bytes) {
    if (!gbk::isUtf8(bytes))
        return Encoding::Gbk;
    if (!isCommonGbk(bytes))
        return Encoding::Utf8;
    const QString asUtf8 = QString::fromUtf8(bytes.data(), static_cast<qsizetype>(bytes.size()));
    for (const char32_t c : asUtf8.toUcs4())
        if (isUnusualCharacter(c))
            return Encoding::Gbk;
    return Encoding::Utf8;
}

Document parse(std::string_view bytes) {
    Document doc;
    if (bytes.starts_with(kUtf8Bom)) {
        doc.bom = kUtf8Bom;
        bytes.remove_prefix(kUtf8Bom.size());
    } else {
        doc.encoding = encodingOf(bytes);
    }
    bool eolSeen = false;
    while (!bytes.empty()) {
        Line line;
        const size_t nl = bytes.find('\n');
        std::string_view raw = bytes.substr(0, nl);
        bytes.remove_prefix(nl == std::string_view::npos ? bytes.size() : nl + 1);
        if (nl != std::string_view::npos) {
            line.eol = "\n";
            if (raw.ends_with('\r')) {
                raw.remove_suffix(1);
                line.eol = "\r\n";
            }
            if (!eolSeen)
                doc.eol = line.eol;
            eolSeen = true;
        }
        line.raw = raw;
        const std::string_view text = trimBytes(raw);
        if (text.starts_with('[')) {
            // "]" is looked for in the decoded text: in GBK it can be the second byte of a character.
            const QString inner = decode(text.substr(1), doc.encoding);
            line.kind = Kind::Section;
            line.name = trimName(inner.left(inner.indexOf(QLatin1Char(']'))));
        } else if (!text.starts_with(';') && !text.starts_with('#')) {
            const size_t eq = raw.find('=');
            const std::string_view key =
                eq == std::string_view::npos ? std::string_view{} : trimBytes(raw.substr(0, eq));
            if (!key.empty()) {
                line.kind = Kind::Entry;
                line.name = trimName(decode(key, doc.encoding));
                line.valueStart = eq + 1;
                while (line.valueStart < raw.size() &&
                       (raw[line.valueStart] == ' ' || raw[line.valueStart] == '\t'))
                    ++line.valueStart;
            }
        }
        doc.lines.push_back(std::move(line));
    }
    return doc;
}

QString entryValue(const Line& line, Encoding enc) {
    return decode(trimBytes(std::string_view(line.raw).substr(line.valueStart)), enc);
}

// Index of the key's first entry within any section of that name.
std::optional<size_t> findEntry(const Document& doc, const QString& section, const QString& key) {
    bool inSection = false;
    for (size_t i = 0; i < doc.lines.size(); ++i) {
        const Line& l = doc.lines[i];
        if (l.kind == Kind::Section)
            inSection = sameName(l.name, section);
        else if (inSection && l.kind == Kind::Entry && sameName(l.name, key))
            return i;
    }
    return std::nullopt;
}

std::string nativePath(const QString& path) {
    return QFile::encodeName(path).toStdString();
}

std::string errnoText() {
    return std::strerror(errno);
}

// nullopt when the file does not exist; throws when it exists but cannot be read.
std::optional<std::string> readBytes(const std::string& path) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        if (errno == ENOENT)
            return std::nullopt;
        throw WriteError("Unable to read " + path + ": " + errnoText());
    }
    std::string bytes;
    char buf[8192];
    for (;;) {
        const ssize_t n = ::read(fd, buf, sizeof buf);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            const std::string why = errnoText();
            ::close(fd);
            throw WriteError("Unable to read " + path + ": " + why);
        }
        if (n == 0)
            break;
        bytes.append(buf, static_cast<size_t>(n));
    }
    ::close(fd);
    return bytes;
}

std::optional<Document> load(const QString& path) {
    try {
        if (auto bytes = readBytes(nativePath(path)))
            return parse(*bytes);
    } catch (const WriteError&) {
        // An unreadable file reads as missing.
    }
    return std::nullopt;
}

std::string folderOf(const std::string& path) {
    const size_t slash = path.rfind('/');
    if (slash == std::string::npos)
        return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

constexpr char kLockName[] = ".paramio-lock";

std::atomic<std::chrono::milliseconds::rep> lockWaitMs{10000};

// Takes the lock on `fd` unless another holder keeps it past lockWait(): 0, EWOULDBLOCK when it gave
// up, or the error that stopped it. It is tried again after ever longer pauses, never blocking, so a
// holder that hangs (or a slow share) cannot freeze the caller.
int lockWithin(int fd) {
    using Clock = std::chrono::steady_clock;
    const Clock::time_point deadline = Clock::now() + lockWait();
    std::chrono::milliseconds pause(1);
    for (;;) {
        if (::flock(fd, LOCK_EX | LOCK_NB) == 0)
            return 0;
        if (errno != EWOULDBLOCK && errno != EINTR)
            return errno;
        const Clock::time_point now = Clock::now();
        if (now >= deadline)
            return EWOULDBLOCK;
        std::this_thread::sleep_for(std::min<Clock::duration>(pause, deadline - now));
        pause = std::min(pause * 2, std::chrono::milliseconds(20));
    }
}

// Who may open the lock file: the accounts that can replace files in the folder anyway. Any other
// account that could take the lock would hold every writer up; in a folder with the sticky bit only
// the owner replaces his own files.
mode_t lockFileMode(mode_t folderMode) {
    mode_t mode = S_IRUSR | S_IWUSR;
    if (folderMode & S_ISVTX)
        return mode;
    if (folderMode & S_IWGRP)
        mode |= S_IRGRP | S_IWGRP;
    if (folderMode & S_IWOTH)
        mode |= S_IROTH | S_IWOTH;
    return mode;
}

// Serialises the read-modify-write cycles of every process writing in the folder; returns the open
// lock file, locked. The file itself cannot carry the lock, because each write replaces it.
int takeFolderLock(const std::string& folder) {
    struct stat dir {};
    if (::stat(folder.c_str(), &dir) != 0)
        throw WriteError("Unable to write to " + folder + ": " + errnoText());
    if (!S_ISDIR(dir.st_mode))
        throw WriteError("Unable to write to " + folder + ": not a folder");
    const mode_t mode = lockFileMode(dir.st_mode);
    const std::string path = folder + "/" + kLockName;
    const int fd = ::open(path.c_str(), O_RDONLY | O_CREAT | O_NOFOLLOW | O_CLOEXEC, mode);
    if (fd < 0)
        throw WriteError("Unable to write to " + folder + ": " + errnoText());
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        throw WriteError("Unable to write to " + folder + ": " + kLockName + " is not a file");
    }
    // The umask may have narrowed a new file, and the folder's permissions may have changed since.
    if (st.st_uid == ::geteuid() && (st.st_mode & 07777) != mode)
        ::fchmod(fd, mode);
    if (const int err = lockWithin(fd); err != 0) {
        ::close(fd);
        if (err == EWOULDBLOCK)
            throw LockBusy("Unable to write to " + folder + ": another program holds " + kLockName);
        throw WriteError("Unable to write to " + folder + ": " + std::strerror(err));
    }
    return fd;
}

class FolderLock {
public:
    explicit FolderLock(const std::string& folder) : fd_(takeFolderLock(folder)) {}
    ~FolderLock() { ::close(fd_); }
    FolderLock(const FolderLock&) = delete;
    FolderLock& operator=(const FolderLock&) = delete;

private:
    int fd_;
};

bool writeAll(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        const ssize_t n = ::write(fd, bytes.data(), bytes.size());
        if (n < 0 && errno != EINTR)
            return false;
        if (n > 0)
            bytes.remove_prefix(static_cast<size_t>(n));
    }
    return true;
}

constexpr std::string_view kTempPrefix = ".paramio.";
constexpr size_t kTempSuffixLength = 6; // mkstemp's XXXXXX

// Only writers holding the folder lock make temporary files, and each removes or renames its own before
// it lets go; one found under the lock was left by a writer that died, and may hold a password.
void removeStaleTemporaries(const std::string& folder) {
    DIR* dir = ::opendir(folder.c_str());
    if (!dir)
        return;
    while (const dirent* entry = ::readdir(dir)) {
        const std::string_view name = entry->d_name;
        if (name.size() != kTempPrefix.size() + kTempSuffixLength || !name.starts_with(kTempPrefix))
            continue;
        const std::string_view suffix = name.substr(kTempPrefix.size());
        if (std::all_of(suffix.begin(), suffix.end(),
                        [](char c) { return std::isalnum(static_cast<unsigned char>(c)); }))
            ::unlinkat(::dirfd(dir), entry->d_name, 0);
    }
    ::closedir(dir);
}

// Writing through a symbolic link changes its target (made when missing), never the link itself.
std::string followLinks(std::string path) {
    constexpr int kMaxHops = 40;
    for (int hop = 0; hop < kMaxHops; ++hop) {
        struct stat st {};
        if (::lstat(path.c_str(), &st) != 0 || !S_ISLNK(st.st_mode))
            break;
        std::string target(static_cast<size_t>(st.st_size > 0 ? st.st_size : PATH_MAX) + 1, '\0');
        const ssize_t n = ::readlink(path.c_str(), target.data(), target.size());
        if (n < 0 || static_cast<size_t>(n) >= target.size())
            break;
        target.resize(static_cast<size_t>(n));
        path = target.starts_with('/') ? target : folderOf(path) + "/" + target;
    }
    return path;
}

// A file holding a password (the database's, the backup tool's) is readable by its owner only.
bool holdsPassword(const Document& doc) {
    return std::any_of(doc.lines.begin(), doc.lines.end(), [](const Line& l) {
        return l.kind == Kind::Entry && l.name.contains(QLatin1String("password"), Qt::CaseInsensitive);
    });
}

// Writes a complete new file beside the old one and renames it over, so that a reader sees either the
// old or the new file and a failed write leaves the old one intact. The file keeps its mode, less what
// lets others read it when `ownerOnly`.
void replaceFile(const std::string& path, const std::string& bytes, bool ownerOnly) {
    struct stat old {};
    const bool existed = ::stat(path.c_str(), &old) == 0;
    mode_t mode = existed ? old.st_mode & 07777 : 0600;
    if (ownerOnly)
        mode &= ~mode_t(077);
    std::string tmp = folderOf(path) + "/" + std::string(kTempPrefix) + std::string(kTempSuffixLength, 'X');
    const int fd = ::mkstemp(tmp.data()); // 0600: a new file stays owner-only
    if (fd < 0)
        throw WriteError("Unable to write to " + path + ": " + errnoText());
    int err = 0;
    if (!writeAll(fd, bytes))
        err = errno;
    else if (::fchmod(fd, mode) < 0)
        err = errno;
    else if (::fsync(fd) < 0)
        err = errno;
    if (::close(fd) < 0 && err == 0)
        err = errno;
    if (err == 0 && ::rename(tmp.c_str(), path.c_str()) < 0)
        err = errno;
    if (err != 0) {
        ::unlink(tmp.c_str());
        throw WriteError("Unable to write to " + path + ": " + std::strerror(err));
    }
}

void rejectIf(bool bad, const QString& what, const std::string& path) {
    if (bad)
        throw WriteError("Unable to write to " + path + ": " + what.toStdString());
}

bool hasLineBreak(const QString& s) {
    return s.contains(QLatin1Char('\n')) || s.contains(QLatin1Char('\r'));
}

// Loads the file under the folder lock, lets `change` edit it, and writes it back when it changed.
template <typename Change> auto update(const QString& qpath, Change change) {
    const std::string path = followLinks(nativePath(qpath));
    FolderLock lock(folderOf(path));
    removeStaleTemporaries(folderOf(path));
    const std::optional<std::string> bytes = readBytes(path);
    Document doc = bytes ? parse(*bytes) : Document{};
    const auto result = change(doc, path);
    std::string out = doc.bom;
    for (const Line& l : doc.lines)
        out += l.raw + l.eol;
    // A UTF-8 file whose new text would pass for GBK (a written "ϵ" is the bytes of 系) gets the UTF-8
    // mark, so it keeps reading as it was written.
    if (doc.encoding == Encoding::Utf8 && doc.bom.empty() && encodingOf(out) == Encoding::Gbk)
        out.insert(0, kUtf8Bom);
    if (bytes ? out != *bytes : !out.empty())
        replaceFile(path, out, holdsPassword(doc));
    return result;
}

} // namespace

std::chrono::milliseconds lockWait() {
    return std::chrono::milliseconds(lockWaitMs.load());
}

void setLockWait(std::chrono::milliseconds wait) {
    lockWaitMs = wait.count();
}

QString IniFile::read(const QString& section, const QString& key, const QString& defaultValue) const {
    const std::optional<Document> doc = load(path_);
    if (!doc)
        return defaultValue;
    const auto at = findEntry(*doc, trimName(section), trimName(key));
    return at ? entryValue(doc->lines[*at], doc->encoding) : defaultValue;
}

bool IniFile::contains(const QString& section, const QString& key) const {
    const std::optional<Document> doc = load(path_);
    return doc && findEntry(*doc, trimName(section), trimName(key));
}

QStringList IniFile::sections() const {
    QStringList names;
    QSet<QString> seen;
    if (const std::optional<Document> doc = load(path_)) {
        for (const Line& l : doc->lines)
            if (l.kind == Kind::Section && !seen.contains(nameKey(l.name))) {
                seen.insert(nameKey(l.name));
                names << l.name;
            }
    }
    return names;
}

QStringList IniFile::keys(const QString& section) const {
    QStringList names;
    QSet<QString> seen;
    const QString wanted = trimName(section);
    if (const std::optional<Document> doc = load(path_)) {
        bool inSection = false;
        for (const Line& l : doc->lines) {
            if (l.kind == Kind::Section)
                inSection = sameName(l.name, wanted);
            else if (inSection && l.kind == Kind::Entry && !seen.contains(nameKey(l.name))) {
                seen.insert(nameKey(l.name));
                names << l.name;
            }
        }
    }
    return names;
}

namespace {

// Sets the key in the loaded document, refusing names and values the file cannot hold.
void setEntry(Document& doc, const std::string& path, const QString& section, const QString& key,
              const QString& value) {
    rejectIf(section.isEmpty() || key.isEmpty(), "empty section or key name", path);
    rejectIf(hasLineBreak(section) || hasLineBreak(key) || hasLineBreak(value),
             "line break in a name or value", path);
    rejectIf(section.contains(QLatin1Char(']')), "\"]\" in a section name", path);
    rejectIf(key.contains(QLatin1Char('=')) || key.startsWith(QLatin1Char('[')) ||
                 key.startsWith(QLatin1Char(';')) || key.startsWith(QLatin1Char('#')),
             "key name \"" + key + "\" cannot be stored", path);
    const auto encoded = [&](const QString& text) {
        std::optional<std::string> bytes = encode(text, doc.encoding);
        rejectIf(!bytes, "\"" + text + "\" has characters the file's encoding (GBK) cannot hold", path);
        return *bytes;
    };

    if (const auto at = findEntry(doc, section, key)) {
        Line& line = doc.lines[*at];
        if (entryValue(line, doc.encoding) == value)
            return;
        line.raw = line.raw.substr(0, line.valueStart) + encoded(value);
        return;
    }

    Line entry;
    entry.raw = encoded(key) + "=" + encoded(value);
    entry.eol = doc.eol;
    entry.kind = Kind::Entry;
    entry.name = key;
    // A new key goes after the section's last entry, so trailing blank lines and comments that
    // introduce the next section stay where they are.
    std::optional<size_t> insertAt;
    bool inSection = false;
    for (size_t i = 0; i < doc.lines.size(); ++i) {
        const Line& l = doc.lines[i];
        if (l.kind == Kind::Section) {
            if (inSection)
                break;
            inSection = sameName(l.name, section);
            if (inSection)
                insertAt = i + 1;
        } else if (inSection && l.kind == Kind::Entry) {
            insertAt = i + 1;
        }
    }
    std::vector<Line> added;
    if (!insertAt) {
        Line header;
        header.raw = "[" + encoded(section) + "]";
        header.eol = doc.eol;
        header.kind = Kind::Section;
        added.push_back(std::move(header));
        insertAt = doc.lines.size();
    }
    added.push_back(std::move(entry));
    if (*insertAt > 0 && doc.lines[*insertAt - 1].eol.empty())
        doc.lines[*insertAt - 1].eol = doc.eol;
    doc.lines.insert(doc.lines.begin() + static_cast<std::ptrdiff_t>(*insertAt), added.begin(), added.end());
}

} // namespace

void IniFile::write(const QString& sectionName, const QString& keyName, const QString& value) {
    const QString section = trimName(sectionName);
    const QString key = trimName(keyName);
    update(path_, [&](Document& doc, const std::string& path) {
        setEntry(doc, path, section, key, value);
        return 0;
    });
}

bool IniFile::replace(const QString& sectionName, const QString& keyName, const QString& expected,
                      const QString& value) {
    const QString section = trimName(sectionName);
    const QString key = trimName(keyName);
    return update(path_, [&](Document& doc, const std::string& path) {
        const auto at = findEntry(doc, section, key);
        if ((at ? entryValue(doc.lines[*at], doc.encoding) : QString()) != expected)
            return false;
        setEntry(doc, path, section, key, value);
        return true;
    });
}

bool IniFile::erase(const QString& section, const QString& key) {
    if (!contains(section, key))
        return false;
    return update(path_, [&](Document& doc, const std::string&) {
        const auto at = findEntry(doc, trimName(section), trimName(key));
        if (!at)
            return false;
        doc.lines.erase(doc.lines.begin() + static_cast<std::ptrdiff_t>(*at));
        return true;
    });
}

FolderWriteLock::FolderWriteLock(const QString& folder) : fd_(takeFolderLock(nativePath(folder))) {}

FolderWriteLock::~FolderWriteLock() {
    ::close(fd_);
}

} // namespace paramio
