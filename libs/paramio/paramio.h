#pragma once
// The two INI routines the main program imports by name. Texts are zero-terminated UTF-8; the file is
// folder + file name, joined as given (the folder ends with "/"). Both work through paramio::IniFile.
#ifdef __cplusplus
extern "C" {
#endif

// The key's value, or an empty text when the file, section or key is missing; never null. The text
// stays valid until the calling thread's next call of read_ini.
const char* read_ini(const char* fileName, const char* section, const char* key, const char* folder);

// Sets the key, creating file, section and key when missing. Returns 1 when the value is on disk and
// 0 when it could not be written (the file is then unchanged).
int write_ini(const char* fileName, const char* section, const char* key, const char* value,
              const char* folder);

#ifdef __cplusplus
}
#endif
