/*
 * Exposes IniFile through two C routines. Each builds the path by joining folder and file name as
 * given and converts texts from UTF-8. Any exception becomes an empty result or 0, so no C++
 * exception crosses the C boundary.
 */
#include "paramio/paramio.h"

#include "paramio/inifile.h"

#include <string>

namespace {

// Null pointers become empty text, so any argument of the C routines may be null.
QString text(const char* s) {
    return s ? QString::fromUtf8(s) : QString();
}

paramio::IniFile fileOf(const char* folder, const char* fileName) {
    return paramio::IniFile(text(folder) + text(fileName));
}

} // namespace

extern "C" const char* read_ini(const char* fileName, const char* section, const char* key,
                                const char* folder) {
    thread_local std::string result;
    try {
        result = fileOf(folder, fileName).read(text(section), text(key)).toStdString();
    } catch (...) {
        result.clear();
    }
    return result.c_str();
}

extern "C" int write_ini(const char* fileName, const char* section, const char* key, const char* value,
                         const char* folder) {
    try {
        fileOf(folder, fileName).write(text(section), text(key), text(value));
        return 1;
    } catch (...) {
        return 0;
    }
}
