/*
 * Exercises IniFile and the read_ini/write_ini routines on real files in a temporary folder,
 * checking both what reads return and the exact bytes left on disk. The Ini fixture gives each
 * test its own folder, plus helpers that put raw bytes into a file, get them back, and report its
 * permission bits. The cases cover name matching and trimming, GBK and UTF-8 detection, minimal
 * edits, permissions of data and lock files, symbolic links, refused writes, concurrent writers
 * and a second account holding locks. Table-driven tests reuse one file name, so each case
 * overwrites what the previous one left.
 */
#include "gbk/gbk.h"
#include "paramio/inifile.h"
#include "paramio/paramio.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QThread>
#include <atomic>
#include <dirent.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <string>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

using paramio::IniFile;
using paramio::WriteError;

namespace {

// Each test gets a fresh QTemporaryDir, removed with the fixture, so files never carry over
// between tests.
class Ini : public ::testing::Test {
protected:
    QString path(const QString& name = "vorn.ini") const { return dir.filePath(name); }
    // Ends in "/" because the C routines join folder and file name with no separator of their own.
    std::string folder() const { return (dir.path() + "/").toStdString(); }

    // Writes the bytes verbatim with no encoding step, so tests can place GBK, byte order marks or
    // CR/LF exactly; ASSERT_TRUE here only returns from this helper.
    void put(const std::string& bytes, const QString& name = "vorn.ini") const {
        QFile f(path(name));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes.data(), static_cast<qint64>(bytes.size()));
    }
    std::string get(const QString& name = "vorn.ini") const {
        QFile f(path(name));
        // Returns a marker text rather than empty, so a missing file is told apart from an empty
        // one.
        return f.open(QIODevice::ReadOnly) ? f.readAll().toStdString() : std::string("<missing>");
    }
    mode_t mode(const QString& name = "vorn.ini") const {
        // Masking with 07777 drops the file-type bits, so the result compares directly with
        // literals such as 0600.
        struct stat st {};
        ::stat(QFile::encodeName(path(name)).constData(), &st);
        return st.st_mode & 07777;
    }

    QTemporaryDir dir;
};

// One file with every line shape the parser must handle: a comment and an entry before any
// section, padded values, an empty value, a value holding "=", duplicate keys differing in case,
// ";" and "#" comments, a line without "=", a non-ASCII value, a second spelling of a section with
// inner blanks, and no final line break.
const char* const kSample = "; workstation settings\n"
                            "stray=before any section\n"
                            "[SqlServer]\n"
                            "vorn_db = hoxe  \n"
                            "vorn_user=\n"
                            "\n"
                            "[option]\n"
                            "Select=2\n"
                            "  jsfs\t=\t 1 \n"
                            "HuiYuan=a=b\n"
                            "select=9\n"
                            ";chudq=0000000001\n"
                            "#rudq=0000000002\n"
                            "not an entry\n"
                            "chukudanwei=客户01\n"
                            "[ Option ]\n"
                            "late=from the second section\n"
                            "[hf]\n"
                            "path=/backup";

} // namespace

TEST_F(Ini, ReadsNamesWithoutCaseAndValuesTrimmed) {
    put(kSample);
    const IniFile ini(path());
    // "Select=2" wins over the later "select=9". "late" is found under "[ Option ]" because names
    // are trimmed and compared without case. "HuiYuan=a=b" splits at the first "=". Commented
    // lines and "not an entry" never match, and "stray" belongs to no section.
    const struct {
        const char *section, *key, *expected;
    } cases[] = {
        {"sqlserver", "VORN_DB", "hoxe"},
        {"SQLSERVER", "vorn_user", ""},
        {"option", "select", "2"},
        {"OPTION", "JSFS", "1"},
        {"option", "huiyuan", "a=b"},
        {"option", "chukudanwei", "客户01"},
        {"option", "late", "from the second section"},
        {"hf", "path", "/backup"},
        {"option", "chudq", "<default>"},
        {"option", "rudq", "<default>"},
        {"option", "not an entry", "<default>"},
        {"sqlserver", "stray", "<default>"},
        {"nosuch", "select", "<default>"},
        {"option", "nosuch", "<default>"},
    };
    // The "<default>" marker tells a missing key apart from one stored empty, like vorn_user.
    for (const auto& c : cases)
        EXPECT_EQ(ini.read(QString::fromUtf8(c.section), QString::fromUtf8(c.key), "<default>").toStdString(),
                  c.expected)
            << c.section << "/" << c.key;
    EXPECT_TRUE(ini.contains("sqlserver", "vorn_user"));
    EXPECT_FALSE(ini.contains("option", "chudq"));
    // Each section is listed once in its first spelling, so "[ Option ]" folds into "option".
    EXPECT_EQ(ini.sections(), QStringList({"SqlServer", "option", "hf"}));
    // Keys of both option sections are merged in file order; the later "select" duplicate and the
    // commented or malformed lines are dropped.
    EXPECT_EQ(ini.keys("OPTION"), QStringList({"Select", "jsfs", "HuiYuan", "chukudanwei", "late"}));
}

TEST_F(Ini, MissingFileReadsAsDefaultsAndIsNotCreatedByReading) {
    const IniFile ini(path());
    EXPECT_EQ(ini.read("option", "select", "1"), "1");
    EXPECT_EQ(ini.read("option", "select"), "");
    EXPECT_TRUE(ini.sections().isEmpty());
    // Erasing from a missing file reports false and must not create the file, which the next line
    // checks.
    EXPECT_FALSE(IniFile(path()).erase("option", "select"));
    EXPECT_FALSE(QFile::exists(path()));
    // The C route also reads a missing file as an empty text, not null.
    EXPECT_STREQ(read_ini("vorn.ini", "option", "select", folder().c_str()), "");
}

TEST_F(Ini, WriteChangesOnlyTheEntryItNames) {
    // Each case starts from exact bytes and compares the whole file afterwards, so any change
    // beyond the named entry fails. The cases cover CRLF endings kept (also on added lines), key
    // spelling and spacing around "=" kept, insertion after the section's last entry rather than
    // after blank or comment lines, and a kept byte order mark. An unchanged trimmed value leaves
    // the bytes alone.
    const struct {
        const char* name;
        std::string before;
        const char *section, *key, *value;
        std::string after;
    } cases[] = {
        {"value replaced, key spelling and spacing kept", "[Option]\r\nSELECT = 2\r\n; note\r\n", "option",
         "select", "4", "[Option]\r\nSELECT = 4\r\n; note\r\n"},
        {"empty value", "[option]\nselect=2\n", "option", "select", "", "[option]\nselect=\n"},
        {"first of two entries", "[option]\nselect=2\nselect=3\n", "option", "select", "1",
         "[option]\nselect=1\nselect=3\n"},
        {"new key after the section's last entry", "[a]\nx=1\n\n; next\n[b]\ny=2\n", "A", "z", "3",
         "[a]\nx=1\nz=3\n\n; next\n[b]\ny=2\n"},
        {"new key in an empty section", "[a]\n[b]\n", "a", "k", "v", "[a]\nk=v\n[b]\n"},
        {"new section at the end of a file without final line break", "[a]\r\nx=1", "b", "k", "v",
         "[a]\r\nx=1\r\n[b]\r\nk=v\r\n"},
        {"new key at the end of a file without final line break", "[a]\nx=1", "a", "k", "v",
         "[a]\nx=1\nk=v\n"},
        {"UTF-8 mark kept", "\xEF\xBB\xBF[a]\nx=1\n", "a", "x", "值", "\xEF\xBB\xBF[a]\nx=值\n"},
        {"names trimmed", "[a]\nx=1\n", " a ", " x ", "2", "[a]\nx=2\n"},
        {"value blanks kept in the file", "[a]\n", "a", "x", " 5 ", "[a]\nx= 5 \n"},
        {"same value leaves the file alone", "[a]\nx = 1  \n", "a", "x", "1", "[a]\nx = 1  \n"},
        {"empty file", "", "option", "select", "1", "[option]\nselect=1\n"},
    };
    for (const auto& c : cases) {
        put(c.before);
        IniFile(path()).write(QString::fromUtf8(c.section), QString::fromUtf8(c.key),
                              QString::fromUtf8(c.value));
        EXPECT_EQ(get(), c.after) << c.name;
        // Compared with the trimmed value, since " 5 " is stored with its blanks but reads back as
        // "5".
        EXPECT_EQ(IniFile(path()).read(QString::fromUtf8(c.section), QString::fromUtf8(c.key)),
                  QString::fromUtf8(c.value).trimmed())
            << c.name;
    }
}

TEST_F(Ini, GbkFileIsReadAndRewrittenInGbk) {
    // Built as GBK bytes so the file is not valid UTF-8; the assertion below guards this,
    // otherwise the test would exercise the UTF-8 path.
    const std::string original = gbk::fromUtf8("; 工作站设置\r\n"
                                               "[option]\r\n"
                                               "chukudanwei=批发部\r\n"
                                               "select=1\r\n"
                                               "[sqlserver]\r\n"
                                               "vorn_db=hoxe\r\n");
    ASSERT_FALSE(gbk::isUtf8(original));
    put(original);
    IniFile ini(path());
    EXPECT_EQ(ini.read("OPTION", "ChukuDanwei"), QString::fromUtf8("批发部"));

    ini.write("option", "select", "3");
    std::string expected = original;
    // 8 is the length of "select=1"; after the write that one digit is the only byte that may
    // differ.
    expected.replace(expected.find("select=1"), 8, "select=3");
    EXPECT_EQ(get(), expected) << "every other byte stays as it was";

    ini.write("option", "chukudanwei", QString::fromUtf8("零售部"));
    ini.write("sqlserver", "备注", QString::fromUtf8("总店"));
    // The non-ASCII value and key are encoded as GBK, and the appended line takes the file's CRLF
    // ending.
    EXPECT_EQ(get(), gbk::fromUtf8("; 工作站设置\r\n"
                                   "[option]\r\n"
                                   "chukudanwei=零售部\r\n"
                                   "select=3\r\n"
                                   "[sqlserver]\r\n"
                                   "vorn_db=hoxe\r\n"
                                   "备注=总店\r\n"));
    EXPECT_EQ(ini.read("sqlserver", "备注"), QString::fromUtf8("总店"));
    // read_ini hands back UTF-8 even though the file holds GBK.
    EXPECT_STREQ(read_ini("vorn.ini", "option", "chukudanwei", folder().c_str()), "零售部");

    // 癩 is 0xB0 0x5D in GBK: its second byte is "]".
    ini.write(QString::fromUtf8("癩"), "k", "v");
    // The section must round-trip even though one of its GBK bytes equals "]", so that byte must
    // not end the header.
    EXPECT_EQ(ini.sections().last(), QString::fromUtf8("癩"));
    EXPECT_EQ(ini.read(QString::fromUtf8("癩"), "k"), "v");
}

// Mixes the C routines and IniFile on one file; each read must see the other route's last write.
TEST_F(Ini, BothRoutesSeeEachOthersWrites) {
    const std::string f = folder();
    IniFile ini(path());
    EXPECT_EQ(write_ini("vorn.ini", "option", "chudq", "0000000001", f.c_str()), 1);
    EXPECT_EQ(ini.read("Option", "CHUDQ"), "0000000001");
    ini.write("OPTION", "Chudq", "0000000002");
    EXPECT_STREQ(read_ini("vorn.ini", "option", "chudq", f.c_str()), "0000000002");
    EXPECT_EQ(write_ini("vorn.ini", "option", "currentuser", "00", f.c_str()), 1);
    EXPECT_EQ(ini.read("option", "currentuser"), "00");
    // A file created by writes of ASCII text holds plain LF lines with no byte order mark.
    EXPECT_EQ(get(), "[option]\nchudq=0000000002\ncurrentuser=00\n");

    // The returned text belongs to the library until the next call.
    const char* first = read_ini("vorn.ini", "option", "chudq", f.c_str());
    // Copied before the next call, because that call overwrites the thread's buffer that first
    // points into.
    const std::string copy = first;
    read_ini("vorn.ini", "option", "currentuser", f.c_str());
    EXPECT_EQ(copy, "0000000002");
    // All-null arguments still yield an empty text, never null.
    EXPECT_STREQ(read_ini(nullptr, nullptr, nullptr, nullptr), "");
}

TEST_F(Ini, NewFileIsOwnerOnlyAndExistingFileKeepsItsMode) {
    IniFile(path()).write("sqlserver", "vorn_password", "secret");
    // A new file is owner-only because it may hold a password.
    EXPECT_EQ(mode(), 0600u);

    put("[a]\nx=1\n", "shared.ini");
    ::chmod(QFile::encodeName(path("shared.ini")).constData(), 0644);
    IniFile(path("shared.ini")).write("a", "x", "2");
    EXPECT_EQ(mode("shared.ini"), 0644u);
    // Hidden files are listed so that a leftover temporary file would show; only the lock file may
    // sit beside the data files.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden, QDir::Name),
              QStringList({".paramio-lock", "shared.ini", "vorn.ini"}))
        << "no temporary file left";
}

// Under the usual umask another local account could read a password written into a file made 0644
// by hand or by an older version: such a file becomes owner-only whenever it is rewritten.
TEST_F(Ini, AFileHoldingAPasswordIsOwnerOnlyAfterAWrite) {
    // A fixed umask of 022 makes the expected modes independent of the environment; the saved mask
    // is restored at the end.
    const mode_t savedMask = ::umask(022);
    struct Case {
        const char* what;
        const char* before; // nullptr: no file yet
        mode_t mode;        // of the file before
        const char* section;
        const char* key;
        mode_t expected;
    };
    // A file becomes 0600 when the write adds a key like vorn_password, or when the file already
    // holds one such as hf_password, in any letter case. Otherwise its mode is kept, even 0755.
    const Case cases[] = {
        {"new file with the database password", nullptr, 0, "sqlserver", "vorn_password", 0600},
        {"0644 file gets the database password", "[sqlserver]\nvorn_db=hoxe\n", 0644, "sqlserver",
         "vorn_password", 0600},
        {"0640 file already holding the tool password", "[hf]\nhf_password=1\n", 0640, "option", "select",
         0600},
        {"a password key in any spelling", "[a]\nx=1\n", 0664, "HF", "HF_PASSWORD", 0600},
        {"0644 file without a password keeps its mode", "[a]\nx=1\n", 0644, "a", "x", 0644},
        {"0755 file without a password keeps its mode", "[a]\nx=1\n", 0755, "a", "y", 0755},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case starts from no file or a fresh one, since the previous case left vorn.ini
        // behind.
        QFile::remove(path());
        if (c.before) {
            put(c.before);
            ::chmod(QFile::encodeName(path()).constData(), c.mode);
        }
        IniFile(path()).write(c.section, c.key, "secret");
        EXPECT_EQ(IniFile(path()).read(c.section, c.key), "secret");
        // Printed in octal so a failure shows the mode as it is usually written.
        EXPECT_EQ(mode(), c.expected) << std::oct << mode();
    }
    ::umask(savedMask);
}

TEST_F(Ini, WriteThroughSymbolicLinkChangesTheTarget) {
    put("[a]\nx=1\n", "real.ini");
    ASSERT_TRUE(QFile::link(path("real.ini"), path()));
    IniFile(path()).write("a", "x", "2");
    // The link must survive the write; had it been replaced by a plain file, real.ini would keep
    // the old value.
    EXPECT_TRUE(QFileInfo(path()).isSymLink());
    EXPECT_EQ(get("real.ini"), "[a]\nx=2\n");
}

// Every refused write must throw before touching the file, checked against the original GBK bytes.
TEST_F(Ini, FailedWritesAreReportedAndLeaveTheFileAlone) {
    const std::string gbkFile = gbk::fromUtf8("[option]\nchukudanwei=批发部\n");
    put(gbkFile);
    IniFile ini(path());
    // Refused inputs are line breaks that would split an entry, names that would parse as
    // something else ("=" in a key, a leading ";", "]" in a section), an empty key, and a
    // character that GBK, the file's encoding, cannot hold.
    const struct {
        const char* name;
        QString section, key, value;
    } refused[] = {
        {"line break in value", "option", "select", "1\n[sqlserver]\nvorn_user=x"},
        {"carriage return in key", "option", "se\rlect", "1"},
        {"= in key", "option", "a=b", "1"},
        {"comment key", "option", ";x", "1"},
        {"] in section", "op]tion", "select", "1"},
        {"empty key", "option", "", "1"},
        {"character GBK cannot hold", "option", "select", QString::fromUtf8("😀")},
    };
    for (const auto& c : refused) {
        EXPECT_THROW(ini.write(c.section, c.key, c.value), WriteError) << c.name;
        EXPECT_EQ(get(), gbkFile) << c.name;
    }

    const std::string missing = (dir.path() + "/nosuch/").toStdString();
    // A folder that does not exist fails on both routes: write_ini returns 0 and IniFile throws.
    EXPECT_EQ(write_ini("vorn.ini", "option", "select", "1", missing.c_str()), 0);
    EXPECT_THROW(IniFile(dir.filePath("nosuch/vorn.ini")).write("option", "select", "1"), WriteError);
    ASSERT_TRUE(QDir(dir.path()).mkdir("adir"));
    // A path naming a directory cannot be replaced by a file, so the write is refused.
    EXPECT_THROW(IniFile(dir.filePath("adir")).write("option", "select", "1"), WriteError);
    EXPECT_EQ(write_ini("adir", "option", "select", "1", folder().c_str()), 0);
}

TEST_F(Ini, EraseRemovesOnlyTheEntry) {
    put("[a]\nx=1\ny=2\n[b]\nx=3\n");
    IniFile ini(path());
    // Names match without case; the second erase finds nothing and returns false.
    EXPECT_TRUE(ini.erase("A", "X"));
    EXPECT_FALSE(ini.erase("a", "x"));
    EXPECT_EQ(get(), "[a]\ny=2\n[b]\nx=3\n");
    EXPECT_EQ(ini.read("a", "x", "gone"), "gone");
}

// Four threads each add 25 distinct keys through write_ini. Two writers reading the same old file
// would each rename their own copy in place, and one thread's keys would be lost.
TEST_F(Ini, ConcurrentWritersLoseNoEntry) {
    constexpr int kThreads = 4, kKeys = 25;
    std::vector<std::thread> writers;
    for (int t = 0; t < kThreads; ++t)
        writers.emplace_back([this, t] {
            const std::string f = folder();
            for (int k = 0; k < kKeys; ++k)
                write_ini("vorn.ini", "option", ("k" + std::to_string(t) + "_" + std::to_string(k)).c_str(),
                          "v", f.c_str());
        });
    for (auto& w : writers)
        w.join();
    // Exactly 100 keys (4 × 25) show that no write was lost.
    EXPECT_EQ(IniFile(path()).keys("option").size(), kThreads * kKeys);
}

// Bytes valid as both UTF-8 and GBK are read as the encoding that gives ordinary text, and later
// writes keep that encoding.
TEST_F(Ini, AmbiguousBytesAreReadAsTheEncodingThatGivesOrdinaryText) {
    // gbkFile says whether the appended value must come out as GBK, which reveals the encoding
    // detection chose.
    const struct {
        const char* name;
        std::string value; // as stored in the file
        const char* reads;
        bool gbkFile;
    } cases[] = {
        {"GBK that reads as Greek in UTF-8", gbk::fromUtf8("系统"), "系统", true},
        {"one GBK character", gbk::fromUtf8("系"), "系", true},
        {"GBK that is no UTF-8", gbk::fromUtf8("库存"), "库存", true},
        {"UTF-8 Chinese", "批发部", "批发部", false},
        {"UTF-8 Latin-1 letter", "café", "café", false},
        {"UTF-8 Cyrillic outside GB2312", "Привет", "Привет", false},
        {"GBK reading as a Latin-1 sign stays UTF-8", "¡", "¡", false},
    };
    for (const auto& c : cases) {
        put("[option]\nchukudanwei=" + c.value + "\n");
        IniFile ini(path());
        EXPECT_EQ(ini.read("option", "chukudanwei").toStdString(), c.reads) << c.name;
        ini.write("option", "beizhu", QString::fromUtf8("总店"));
        // The expected bytes of the added value follow the encoding chosen when the file was read.
        const std::string added = c.gbkFile ? gbk::fromUtf8("总店") : std::string("总店");
        EXPECT_EQ(get(), "[option]\nchukudanwei=" + c.value + "\nbeizhu=" + added + "\n") << c.name;
    }

    // Written UTF-8 that would pass for GBK is marked as UTF-8.
    QFile::remove(path());
    IniFile ini(path());
    // The expected file starts with the UTF-8 mark EF BB BF, which keeps later reads from decoding
    // it as GBK.
    ini.write("option", "beizhu", QString::fromUtf8("ϵ"));
    EXPECT_EQ(ini.read("option", "beizhu"), QString::fromUtf8("ϵ"));
    EXPECT_EQ(get(), "\xEF\xBB\xBF[option]\nbeizhu=ϵ\n");
}

// A name padded with full-width or no-break spaces is the same name when listed, read and written.
TEST_F(Ini, NamesAreTrimmedOfEveryKindOfSpace) {
    // U+3000 is the ideographic space and U+00A0 the no-break space; they pad the section, the
    // keys and the text around "=".
    const std::string utf8 = "[\u3000option\u00a0]\n\u3000select\u3000=2\n\u00a0jsfs\u00a0= 1\n";
    const struct {
        const char* name;
        std::string file;
    } cases[] = {{"UTF-8", utf8}, {"GBK", gbk::fromUtf8("[　option ]\n　select　=2\n jsfs =1\n")}};
    for (const auto& c : cases) {
        put(c.file);
        IniFile ini(path());
        EXPECT_EQ(ini.sections(), QStringList({"option"})) << c.name;
        EXPECT_EQ(ini.keys("option"), QStringList({"select", "jsfs"})) << c.name;
        EXPECT_EQ(ini.read("option", "select"), "2") << c.name;
        // Padding in the queried names is trimmed too, and letter case is ignored.
        EXPECT_EQ(ini.read(QString::fromUtf8("option\u3000"), QString::fromUtf8("\u00a0JSFS")), "1")
            << c.name;
        ini.write("option", "select", "3");
        ini.write("option", QString::fromUtf8("jsfs\u3000"), "4");
        // A padded key must hit the existing entry rather than add a second one.
        EXPECT_EQ(ini.keys("option"), QStringList({"select", "jsfs"})) << c.name << ": no duplicate";
        EXPECT_EQ(ini.read("option", "select"), "3") << c.name;
        EXPECT_EQ(ini.read("option", "jsfs"), "4") << c.name;
    }
}

// The first name matches the temporary-file pattern and holds a password, so it must go. The other
// two differ in the suffix and must stay.
TEST_F(Ini, AWriteRemovesTemporaryFilesLeftByAKilledWriter) {
    put("[sqlserver]\nvorn_password=secret\n", ".paramio.a1B2c3");
    put("not ours", ".paramio.settings");
    put("not ours", ".paramio.a1B2c");
    IniFile(path()).write("option", "select", "1");
    EXPECT_EQ(get(".paramio.a1B2c3"), "<missing>");
    EXPECT_EQ(get(".paramio.settings"), "not ours");
    EXPECT_EQ(get(".paramio.a1B2c"), "not ours");
}

TEST_F(Ini, WritesThroughEveryKindOfLinkReachTheTarget) {
    ASSERT_TRUE(QDir(dir.path()).mkdir("conf"));
    const struct {
        const char* name;
        // Links are made with symlink directly so relative targets stay relative to the folder.
        std::vector<std::pair<QString, QString>> links; // link name, what it points to
        QString target;
        bool targetExists;
    } cases[] = {
        {"absolute link", {{"abs.ini", path("conf/a.ini")}}, "conf/a.ini", true},
        {"relative link", {{"rel.ini", "conf/b.ini"}}, "conf/b.ini", true},
        {"link to a missing file", {{"dangling.ini", "conf/c.ini"}}, "conf/c.ini", false},
        {"chain of links", {{"first.ini", "second.ini"}, {"second.ini", "conf/d.ini"}}, "conf/d.ini", true},
    };
    for (const auto& c : cases) {
        if (c.targetExists)
            put("[a]\nx=1\n", c.target);
        for (const auto& [link, to] : c.links)
            ASSERT_EQ(::symlink(QFile::encodeName(to).constData(), QFile::encodeName(path(link)).constData()),
                      0);
        const QString entry = c.links.front().first;
        // Writing through the first link must follow every hop, relative ones included, and create
        // the target when the link dangles.
        IniFile(path(entry)).write("a", "x", "2");
        // Every link stays a link after the write.
        for (const auto& link : c.links)
            EXPECT_TRUE(QFileInfo(path(link.first)).isSymLink()) << c.name;
        EXPECT_EQ(get(c.target), "[a]\nx=2\n") << c.name;
        EXPECT_EQ(IniFile(path(entry)).read("a", "x"), "2") << c.name;
    }
}

// The lock that serialises writers is open to the accounts that can replace files in the folder
// anyway, and to no other.
TEST_F(Ini, TheWritersLockIsOpenOnlyToThoseWhoMayWriteTheFolder) {
    // The lock mode follows the folder: read-write for the owner, plus the group when the group
    // may write, plus others when they may write. A sticky folder (01777) gives 0600, since others
    // cannot replace one another's files there.
    const struct {
        mode_t folder;
        mode_t lock;
    } cases[] = {{0755, 0600}, {0700, 0600}, {0775, 0660}, {0777, 0666}, {01777, 0600}, {02770, 0660}};
    for (const auto& c : cases) {
        // A new temporary folder per case, so each lock file is created fresh under that folder's
        // mode.
        QTemporaryDir d;
        const QByteArray folder = QFile::encodeName(d.path());
        ASSERT_EQ(::chmod(folder.constData(), c.folder), 0);
        IniFile(d.filePath("vorn.ini")).write("option", "select", "1");
        struct stat st {};
        ASSERT_EQ(::stat((folder + "/.paramio-lock").constData(), &st), 0);
        EXPECT_EQ(st.st_mode & 07777, c.lock) << std::oct << c.folder;
    }
    // A lock file left more open than the folder allows is narrowed by the next write.
    put("", ".paramio-lock");
    ::chmod(QFile::encodeName(path(".paramio-lock")).constData(), 0644);
    // A lock file left at 0644 in this folder must be narrowed by this write.
    IniFile(path()).write("option", "select", "2");
    EXPECT_EQ(mode(".paramio-lock"), 0600u);
}

// Another local account that may read the program folder takes every lock it can get there; a write
// goes through all the same, without waiting for it.
TEST_F(Ini, AnotherAccountCannotHoldWritersUp) {
    // Switching to another account needs root; without it the test is skipped.
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs root to act as another account";
    const QByteArray folder = QFile::encodeName(dir.path());
    ASSERT_EQ(::chmod(folder.constData(), 0755), 0);
    // Creates vorn.ini and then makes it 0644, so the other account can open it for reading and
    // lock it.
    IniFile(path()).write("option", "select", "1");
    ::chmod(QFile::encodeName(path()).constData(), 0644);

    // held carries the child's lock count to the parent; release keeps the child, and so its
    // locks, alive until the write has been observed.
    int held[2], release[2];
    ASSERT_EQ(::pipe(held), 0);
    ASSERT_EQ(::pipe(release), 0);
    const pid_t other = ::fork();
    if (other == 0) {
        ::close(held[0]);
        ::close(release[1]);
        char taken = 0;
        // The group is dropped first, since after setuid the process could no longer change it;
        // every lock below is then taken as that other account.
        if (::setgid(65534) == 0 && ::setuid(65534) == 0) {
            // The folder itself and every file in it, each held with an exclusive lock.
            if (const int fd = ::open(folder.constData(), O_RDONLY | O_DIRECTORY); fd >= 0)
                taken += ::flock(fd, LOCK_EX | LOCK_NB) == 0;
            // Every entry is tried, the lock file included, which opens only if that account may
            // read it.
            if (DIR* d = ::opendir(folder.constData())) {
                while (const dirent* e = ::readdir(d)) {
                    const QByteArray file = folder + "/" + e->d_name;
                    if (const int fd = ::open(file.constData(), O_RDONLY); fd >= 0)
                        taken += ::flock(fd, LOCK_EX | LOCK_NB) == 0;
                }
            }
        }
        (void)!::write(held[1], &taken, 1);
        (void)!::read(release[0], &taken, 1);
        ::_exit(0);
    }
    ::close(held[1]);
    ::close(release[0]);
    char taken = 0;
    // At least one lock must have been taken, or the test would prove nothing.
    ASSERT_EQ(::read(held[0], &taken, 1), 1);
    EXPECT_GT(taken, 0) << "the other account could lock something";

    std::atomic<bool> written{false};
    // The write runs on its own thread so the main thread can watch for it blocking.
    std::thread writer([&] {
        IniFile(path()).write("option", "select", "2");
        written = true;
    });
    // Either the write is done, or this process shows in /proc/locks waiting for a lock.
    const QByteArray me = " " + QByteArray::number(::getpid()) + " ";
    bool waited = false;
    // /proc/locks marks a blocked request with "->", so a line with "->" and this pid means the
    // write is waiting for a lock.
    while (!written && !waited) {
        QFile locks("/proc/locks");
        if (locks.open(QIODevice::ReadOnly))
            for (const QByteArray& line : locks.readAll().split('\n'))
                waited = waited || (line.contains("->") && line.contains(me));
        // A short sleep between polls of /proc/locks.
        QThread::msleep(2);
    }
    EXPECT_FALSE(waited && !written) << "the write waited for the other account";
    ::close(release[1]);
    ::waitpid(other, nullptr, 0);
    // Joined only after releasing the child, so a write blocked on the child's lock can still
    // finish.
    writer.join();
    // The write must have reached the file despite the other account's locks.
    EXPECT_EQ(IniFile(path()).read("option", "select"), "2");
}
