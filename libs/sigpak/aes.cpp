/*
 * Wraps OpenSSL AES in ECB mode with padding turned off, so the code zero-fills the last block
 * itself and the Ecb helper runs whole blocks in place. Texts and keys travel as GBK bytes. The
 * length-prefixed routines write an 8-byte little-endian plain length and then the blocks. On the
 * way back, checkFits refuses any length that does not match the block count before a single byte
 * is decrypted or written. Streams and files move through encryptBody and decryptBody in 64 KiB
 * chunks, while the compact Elah/Dlah form drops the length and relies on trimming to remove the
 * zero fill. Every failure is reported by throwing.
 */
#include "sigpak/aes.h"

#include "gbk/gbk.h"
#include "sigpak/aes_key.h"

#include <QBuffer>
#include <QFile>
#include <QSaveFile>
#include <QtEndian>
#include <algorithm>
#include <cstring>
#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <string>

namespace sigpak {
namespace {

// AES block size in bytes; every ciphertext body must be a multiple of it.
constexpr qint64 kBlock = 16;
// Size of the plain-length prefix written before the blocks.
constexpr qint64 kLengthSize = 8;
// Because this is a multiple of kBlock, only the last chunk of a stream can end in a partial
// block, so zero fill happens at most once per call.
constexpr qint64 kChunk = 64 * 1024; // a whole number of blocks

// Key length in bytes for each size; an out-of-range TKeyBit such as static_cast<TKeyBit>(3)
// throws instead of yielding a size.
std::size_t keySize(TKeyBit keyBit) {
    switch (keyBit) {
    case kb128:
        return 16;
    case kb192:
        return 24;
    case kb256:
        return 32;
    }
    throw AesError("Invalid key size");
}

// Matches keySize case for case, so KeyBuffer's size and the cipher's key length agree.
const EVP_CIPHER* cipherOf(TKeyBit keyBit) {
    switch (keyBit) {
    case kb128:
        return EVP_aes_128_ecb();
    case kb192:
        return EVP_aes_192_ecb();
    case kb256:
        return EVP_aes_256_ecb();
    }
    throw AesError("Invalid key size");
}

// Rounds up to whole blocks: 0 stays 0, 3 becomes 16, 16 stays 16, 17 becomes 32.
qint64 paddedSize(qint64 size) {
    return (size + kBlock - 1) / kBlock * kBlock;
}

// One AES key schedule in ECB mode without OpenSSL's padding; the zero fill is ours.
class Ecb {
public:
    // cipherOf runs first, so an invalid key size throws before the key text is converted; the
    // KeyBuffer is wiped when the constructor returns, after the init call has used it.
    Ecb(const QString& key, TKeyBit keyBit, bool encrypt) {
        const EVP_CIPHER* cipher = cipherOf(keyBit);
        const KeyBuffer buffer(key, keyBit);
        ctx_ = EVP_CIPHER_CTX_new();
        if (!ctx_ || EVP_CipherInit_ex(ctx_, cipher, nullptr, buffer.data(), nullptr, encrypt ? 1 : 0) != 1 ||
            EVP_CIPHER_CTX_set_padding(ctx_, 0) != 1) {
            // Freed here because a throwing constructor never runs the destructor.
            EVP_CIPHER_CTX_free(ctx_);
            throw AesError("AES is not available from OpenSSL");
        }
    }
    ~Ecb() { EVP_CIPHER_CTX_free(ctx_); }
    // Copying is deleted so exactly one object frees the context.
    Ecb(const Ecb&) = delete;
    Ecb& operator=(const Ecb&) = delete;

    // Whole blocks, in place.
    void run(char* data, qint64 size) {
        // A size that is not whole blocks is refused before any byte changes; the message is the
        // same whether encrypting or decrypting.
        if (size % kBlock != 0)
            throw AesError("Invalid buffer size for decryption");
        for (qint64 done = 0; done < size; done += kChunk) {
            // Chunking keeps each count within int for EVP_CipherUpdate; with padding off, each
            // call turns n input bytes into exactly n output bytes, which the written check
            // enforces.
            const int n = static_cast<int>(std::min(kChunk, size - done));
            auto* p = reinterpret_cast<unsigned char*>(data + done);
            int written = 0;
            if (EVP_CipherUpdate(ctx_, p, &written, p, n) != 1 || written != n)
                throw AesError("AES block operation failed");
        }
    }

private:
    EVP_CIPHER_CTX* ctx_ = nullptr;
};

// Text to its GBK bytes; the explicit size keeps any embedded zero bytes.
QByteArray gbkBytes(const QString& text) {
    const std::string bytes = gbk::fromUtf8(text.toStdString());
    return QByteArray(bytes.data(), static_cast<qsizetype>(bytes.size()));
}

// Inverse of gbkBytes; a byte sequence that is not GBK, as after decryption with a wrong key,
// becomes an AesError rather than garbled text.
QString gbkText(QByteArrayView bytes) {
    const auto utf8 = gbk::toUtf8(std::string_view(bytes.data(), static_cast<std::size_t>(bytes.size())));
    if (!utf8)
        throw AesError("The decrypted data is not text; is the key right?");
    return QString::fromStdString(*utf8);
}

// Blanks and control characters off both ends. On GBK bytes this equals trimming the characters, as
// no byte of a double-byte character is below 0x40.
QByteArrayView trimmed(QByteArrayView bytes) {
    // The comparison is unsigned, so GBK bytes of 0x80 and up are never blank while the zero fill
    // (0x00) is.
    const auto blank = [](char c) { return static_cast<unsigned char>(c) <= ' '; };
    while (!bytes.isEmpty() && blank(bytes.front()))
        bytes = bytes.sliced(1);
    while (!bytes.isEmpty() && blank(bytes.back()))
        bytes.chop(1);
    return bytes;
}

// Zero-filled copy of the plain bytes up to whole blocks, encrypted in place; empty input gives an
// empty result.
QByteArray encryptBlocks(QByteArrayView plain, Ecb& cipher) {
    QByteArray data(paddedSize(plain.size()), '\0');
    std::copy(plain.begin(), plain.end(), data.begin());
    cipher.run(data.data(), data.size());
    return data;
}

// The stored length must be what the blocks hold: no more than they hold, and less than one block short.
void checkFits(qint64 stored, qint64 body) {
    // A 15-byte body fails here. Against a 16-byte body, stored -1, 17 or 0 fail below, while 3 or
    // 16 pass. Stored 0 against an empty body passes.
    if (body % kBlock != 0)
        throw AesError("Invalid buffer size for decryption");
    if (stored < 0 || stored > body || body - stored >= kBlock)
        throw AesError("The stored length does not fit the encrypted data");
}

// Loops because QIODevice::read may return fewer bytes than asked; end of data (0) or an error
// (-1) throws, so a short source never leaves the buffer partly unfilled.
void readExact(QIODevice& in, char* to, qint64 size) {
    while (size > 0) {
        const qint64 n = in.read(to, size);
        if (n <= 0)
            throw AesError("Stream read error");
        to += n;
        size -= n;
    }
}

// A short or failed write throws.
void writeAll(QIODevice& out, const char* from, qint64 size) {
    if (out.write(from, size) != size)
        throw AesError("Stream write error");
}

// Eight little-endian bytes; e.g. 3 becomes 03 00 00 00 00 00 00 00.
void writeLength(QIODevice& out, qint64 length) {
    char bytes[kLengthSize];
    qToLittleEndian<qint64>(length, bytes);
    writeAll(out, bytes, kLengthSize);
}

// Reads the prefix at the source's current position; fewer than eight bytes throws Stream read
// error.
qint64 readLength(QIODevice& in) {
    char bytes[kLengthSize];
    readExact(in, bytes, kLengthSize);
    return qFromLittleEndian<qint64>(bytes);
}

// `count` bytes from the source's position, the last block zero-filled.
void encryptBody(QIODevice& in, qint64 count, QIODevice& out, Ecb& cipher) {
    // One buffer of a full chunk is reused, so padding a partial last chunk never writes past its
    // end.
    QByteArray chunk(kChunk, Qt::Uninitialized);
    while (count > 0) {
        const qint64 n = std::min(count, kChunk);
        readExact(in, chunk.data(), n);
        // Only the last chunk can be partial; e.g. 5 leftover bytes become 16, with the 11 fill
        // bytes zeroed.
        const qint64 padded = paddedSize(n);
        std::fill(chunk.data() + n, chunk.data() + padded, '\0');
        cipher.run(chunk.data(), padded);
        writeAll(out, chunk.data(), padded);
        count -= n;
    }
}

// `count` bytes of whole blocks; only the first `keep` plain bytes are written.
void decryptBody(QIODevice& in, qint64 count, qint64 keep, QIODevice& out, Ecb& cipher) {
    QByteArray chunk(kChunk, Qt::Uninitialized);
    while (count > 0) {
        const qint64 n = std::min(count, kChunk);
        readExact(in, chunk.data(), n);
        cipher.run(chunk.data(), n);
        // keep runs down across chunks, so blocks past the plain length are decrypted but not
        // written; e.g. a 16-byte body with keep 3 writes 3 bytes.
        const qint64 kept = std::min(n, keep);
        writeAll(out, chunk.data(), kept);
        keep -= kept;
        count -= n;
    }
}

// Cuts what the destination held beyond the plain data.
void endAt(QIODevice& device, qint64 size) {
    // Only QBuffer and file devices are shortened; other random-access devices keep any old bytes
    // past the plain data. The size check keeps a shorter buffer or file from being grown.
    if (auto* buffer = qobject_cast<QBuffer*>(&device)) {
        if (buffer->size() > size)
            buffer->buffer().truncate(size);
    } else if (auto* file = qobject_cast<QFileDevice*>(&device)) {
        if (file->size() > size && !file->resize(size))
            throw AesError("Stream write error");
    }
}

// Read-only open; the message carries the path and Qt's error text.
void openSource(QFile& file) {
    if (!file.open(QIODevice::ReadOnly))
        throw AesError(
            QString("Cannot open file \"%1\". %2").arg(file.fileName(), file.errorString()).toStdString());
}

// QSaveFile writes to a temporary file, so the destination path is untouched until commit.
void openDest(QSaveFile& file) {
    if (!file.open(QIODevice::WriteOnly))
        throw AesError(
            QString("Cannot create file \"%1\". %2").arg(file.fileName(), file.errorString()).toStdString());
}

// Commit replaces the destination with the written data; a QSaveFile destroyed without commit, as
// during an exception, discards what was written.
void commit(QSaveFile& file) {
    if (!file.commit())
        throw AesError(
            QString("Cannot create file \"%1\". %2").arg(file.fileName(), file.errorString()).toStdString());
}

} // namespace

// size_ comes from keySize, so an invalid TKeyBit throws before conversion. bytes_ starts zeroed,
// so a short key leaves zeros after it and a long one is cut at size_; e.g. vorn-key under kb128
// gives 8 key bytes and 8 zeros.
KeyBuffer::KeyBuffer(const QString& key, TKeyBit keyBit) : size_(keySize(keyBit)) {
    std::string utf8 = key.toStdString();
    std::string bytes = gbk::fromUtf8(utf8);
    std::memcpy(bytes_.data(), bytes.data(), std::min(bytes.size(), size_));
    // Both temporary copies of the key are wiped before they are freed.
    OPENSSL_cleanse(utf8.data(), utf8.size());
    OPENSSL_cleanse(bytes.data(), bytes.size());
}

KeyBuffer::~KeyBuffer() {
    // Wipes all 32 bytes, not just the first size_.
    OPENSSL_cleanse(bytes_.data(), bytes_.size());
}

QString StrToHex(QByteArrayView bytes) {
    // toHex gives lower case, so the result is upper-cased; e.g. bytes 00 7F give 007F.
    return QString::fromLatin1(bytes.toByteArray().toHex().toUpper());
}

QByteArray HexToStr(const QString& hex) {
    // Only ASCII hex digits map to values; anything else, full-width digits included, gives -1.
    const auto digit = [](char16_t c) {
        return c >= '0' && c <= '9'   ? c - '0'
               : c >= 'a' && c <= 'f' ? c - 'a' + 10
               : c >= 'A' && c <= 'F' ? c - 'A' + 10
                                      : -1;
    };
    QByteArray bytes;
    bytes.reserve((hex.size() + 1) / 2);
    // Steps in pairs; mid returns one character for an odd-length tail, so 414 yields 0x41 then
    // 0x04.
    for (qsizetype i = 0; i < hex.size(); i += 2) {
        const QStringView pair = QStringView(hex).mid(i, 2);
        int value = 0;
        for (QChar c : pair) {
            const int d = digit(c.unicode());
            if (d < 0)
                throw std::invalid_argument(QString("'%1' 不是有效的整数值").arg(pair).toStdString());
            value = value * 16 + d;
        }
        // At most two digits, so value always fits one byte.
        bytes.append(static_cast<char>(value));
    }
    return bytes;
}

QString EncryptString(const QString& text, const QString& key, TKeyBit keyBit) {
    // The cipher is set up before conversion, so a bad key size throws before any other work.
    Ecb cipher(key, keyBit, true);
    const QByteArray plain = gbkBytes(text);
    // The prefix holds the GBK byte count, not the QString length: 进货单价12.50 has 9 characters but
    // 13 GBK bytes.
    QByteArray data(kLengthSize, '\0');
    qToLittleEndian<qint64>(plain.size(), data.data());
    data += encryptBlocks(plain, cipher);
    return StrToHex(data);
}

QString DecryptString(const QString& hex, const QString& key, TKeyBit keyBit) {
    // Checks run in order: hex digits, at least eight bytes, then the length against the body;
    // only then is a cipher built and the body decrypted.
    const QByteArray data = HexToStr(hex);
    if (data.size() < kLengthSize)
        throw AesError("Stream read error");
    const qint64 stored = qFromLittleEndian<qint64>(data.constData());
    QByteArray body = data.sliced(kLengthSize);
    checkFits(stored, body.size());
    Ecb cipher(key, keyBit, false);
    cipher.run(body.data(), body.size());
    // Drops the zero fill; checkFits has already placed stored within the last block.
    body.truncate(stored);
    return gbkText(body);
}

bool EncryptStream(QIODevice* source, const QString& key, QIODevice* dest, TKeyBit keyBit) {
    // A null dest is checked outside the try, so its own message reaches the caller.
    if (!dest)
        throw AesError("Dest stream not created.");
    try {
        // The source is always read from position 0 and in full, whatever its current position.
        if (!source || !source->seek(0))
            throw AesError("Stream read error");
        Ecb cipher(key, keyBit, true);
        // The length is the source's total size, written first so it can be read back before the
        // body.
        const qint64 size = source->size();
        writeLength(*dest, size);
        encryptBody(*source, size, *dest, cipher);
    } catch (const std::exception&) {
        throw AesError("Encrypt stream error.");
    }
    return true;
}

bool DecryptStream(QIODevice* source, const QString& key, QIODevice* dest, TKeyBit keyBit) {
    if (!dest)
        throw AesError("Dest stream not created.");
    try {
        if (!source || !source->seek(0))
            throw AesError("Stream read error");
        // Remembered so the destination can be ended after the plain data and rewound to where
        // writing began.
        const qint64 start = dest->pos();
        const qint64 stored = readLength(*source);
        // The body size comes from the source's size rather than from reading to the end;
        // checkFits then rejects a mismatch before anything is written to dest.
        const qint64 body = source->size() - kLengthSize;
        checkFits(stored, body);
        Ecb cipher(key, keyBit, false);
        decryptBody(*source, body, stored, *dest, cipher);
        // Sequential devices cannot seek, so ending and rewinding apply only to random-access
        // destinations; e.g. writing abc at position 7 of a longer buffer cuts it at 10 and leaves
        // the position at 7.
        if (!dest->isSequential()) {
            endAt(*dest, start + stored);
            if (!dest->seek(start))
                throw AesError("Stream write error");
        }
    } catch (const std::exception&) {
        throw AesError("Decrypt stream error.");
    }
    return true;
}

void EncryptFile(const QString& source, const QString& dest, const QString& key, TKeyBit keyBit) {
    // Cipher first, then source, then destination: a bad key size or a missing source fails before
    // any destination file is opened.
    Ecb cipher(key, keyBit, true);
    QFile in(source);
    openSource(in);
    QSaveFile out(dest);
    openDest(out);
    const qint64 size = in.size();
    // The length written is the file size at open time, and encryptBody reads exactly that many
    // bytes.
    writeLength(out, size);
    encryptBody(in, size, out, cipher);
    commit(out);
}

void DecryptFile(const QString& source, const QString& dest, const QString& key, TKeyBit keyBit) {
    // All checks on the source finish before the destination is opened, so a damaged source never
    // touches dest.
    Ecb cipher(key, keyBit, false);
    QFile in(source);
    openSource(in);
    const qint64 stored = readLength(in);
    // readLength has already required eight bytes, so this is never negative.
    const qint64 body = in.size() - kLengthSize;
    checkFits(stored, body);
    QSaveFile out(dest);
    openDest(out);
    decryptBody(in, body, stored, out, cipher);
    commit(out);
}

QString Elah(const QString& text, const QString& key, TKeyBit keyBit) {
    // The text is trimmed before encryption; an all-blank text gives no blocks and so an empty
    // result.
    Ecb cipher(key, keyBit, true);
    const QByteArray plain = gbkBytes(text);
    // The result is hex of ASCII Base64 characters, so one 16-byte block becomes 24 Base64
    // characters and 48 hex digits.
    return StrToHex(encryptBlocks(trimmed(plain), cipher).toBase64());
}

QString Dlah(const QString& text, const QString& key, TKeyBit keyBit) {
    QByteArray base64 = HexToStr(text);
    // Line breaks and blanks are removed before decoding, so Base64 split into lines is accepted;
    // strict decoding then rejects any other non-Base64 character.
    base64.removeIf([](char c) { return c == '\r' || c == '\n' || c == ' ' || c == '\t'; });
    auto decoded = QByteArray::fromBase64Encoding(base64, QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded)
        throw AesError("The text is not in the compact encrypted form");
    QByteArray& data = decoded.decoded;
    Ecb cipher(key, keyBit, false);
    // The decoded length must be whole blocks; e.g. AAAA decodes to 3 bytes and fails here.
    cipher.run(data.data(), data.size());
    // Trimming removes the zero fill together with any blanks at either end of the decrypted
    // bytes.
    return gbkText(trimmed(data));
}

} // namespace sigpak
