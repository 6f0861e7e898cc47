// Arbitrary bytes through the hex and AES routines: damaged input is refused with the routines' own
// errors, a decrypted stream holds exactly its stored length, and what is encrypted comes back.
#include "gbk/gbk.h"
#include "sigpak/aes.h"

#include <QBuffer>
#include <QtEndian>
#include <cstdint>
#include <cstdlib>
#include <stdexcept>

using namespace sigpak;

namespace {

// Aborting makes the fuzzer record the input as a failure.
void check(bool ok) {
    if (!ok)
        std::abort();
}

// The text as GBK can hold it, which is what an encryption round trip gives back.
QString asGbkHolds(const QString& text) {
    // Round-trips through GBK; characters GBK cannot hold differ on return, and a failed
    // conversion gives an empty string.
    const auto utf8 = gbk::toUtf8(gbk::fromUtf8(text.toStdString()));
    return utf8 ? QString::fromStdString(*utf8) : QString();
}

// Strips every character at or below space from both ends, matching what Elah/Dlah return.
QString trimmed(QString s) {
    while (!s.isEmpty() && s.front() <= QLatin1Char(' '))
        s.remove(0, 1);
    while (!s.isEmpty() && s.back() <= QLatin1Char(' '))
        s.chop(1);
    return s;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const QByteArray bytes(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    // Size picks the key width and the key length (0..40 bytes of the input), so inputs cover all
    // three widths.
    const TKeyBit keyBit = static_cast<TKeyBit>(size % 3);
    const QString key = QString::fromLatin1(bytes.left(static_cast<qsizetype>(size % 41)));

    check(HexToStr(StrToHex(bytes)) == bytes);
    const QString asHex = QString::fromLatin1(bytes);
    try {
        // Arbitrary text read as hex either throws or yields half its length rounded up, e.g. 5
        // characters → 3 bytes.
        check(HexToStr(asHex).size() == (asHex.size() + 1) / 2);
    } catch (const std::invalid_argument&) {
    }

    {
        QByteArray encrypted = bytes;
        QBuffer source(&encrypted);
        source.open(QIODevice::ReadOnly);
        QBuffer dest;
        dest.open(QIODevice::ReadWrite);
        try {
            DecryptStream(&source, key, &dest, keyBit);
            // A stream that decrypts must carry at least an 8-byte little-endian header, and the
            // output size equals that header.
            check(size >= 8 && dest.size() == qFromLittleEndian<qint64>(bytes.constData()));
        } catch (const AesError&) {
        }
    }
    // Hex of random bytes may be refused only with these two exception types.
    for (auto decrypt : {&DecryptString, &Dlah}) {
        try {
            decrypt(StrToHex(bytes), key, keyBit);
        } catch (const AesError&) {
        } catch (const std::invalid_argument&) {
        }
    }

    const QString text = QString::fromUtf8(bytes);
    const QString held = asGbkHolds(text);
    check(DecryptString(EncryptString(text, key, keyBit), key, keyBit) == held);
    check(Dlah(Elah(text, key, keyBit), key, keyBit) == trimmed(held));

    QByteArray plain = bytes;
    QBuffer source(&plain);
    source.open(QIODevice::ReadOnly);
    QBuffer encrypted;
    encrypted.open(QIODevice::ReadWrite);
    EncryptStream(&source, key, &encrypted, keyBit);
    // An 8-byte length header plus data padded to whole 16-byte blocks, e.g. 17 bytes → 8 + 32 =
    // 40.
    check(encrypted.size() == 8 + (plain.size() + 15) / 16 * 16);
    QBuffer decrypted;
    decrypted.open(QIODevice::ReadWrite);
    DecryptStream(&encrypted, key, &decrypted, keyBit);
    check(decrypted.data() == bytes);
    return 0;
}
