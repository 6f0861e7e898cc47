#pragma once
// A look into the .xlsx files the exports write, for the tests that check them.
#include <QByteArray>
#include <QString>
#include <map>

namespace vorntest {

// An entry of a zip file; empty when the file or the entry is missing.
QByteArray zipEntry(const QString& path, const char* name);

// The first sheet's cells by reference ("A4"): "s:text" for a string, "b:0"/"b:1" for a boolean,
// "n:value" for a number (dates are numbers too).
std::map<QString, QString> sheetCells(const QString& path);

// Rows of the first sheet; -1 when the file is no valid .xlsx.
int sheetRowCount(const QString& path);

} // namespace vorntest
