#pragma once
// AES in ECB mode over texts, streams and files, with the key given as text.
//
// Texts and keys travel as their GBK bytes. The key fills a buffer of 16, 24 or 32 zero bytes from the
// start (a longer key is cut). The last block of the data is filled with zero bytes before encryption.
//
// Encrypted layout of EncryptString (before hex), EncryptStream and EncryptFile: the plain length as a
// signed 64-bit little-endian number, then the blocks. A stored length that does not match the number of
// blocks (more than the data, or a whole block or more less) is refused, so a damaged or foreign input
// never yields padded or cut output.
#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <stdexcept>

class QIODevice;

namespace sigpak {

enum TKeyBit { kb128 = 0, kb192 = 1, kb256 = 2 };

// Cipher, stream and file errors; the text is the one shown to the user.
class AesError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Two upper-case hexadecimal digits per byte.
QString StrToHex(QByteArrayView bytes);

// Two digits per byte, either case; a last single digit of an odd-length text is one byte by itself.
// Throws std::invalid_argument on a character that is not a hexadecimal digit.
QByteArray HexToStr(const QString& hex);

// Hex text of the encrypted layout of the text's GBK bytes.
QString EncryptString(const QString& text, const QString& key, TKeyBit keyBit = kb128);

// The text back from EncryptString's hex form. Throws AesError on a damaged layout or when the
// decrypted bytes are not GBK text (a wrong key), std::invalid_argument on a bad hex digit.
QString DecryptString(const QString& hex, const QString& key, TKeyBit keyBit = kb128);

// Encrypts the whole source (from position 0) into `dest` at its current position. Returns true;
// throws AesError "Dest stream not created." for a null `dest`, "Encrypt stream error." on any failure.
bool EncryptStream(QIODevice* source, const QString& key, QIODevice* dest, TKeyBit keyBit = kb128);

// Decrypts the whole source (from position 0) into `dest` from its current position, ends `dest`
// after the plain data (when it is a buffer or a file) and puts the position back where the plain data
// starts. Nothing is written when the source is damaged. Returns true; throws AesError
// "Dest stream not created." or "Decrypt stream error.".
bool DecryptStream(QIODevice* source, const QString& key, QIODevice* dest, TKeyBit keyBit = kb128);

// File to file; the destination is replaced only when the whole output is written (a failure leaves
// it as it was). Throws AesError.
void EncryptFile(const QString& source, const QString& dest, const QString& key, TKeyBit keyBit = kb128);
void DecryptFile(const QString& source, const QString& dest, const QString& key, TKeyBit keyBit = kb128);

// Compact form without length: hex of the Base64 text of the encrypted bytes of the trimmed text
// (blanks and control characters removed at both ends).
QString Elah(const QString& text, const QString& key, TKeyBit keyBit = kb128);

// The trimmed text back from Elah's form (the zero fill goes with the trimming). Line breaks in the
// Base64 text are accepted. Throws AesError or std::invalid_argument on a damaged text.
QString Dlah(const QString& text, const QString& key, TKeyBit keyBit = kb128);

} // namespace sigpak
