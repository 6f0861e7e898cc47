/*
 * Loads the library with dlopen and drives each exported routine through its C signature: the
 * digit increment, date reformatting and checking, identity-number widening and INI reads and
 * writes, along with the reasons left in wmx_error(). Each INI test gets a fresh temporary folder.
 */
#include "wmx_2007/wmx_2007.h"

#include <QDir>
#include <QFile>
#include <QLocale>
#include <QTemporaryDir>
#include <clocale>
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <string>

namespace {

// The routines as an outside program finds them: by name in the loaded library.
struct Library {
    // Members initialise in declaration order, so handle must stay above the function pointers
    // that get() fills from it.
    void* handle = dlopen(WMX_2007_PATH, RTLD_NOW | RTLD_LOCAL);

    template <typename F> F* get(const char* name) const { return reinterpret_cast<F*>(dlsym(handle, name)); }

    decltype(&::addstring) addstring = get<decltype(::addstring)>("addstring");
    decltype(&::read_ini) read_ini = get<decltype(::read_ini)>("read_ini");
    decltype(&::write_ini) write_ini = get<decltype(::write_ini)>("write_ini");
    decltype(&::kfqdatetostr) kfqdatetostr = get<decltype(::kfqdatetostr)>("kfqdatetostr");
    decltype(&::SFZ15TO18) SFZ15TO18 = get<decltype(::SFZ15TO18)>("SFZ15TO18");
    decltype(&::kfqdate) kfqdate = get<decltype(::kfqdate)>("kfqdate");
    decltype(&::wmx_error) wmx_error = get<decltype(::wmx_error)>("wmx_error");
};

const Library& lib() {
    // Loaded once on first use and never closed, so every test shares the same handle and the
    // library's per-thread buffers.
    static const Library library;
    return library;
}

// A null result reads as "<null>", so a table can expect failures.
std::string str(const char* s) {
    // Copying at once matters: the library reuses its result buffer on this thread's next call.
    return s ? std::string(s) : std::string("<null>");
}

} // namespace

TEST(Wmx2007, ExportsItsRoutinesByName) {
    ASSERT_NE(lib().handle, nullptr) << dlerror();
    for (const void* routine :
         {(void*)lib().addstring, (void*)lib().read_ini, (void*)lib().write_ini, (void*)lib().kfqdatetostr,
          (void*)lib().SFZ15TO18, (void*)lib().kfqdate, (void*)lib().wmx_error})
        EXPECT_NE(routine, nullptr);
}

TEST(Wmx2007, AddstringIncrementsAtTheSameWidthAndGivesEmptyOnOverflow) {
    struct Case {
        const char* in;
        const char* out;
    };
    // Non-digit bytes count as zero: "12a9" is read as 1209 and gives 1210, " 7" gives 08, and the
    // Chinese character in "单1" is two GBK bytes, so 001 plus one is 002. Running past the first
    // digit, as with 9 or 999, gives an empty text, while an empty input gives null.
    const Case cases[] = {
        {"0099", "0100"}, {"0000000001", "0000000002"},
        {"12a9", "1210"}, {" 7", "08"},
        {"单1", "002"},   {"9", ""},
        {"999", ""},      {"", "<null>"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(str(lib().addstring(c.in)), c.out) << c.in;
    EXPECT_EQ(lib().addstring(nullptr), nullptr);
    // The last call, addstring(nullptr), failed, so a reason must be waiting.
    EXPECT_NE(str(lib().wmx_error()), "") << "an empty text says why it failed";
}

TEST(Wmx2007, KfqdatetostrReadsYearMonthDayAcrossAnySeparator) {
    struct Case {
        const char* in;
        const char* out;
    };
    // Traced: "2024-3" ends right after the month, so the day is empty and padded to "0", giving
    // 2024030; "24-3-5" keeps its two-digit year as it is.
    const Case cases[] = {
        {"2024-3-5", "20240305"},
        {"2024/12/25", "20241225"},
        {"2024-03-05 10:20", "20240305"}, // only the first 10 characters count
        {"24-3-5", "240305"},
        {"2024.1.1 ", "20240101"},
        {"2024-3", "2024030"},  // no day: "0"
        {"2024--5", "2024005"}, // no month digits: "0"
        {"2024-3- 5", "20240305"},
        {"20240305", "20240305"}, // no separator: as it is
        {"   ", ""},
        {"", ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(str(lib().kfqdatetostr(c.in)), c.out) << c.in;
    EXPECT_EQ(str(lib().kfqdatetostr(nullptr)), "");
}

TEST(Wmx2007, Sfz15to18InsertsTheCenturyAndAppendsTheCheckCharacter) {
    struct Case {
        const char* in;
        const char* out;
    };
    // The 17 body digits of 12345619780101007, weighted 7, 9, 10, 5 and so on, sum to 244; 244 mod
    // 11 is 2, so the check character is X.
    const Case cases[] = {
        {"123456780101007", "12345619780101007X"}, // weighted sum 244, r = 2
        {"123456780101001", "123456197801010010"}, // r = 1
        {"123456780101006", "123456197801010061"}, // r = 0
        {"123456780101002", "123456197801010029"}, // r = 3: 12 - 3
        {"110105491231002", "11010519491231002X"},
        {"1234567801010079", "12345619780101007X"}, // characters after the 15th are ignored
        {"12345678010100", "<null>"},
        {"12345678010100A", "<null>"},
        {"1234567 0101007", "<null>"},
        {"", "<null>"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(str(lib().SFZ15TO18(c.in)), c.out) << c.in;
    // Called again only to read its error, which must quote the first character that is not a
    // digit.
    lib().SFZ15TO18("12345678010100A");
    EXPECT_NE(str(lib().wmx_error()).find("'A'"), std::string::npos) << lib().wmx_error();
}

TEST(Wmx2007, KfqdateChecksYearMonthDayWhateverTheLocale) {
    struct Case {
        const char* in;
        int valid;
    };
    // " 20240229" fails although it trims to eight characters, because the fields are read from
    // the untrimmed text; "20240229\t" passes since its first eight are the date. Full-width
    // digits do not count as digits.
    const Case cases[] = {
        {"", 1},          {"   ", 1},       {"\t\r\n", 1},           {"20240229", 1}, {"20230229", 0},
        {"2024011", 0},   {"20241231", 1},  {"12312024", 0},         {"31122024", 0}, {"20241301", 0},
        {"20240100", 0},  {"00000101", 0},  {"2024-3-5", 0},         {"2024 3 5", 0}, {"20240229\t", 1},
        {" 20240229", 0}, {"202402290", 0}, {"２０２４０２２９", 0},
    };
    const auto check = [&](const char* where) {
        for (const Case& c : cases)
            EXPECT_EQ(lib().kfqdate(c.in), c.valid) << where << ": " << c.in;
        EXPECT_EQ(lib().kfqdate(nullptr), 1);
    };
    check("default locale");

    // A workstation that writes dates month/day/year must still check year, month, day.
    const QLocale before;
    // Copied into a string because the text setlocale returns may be overwritten by the next
    // setlocale call.
    const std::string cBefore = std::setlocale(LC_ALL, nullptr);
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    std::setlocale(LC_ALL, "en_US.UTF-8");
    check("en_US");
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    std::setlocale(LC_ALL, "de_DE.UTF-8");
    check("de_DE");
    // Both locales are put back so the tests that follow run as before.
    QLocale::setDefault(before);
    std::setlocale(LC_ALL, cBefore.c_str());
}

class Wmx2007Ini : public ::testing::Test {
protected:
    // The library joins folder and file name as given, so the folder needs its trailing slash.
    std::string folder() const { return (dir.path() + "/").toStdString(); }
    QByteArray file() const {
        QFile f(dir.filePath("tool.ini"));
        // A marker that no written file holds, so a missing file fails the comparison visibly.
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
    }
    QTemporaryDir dir;
};

TEST_F(Wmx2007Ini, WritesCreateTheFileAndReadsFindKeysWithoutCase) {
    const std::string f = folder();
    EXPECT_EQ(str(lib().read_ini("tool.ini", "option", "select", f.c_str())), "") << "missing file";
    ASSERT_EQ(lib().write_ini("tool.ini", "option", "select", "bm,mc", f.c_str()), 1);
    EXPECT_EQ(file(), QByteArray("[option]\nselect=bm,mc\n"));
    ASSERT_EQ(lib().write_ini("tool.ini", "Other", "key", "仓库", f.c_str()), 1);
    // Names that differ only in case update the existing [option] entry in place, which keeps its
    // original spelling and its position ahead of [Other].
    ASSERT_EQ(lib().write_ini("tool.ini", "OPTION", "SELECT", "mc", f.c_str()), 1);
    EXPECT_EQ(file(), QByteArray("[option]\nselect=mc\n[Other]\nkey=仓库\n"));

    struct Case {
        const char* section;
        const char* key;
        const char* value;
    };
    const Case cases[] = {
        {"option", "select", "mc"}, {"Option", "Select", "mc"}, {"other", "KEY", "仓库"},
        {"option", "missing", ""},  {"missing", "select", ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(str(lib().read_ini("tool.ini", c.section, c.key, f.c_str())), c.value)
            << c.section << "/" << c.key;
}

TEST_F(Wmx2007Ini, LongValuesComeBackWholeAndRefusedWritesSayWhy) {
    const std::string f = folder();
    const std::string longValue(5000, 'v');
    ASSERT_EQ(lib().write_ini("tool.ini", "s", "k", longValue.c_str(), f.c_str()), 1);
    EXPECT_EQ(str(lib().read_ini("tool.ini", "s", "k", f.c_str())), longValue);

    const std::string missingFolder = f + "no-such-folder/";
    // The folder does not exist, so the write fails and the reason names the full path.
    EXPECT_EQ(lib().write_ini("tool.ini", "s", "k", "v", missingFolder.c_str()), 0);
    const std::string why = str(lib().wmx_error());
    // rfind from position 0 checks that the message starts with this text.
    EXPECT_EQ(why.rfind("Unable to write to " + f, 0), 0u) << why;
    EXPECT_NE(why.find("no-such-folder"), std::string::npos) << why;
    EXPECT_EQ(lib().write_ini("tool.ini", "s", "k", "two\nlines", f.c_str()), 0);
    EXPECT_EQ(str(lib().read_ini("tool.ini", "s", "k", f.c_str())), longValue)
        << "a refused write changes nothing";
}
