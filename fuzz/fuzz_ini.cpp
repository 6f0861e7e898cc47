// The INI engine on arbitrary file bytes: invalid UTF-8 and GBK, NULs, long lines, odd line ends.
// Input: the file's bytes, then (after the last 0xFF byte, when there is one) the section, key and
// value of one write, separated by 0xFE.
#include "paramio/inifile.h"
#include "paramio/paramio.h"

#include <QByteArray>
#include <QString>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <string>
#include <unistd.h>

namespace {

[[noreturn]] void fail(const char* why, const QString& detail = {}) {
    std::fprintf(stderr, "%s %s\n", why, detail.toUtf8().constData());
    std::abort();
}

const std::string& folder() {
    static const std::string dir = [] {
        // A memory-backed folder, when there is one, keeps the engine's fsync cheap.
        std::string pattern =
            ::access("/dev/shm", W_OK) == 0 ? "/dev/shm/vorn-fuzz-ini.XXXXXX" : "/tmp/vorn-fuzz-ini.XXXXXX";
        if (!::mkdtemp(pattern.data()))
            fail("cannot make a temporary folder");
        return pattern + "/";
    }();
    // Registered after `dir` exists, so it runs before `dir` is destroyed.
    static const bool cleanup = std::atexit([] {
                                    ::unlink((dir + "fuzz.ini").c_str());
                                    ::rmdir(dir.c_str());
                                }) == 0;
    (void)cleanup;
    return dir;
}

// Values read back trimmed of ASCII blanks (space, tab, vertical tab, form feed), nothing else.
QString storedValue(const QString& value) {
    const auto blank = [](QChar c) { return c == ' ' || c == '\t' || c == '\v' || c == '\f'; };
    qsizetype from = 0, to = value.size();
    while (from < to && blank(value[from]))
        ++from;
    while (to > from && blank(value[to - 1]))
        --to;
    return value.mid(from, to - from);
}

using Entries = std::map<std::pair<QString, QString>, QString>;

// Every listed key is readable; the values of all of them.
Entries everything(const paramio::IniFile& ini) {
    Entries all;
    for (const QString& section : ini.sections()) {
        for (const QString& key : ini.keys(section)) {
            if (!ini.contains(section, key))
                fail("listed but not readable:", section + "/" + key);
            all[{section.toCaseFolded(), key.toCaseFolded()}] = ini.read(section, key);
        }
    }
    return all;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, size_t size) {
    const std::string input(reinterpret_cast<const char*>(data), size);
    const size_t split = input.rfind('\xFF');
    const std::string bytes = split == std::string::npos ? input : input.substr(0, split);
    const std::string command = split == std::string::npos ? std::string() : input.substr(split + 1);

    const std::string path = folder() + "fuzz.ini";
    {
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    }
    paramio::IniFile ini(QString::fromStdString(path));
    const Entries before = everything(ini);

    // The C routines take zero-terminated texts: a NUL ends each of them.
    const size_t a = command.find('\xFE'), b = a == std::string::npos ? a : command.find('\xFE', a + 1);
    const std::string section = command.substr(0, a);
    const std::string key = a == std::string::npos ? std::string() : command.substr(a + 1, b - a - 1);
    const std::string value = b == std::string::npos ? std::string() : command.substr(b + 1);
    read_ini("fuzz.ini", section.c_str(), key.c_str(), folder().c_str());
    if (command.empty())
        return 0;

    const QString s = QString::fromUtf8(section.c_str()), k = QString::fromUtf8(key.c_str()),
                  v = QString::fromUtf8(value.c_str());
    bool written = true;
    try {
        ini.write(s, k, v);
    } catch (const paramio::WriteError&) {
        written = false;
    }
    const Entries after = everything(ini);
    if (!written) {
        if (after != before)
            fail("a refused write changed the file");
        return 0;
    }
    if (ini.read(s, k, "<missing>") != storedValue(v))
        fail("written value does not read back:", s + "/" + k + "=" + v);
    // Nothing else changed, and at most the written entry was added.
    for (const auto& [name, old] : before) {
        const bool same = name == std::make_pair(s.trimmed().toCaseFolded(), k.trimmed().toCaseFolded());
        if (!same && (!after.count(name) || after.at(name) != old))
            fail("a write changed another entry:", name.first + "/" + name.second);
    }
    if (after.size() > before.size() + 1)
        fail("a write added more than one entry");
    return 0;
}
