#pragma once
// General routines of libwmx_2007.so, exported by name with C linkage: INI access, date texts,
// 15-to-18-digit resident identity numbers and the digit-text increment.
//
// Texts are zero-terminated UTF-8; a null argument counts as an empty text. A text result lives in a
// buffer of the calling thread and stays valid until that thread's next call into this library. A
// routine that fails returns null (or 0) and leaves the reason in wmx_error().
#ifdef __cplusplus
extern "C" {
#endif

// The digit text plus one at the same width in GBK bytes: every byte that is not "1".."9" counts as "0"
// (a Chinese character as "00"). An empty result when the increment runs past the first digit; null
// for an empty text.
const char* addstring(const char* text);

// The key's value in the INI file folder + fileName (joined as given; the folder ends with "/"), or an
// empty text when the file, section or key is missing or the file cannot be read. Section and key names
// compare without regard to letter case.
const char* read_ini(const char* fileName, const char* section, const char* key, const char* folder);

// Sets the key, creating file, section and key when missing; other entries stay as they are. Returns 1
// when the value is on disk, else 0 with "Unable to write to <path>: <reason>" in wmx_error().
int write_ini(const char* fileName, const char* section, const char* key, const char* value,
              const char* folder);

// A date with one-character separators ("2024-3-5", "2024/12/25 10:20") as yyyymmdd. Only the first 10
// characters count: the year is the digits before the first other character, the month the digits
// after it, the day the rest; month and day get a leading "0" when shorter than two characters. A blank
// text gives an empty text; a text without separator comes back trimmed.
const char* kfqdatetostr(const char* text);

// The 18-character form (GB 11643-1999) of a 15-digit identity number: "19" inserted after the sixth
// digit and the ISO 7064 MOD 11-2 check character appended. Null when one of the first 15 characters is
// not a digit or the text is shorter.
const char* SFZ15TO18(const char* text);

// 1 when the text is blank, or when it trims to 8 characters whose first eight, read as year (4), month
// (2) and day (2), make a valid date; else 0. The order is always year, month, day, whatever the
// machine's locale.
int kfqdate(const char* text);

// Why the calling thread's last failed call failed.
const char* wmx_error(void);

#ifdef __cplusplus
}
#endif
