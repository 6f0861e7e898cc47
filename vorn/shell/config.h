#pragma once
// vorn.ini: the connection section, the workstation options and the settings the program reads.
#include <QString>
#include <optional>

namespace vorn {

// Reads one key through the INI engine; `def` when the file, section or key is missing.
QString iniRead(const QString& path, const QString& section, const QString& key, const QString& def);
bool iniWrite(const QString& path, const QString& section, const QString& key, const QString& value);

// Section "option" of vorn.ini in `programFolder`, through the same route as paramio's read_ini:
// std::nullopt when the key is missing.
std::optional<QString> readOption(const QString& programFolder, const QString& key);
// Writes a key of section "option"; false when the file could not be written.
bool writeOption(const QString& programFolder, const QString& key, const QString& value);
enum class OptionSwap { Swapped, HeldOther, Busy, Failed };
// Writes `value` to a key of section "option" only while it holds `expected` (a missing key holds the
// empty text); nothing else writes the file in between. Busy: another program kept the file's lock
// for as long as a write waits (paramio::lockWait()).
OptionSwap swapOption(const QString& programFolder, const QString& key, const QString& expected,
                      const QString& value);

// What the clerk is told when a write gave up because another program holds the settings file of
// `programFolder`.
QString settingsBusyText(const QString& programFolder);

// The password a newly added operator starts with (a build setting).
QString operatorInitialPassword();

} // namespace vorn
