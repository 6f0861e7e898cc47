/*
 * Implements the exported C routines over Qt strings. Each routine converts its UTF-8 argument
 * with text() and does the work in a helper. It then either hands back a pointer into a per-thread
 * buffer through give(), or records a reason with fail() and returns null. Dates are checked and
 * reformatted by hand-written digit scans, and identity numbers are widened with a weighted check
 * sum. INI access and the GBK increment go to paramio and gbk.
 */
#include "wmx_2007/wmx_2007.h"

#include "gbk/gbk.h"
#include "paramio/inifile.h"

#include <QDate>
#include <QString>
#include <stdexcept>
#include <string>

namespace {

// Per thread, so callers on different threads never overwrite each other's results; a returned
// pointer is good only until that thread's next give().
thread_local std::string result;
// Only fail() writes it, so a later successful call leaves the previous reason in place.
thread_local std::string lastError;

QString text(const char* s) {
    return s ? QString::fromUtf8(s) : QString();
}

const char* give(const QString& value) {
    result = value.toStdString();
    return result.c_str();
}

const char* fail(const std::string& why) {
    lastError = why;
    return nullptr;
}

bool isDigit(QChar c) {
    return c >= QLatin1Char('0') && c <= QLatin1Char('9');
}

// Blanks and control characters off both ends.
QString trimmed(const QString& s) {
    qsizetype from = 0;
    qsizetype to = s.size();
    // Strips everything at or below the space code, so tabs, carriage returns and newlines go too.
    while (from < to && s[from] <= QLatin1Char(' '))
        ++from;
    while (to > from && s[to - 1] <= QLatin1Char(' '))
        --to;
    return s.mid(from, to - from);
}

// The value of a field made only of digits, or -1.
int digitsValue(QStringView field) {
    if (field.isEmpty())
        return -1;
    int value = 0;
    for (QChar c : field) {
        if (!isDigit(c))
            return -1;
        value = value * 10 + (c.unicode() - '0');
    }
    return value;
}

// One "0" in front of a field shorter than two characters (an empty one becomes "0").
QString twoDigits(const QString& s) {
    return s.size() < 2 ? QLatin1Char('0') + s : s;
}

// Year, month and day are read in this order whatever the locale says, so a workstation set to
// day-month-year checks the same texts as every other.
bool isDateText(const QString& input) {
    const QString t = trimmed(input);
    if (t.isEmpty())
        return true;
    if (t.size() != 8)
        return false;
    // Fields come from the untrimmed input: " 20240229" trims to eight characters, but its first
    // eight start with a blank and fail.
    const QStringView s(input);
    const int year = digitsValue(s.mid(0, 4));
    const int month = digitsValue(s.mid(4, 2));
    const int day = digitsValue(s.mid(6, 2));
    // Year 0 and the -1 of a non-digit field are refused here; QDate decides months, days and leap
    // years, so 20230229 fails.
    return year >= 1 && QDate::isValid(year, month, day);
}

QString dateTextToDigits(const QString& input) {
    // Anything after the tenth character, such as a time, is dropped.
    const QString s = input.left(10);
    if (trimmed(s).isEmpty())
        return {};
    qsizetype i = 0;
    while (i < s.size() && isDigit(s[i]))
        ++i;
    if (i == s.size())
        return trimmed(s);
    const QString year = s.left(i);
    // Steps over the single separator character, whatever it is.
    const qsizetype monthStart = ++i;
    while (i < s.size() && isDigit(s[i]))
        ++i;
    const QString month = trimmed(s.mid(monthStart, i - monthStart));
    // i + 1 skips the second separator. When the month ran to the end, mid gives an empty day,
    // which twoDigits turns into "0".
    const QString day = trimmed(s.mid(i + 1));
    return year + twoDigits(month) + twoDigits(day);
}

QString identity15To18(const QString& input) {
    for (qsizetype i = 0; i < 15; ++i) {
        if (i >= input.size() || !isDigit(input[i]))
            throw std::invalid_argument(QString("'%1' 不是有效的整数值")
                                            .arg(i < input.size() ? input.mid(i, 1) : QString())
                                            .toStdString());
    }
    const QString body = input.left(6) + "19" + input.mid(6, 9);
    int sum = 0;
    for (qsizetype i = 0; i < body.size(); ++i)
        sum += (body[i].unicode() - '0') * ((1 << (17 - i)) % 11);
    const int r = sum % 11;
    const QString check = r == 0   ? QString("1")
                          : r == 1 ? QString("0")
                          : r == 2 ? QString("X")
                                   : QString::number(12 - r);
    return body + check;
}

} // namespace

extern "C" const char* addstring(const char* arg) {
    try {
        const std::string bytes = gbk::fromUtf8(arg ? arg : "");
        // A null argument and an empty one both end here with a null result.
        if (bytes.empty())
            return fail("'' 不是有效的整数值");
        bool overflowed = false;
        const std::string next = gbk::incrementDigits(bytes, overflowed);
        // Overflow still succeeds, with an empty text; only an empty input gives null.
        return give(overflowed ? QString() : QString::fromLatin1(next.data(), qsizetype(next.size())));
    } catch (const std::exception& e) {
        return fail(e.what());
    }
}

extern "C" const char* read_ini(const char* fileName, const char* section, const char* key,
                                const char* folder) {
    try {
        return give(paramio::IniFile(text(folder) + text(fileName)).read(text(section), text(key)));
    } catch (const std::exception&) {
        return give(QString());
    }
}

extern "C" int write_ini(const char* fileName, const char* section, const char* key, const char* value,
                         const char* folder) {
    try {
        paramio::IniFile(text(folder) + text(fileName)).write(text(section), text(key), text(value));
        return 1;
    } catch (const std::exception& e) {
        fail(e.what());
        return 0;
    }
}

extern "C" const char* kfqdatetostr(const char* arg) {
    return give(dateTextToDigits(text(arg)));
}

extern "C" const char* SFZ15TO18(const char* arg) {
    try {
        return give(identity15To18(text(arg)));
    } catch (const std::exception& e) {
        return fail(e.what());
    }
}

extern "C" int kfqdate(const char* arg) {
    return isDateText(text(arg)) ? 1 : 0;
}

extern "C" const char* wmx_error(void) {
    return lastError.c_str();
}
