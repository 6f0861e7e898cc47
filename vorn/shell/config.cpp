/*
 * Reads and writes vorn.ini through paramio::IniFile. Write faults come back as false, or as an
 * OptionSwap value, instead of exceptions. `programFolder` is joined directly to "vorn.ini", so it
 * must end with a separator.
 */
#include "config.h"

#include "paramio/inifile.h"

#include <QDir>

namespace vorn {

QString iniRead(const QString& path, const QString& section, const QString& key, const QString& def) {
    return paramio::IniFile(path).read(section, key, def);
}

bool iniWrite(const QString& path, const QString& section, const QString& key, const QString& value) {
    try {
        paramio::IniFile(path).write(section, key, value);
        return true;
    } catch (const paramio::WriteError&) {
        return false;
    }
}

// Checking contains() first tells a missing key (nullopt) apart from a key that holds empty text.
std::optional<QString> readOption(const QString& programFolder, const QString& key) {
    const paramio::IniFile ini(programFolder + "vorn.ini");
    if (!ini.contains("option", key))
        return std::nullopt;
    return ini.read("option", key);
}

bool writeOption(const QString& programFolder, const QString& key, const QString& value) {
    return iniWrite(programFolder + "vorn.ini", "option", key, value);
}

// replace() returning true gives Swapped. False means the key held something other than
// `expected`, which gives HeldOther.
OptionSwap swapOption(const QString& programFolder, const QString& key, const QString& expected,
                      const QString& value) {
    try {
        return paramio::IniFile(programFolder + "vorn.ini").replace("option", key, expected, value)
                   ? OptionSwap::Swapped
                   : OptionSwap::HeldOther;
    } catch (const paramio::LockBusy&) {
        return OptionSwap::Busy;
    } catch (const paramio::WriteError&) {
        return OptionSwap::Failed;
    }
}

QString settingsBusyText(const QString& programFolder) {
    // The path is shown with the platform's native separators.
    return QString::fromUtf8("设置文件%1正被另一个程序占用,请稍后再试.")
        .arg(QDir::toNativeSeparators(programFolder + "vorn.ini"));
}

QString operatorInitialPassword() {
    // VORN_OPERATOR_INITIAL_PASSWORD is a macro supplied by the build.
    return QStringLiteral(VORN_OPERATOR_INITIAL_PASSWORD);
}

} // namespace vorn
