/*
 * Tests the AES routines and KeyBuffer with GoogleTest: hex conversion, key filling and wiping,
 * known ciphertexts for the text, stream and file forms, the compact Elah/Dlah form, and how empty
 * or damaged inputs are handled. Each row of the known-answer table drives a text, a QBuffer and a
 * temporary-file round trip against the same expected bytes. Error tests compare exact what()
 * messages through errorOf. Files live in a QTemporaryDir per test, removed when it goes out of
 * scope.
 */
#include "gbk/gbk.h"
#include "sigpak/aes.h"
#include "sigpak/aes_key.h"

#include <QBuffer>
#include <QFile>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <new>

using namespace sigpak;

// Failures show texts, not their UTF-16 code units.
QT_BEGIN_NAMESPACE
void PrintTo(const QString& s, std::ostream* os) {
    *os << '"' << s.toStdString() << '"';
}
QT_END_NAMESPACE

namespace {

// GBK bytes of a UTF-8 literal, the same conversion the library applies to texts, for comparing
// raw output bytes.
QByteArray gbkOf(const char* utf8) {
    const std::string bytes = gbk::fromUtf8(utf8);
    return QByteArray(bytes.data(), static_cast<qsizetype>(bytes.size()));
}

// Uses EXPECT rather than ASSERT, so a missing file gives an empty result and the test goes on to
// report the mismatch.
QByteArray readAll(const QString& path) {
    QFile f(path);
    EXPECT_TRUE(f.open(QIODevice::ReadOnly)) << path.toStdString();
    return f.readAll();
}

// ASSERT in a void helper ends only the helper, not the calling test.
void writeFile(const QString& path, const QByteArray& data) {
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly)) << path.toStdString();
    ASSERT_EQ(f.write(data), data.size());
}

// Turns a call into its exception text, or no error when nothing is thrown, so tests can compare
// exact messages; exceptions not derived from std::exception pass through.
template <typename F> std::string errorOf(F&& f) {
    try {
        f();
    } catch (const std::exception& e) {
        return e.what();
    }
    return "no error";
}

} // namespace

TEST(AesHex, BytesAndHexTextConvertBothWays) {
    struct Case {
        QByteArray bytes;
        const char* hex;
    };
    // Each case is checked three ways: bytes to hex, upper-case hex back, and lower-case hex back;
    // the empty case maps to empty both ways.
    const Case cases[] = {
        {QByteArray(), ""},
        {QByteArray("\x00\x7f\x80\xff", 4), "007F80FF"},
        {QByteArray("abc"), "616263"},
        {gbkOf("单价"), "B5A5BCDB"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(StrToHex(c.bytes), c.hex);
        EXPECT_EQ(HexToStr(c.hex), c.bytes) << c.hex;
        EXPECT_EQ(HexToStr(QString(c.hex).toLower()), c.bytes) << c.hex;
    }
}

TEST(AesHex, HexTextIsReadInPairsAndRefusesOtherCharacters) {
    EXPECT_EQ(HexToStr("4a4B"), QByteArray("\x4a\x4b"));
    // Odd length: the trailing 4 is read alone as 0x04.
    EXPECT_EQ(HexToStr("414"), QByteArray("\x41\x04", 2)) << "a last single digit is a byte of its own";
    // Each text has a pair containing a non-digit; blanks, signs and a 0x prefix are not skipped.
    for (const char* bad : {"4G", "zz", " 1", "-1", "0x", "12 3"})
        EXPECT_THROW(HexToStr(bad), std::invalid_argument) << bad;
    // Characters outside ASCII are refused even when they are digits.
    EXPECT_THROW(HexToStr(QString::fromUtf8("４１")), std::invalid_argument) << "full-width digits";
}

TEST(AesKey, KeyTextFillsTheBufferFromTheStartAndIsCutAtItsSize) {
    struct Case {
        const char* key;
        TKeyBit keyBit;
        QByteArray expected;
    };
    // Covers an empty key (all zeros), a short key zero-filled, a multi-byte key counted by its
    // GBK bytes, and keys cut at 32 and at 16 bytes.
    const Case cases[] = {
        {"", kb128, QByteArray(16, '\0')},
        {"vorn-key", kb128, QByteArray("vorn-key") + QByteArray(8, '\0')},
        {"仓库密钥", kb192, gbkOf("仓库密钥") + QByteArray(16, '\0')},
        {"0123456789abcdef0123456789abcdefXYZ", kb256, "0123456789abcdef0123456789abcdef"},
        {"0123456789abcdefXYZ", kb128, "0123456789abcdef"},
    };
    for (const Case& c : cases) {
        const KeyBuffer key(QString::fromUtf8(c.key), c.keyBit);
        EXPECT_EQ(QByteArray(reinterpret_cast<const char*>(key.data()), static_cast<qsizetype>(key.size())),
                  c.expected)
            << c.key;
    }
    // An out-of-range key size throws from the constructor.
    EXPECT_THROW(KeyBuffer("k", static_cast<TKeyBit>(3)), AesError);
}

TEST(AesKey, BufferIsWipedWhenItGoes) {
    // Placement new in local storage lets the test read the same memory after the destructor runs.
    // The key has '0' at bytes 0 and 16, and size_ holds 32, which is not the byte '0'.
    alignas(KeyBuffer) unsigned char storage[sizeof(KeyBuffer)];
    auto* key = new (storage) KeyBuffer("0123456789abcdef0123456789abcdef", kb256);
    ASSERT_EQ(key->data()[0], '0');
    key->~KeyBuffer();
    EXPECT_EQ(std::count(std::begin(storage), std::end(storage), '0'), 0)
        << "no byte of the key may stay in the buffer's memory";
}

// Expected ciphertexts were computed with OpenSSL's command-line tool, the plain text converted to GBK
// and zero-filled to whole blocks, the key text's GBK bytes zero-filled (or cut) to the key size:
//   printf '%s' "$plain" | iconv -f UTF-8 -t GBK > p.bin; head -c $pad /dev/zero >> p.bin
//   openssl enc -aes-<bits>-ecb -K <key hex> -nopad -in p.bin | xxd -p -u
// and prefixed with the plain length as eight little-endian bytes.
struct KnownAnswer {
    const char* key;
    TKeyBit keyBit;
    const char* plain; // UTF-8, encrypted as GBK
    const char* hex;
};

// The first 16 hex digits of each answer are the length prefix: 3, 3, 16, 17, 13 and 30 GBK bytes,
// with two bytes per Chinese character. The 17-byte answer starts with the 16-byte answer's block,
// as ECB encrypts each block on its own.
const KnownAnswer kKnownAnswers[] = {
    {"vorn-key", kb128, "abc", "0300000000000000FC47477A56F3058053F2B342DF88C19F"},
    {"", kb128, "abc", "0300000000000000D29999EA2B049AE79CB86BA27B1A5F55"},
    {"vorn-key", kb128, "0123456789ABCDEF", "1000000000000000CB7A4EDA420D4D171969DF393A6E5764"},
    {"vorn-key", kb128, "0123456789ABCDEFG",
     "1100000000000000CB7A4EDA420D4D171969DF393A6E576475100B98220A31D6AE61A053BFBC31F2"},
    {"仓库密钥", kb192, "进货单价12.50", "0D0000000000000097A49DDCA3AEAC387B4AEE4DF991C853"},
    {"0123456789abcdef0123456789abcdefXYZ", kb256, "商品编码0001,数量100,单价3.5元",
     "1E000000000000004CF5F968EB861DAE0D589FBE6E9FFDF1A62646000236BCE39E415422D5699E65"},
};

// One table row drives all three forms, so text, stream and file must produce the same layout and
// decrypt back to the same bytes.
TEST(AesKnownAnswers, TextStreamAndFileGiveTheLayoutOpensslComputes) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    for (const KnownAnswer& c : kKnownAnswers) {
        const QString key = QString::fromUtf8(c.key);
        const QString plain = QString::fromUtf8(c.plain);
        const QByteArray expected = HexToStr(c.hex);
        SCOPED_TRACE(c.plain);

        EXPECT_EQ(EncryptString(plain, key, c.keyBit), c.hex);
        EXPECT_EQ(DecryptString(c.hex, key, c.keyBit), plain);
        // Lower-case hex decrypts too.
        EXPECT_EQ(DecryptString(QString(c.hex).toLower(), key, c.keyBit), plain);

        QByteArray plainBytes = gbkOf(c.plain);
        QBuffer source(&plainBytes);
        source.open(QIODevice::ReadOnly);
        QBuffer encrypted;
        encrypted.open(QIODevice::ReadWrite);
        // The destination buffer starts empty, so its data is exactly the layout.
        EXPECT_TRUE(EncryptStream(&source, key, &encrypted, c.keyBit));
        EXPECT_EQ(encrypted.data(), expected);
        QBuffer decrypted;
        decrypted.open(QIODevice::ReadWrite);
        EXPECT_TRUE(DecryptStream(&encrypted, key, &decrypted, c.keyBit));
        EXPECT_EQ(decrypted.data(), plainBytes);

        writeFile(dir.filePath("plain"), plainBytes);
        EncryptFile(dir.filePath("plain"), dir.filePath("enc"), key, c.keyBit);
        EXPECT_EQ(readAll(dir.filePath("enc")), expected);
        DecryptFile(dir.filePath("enc"), dir.filePath("dec"), key, c.keyBit);
        EXPECT_EQ(readAll(dir.filePath("dec")), plainBytes);
    }
}

// Only the first 16 key bytes count under kb128, so differing tails give equal results; the same
// key text under kb192 selects a different cipher and key length.
TEST(AesKnownAnswers, KeysAgreeingOnTheKeySizeGiveTheSameResult) {
    EXPECT_EQ(EncryptString("abc", "0123456789abcdefTAIL-1", kb128),
              EncryptString("abc", "0123456789abcdefTAIL-2", kb128));
    EXPECT_NE(EncryptString("abc", "k", kb128), EncryptString("abc", "k", kb192));
}

TEST(AesCompact, ElahGivesHexOfBase64OfTheTrimmedTextsBlocks) {
    // Computed like the table above, without the length field, then:
    //   ... | openssl enc -aes-<bits>-ecb -K <key hex> -nopad | base64 -w0 | xxd -p -u
    struct Case {
        const char* key;
        TKeyBit keyBit;
        const char* text;
        const char* trimmedText;
        const char* hex;
    };
    // The first case shows blanks and line ends trimmed before encryption; the last shows an
    // all-blank text giving empty output that comes back empty.
    const Case cases[] = {
        {"vorn-key", kb128, " \tabc \r\n", "abc", "2F456448656C627A4259425438724E4333346A426E773D3D"},
        {"仓库密钥", kb192, "进货单价12.50", "进货单价12.50",
         "6C365364334B4F75724468375375354E2B5A484955773D3D"},
        {"0123456789abcdef0123456789abcdefXYZ", kb256, "  商品编码0001,数量100,单价3.5元",
         "商品编码0001,数量100,单价3.5元",
         "54505835614F75474861344E574A2B2B62702F393861596D526741434E727A6A6E6B4655497456706E6D553D"},
        {"vorn-key", kb128, " \t ", "", ""},
    };
    for (const Case& c : cases) {
        const QString key = QString::fromUtf8(c.key);
        EXPECT_EQ(Elah(QString::fromUtf8(c.text), key, c.keyBit), c.hex) << c.text;
        EXPECT_EQ(Dlah(c.hex, key, c.keyBit), QString::fromUtf8(c.trimmedText)) << c.text;
    }
}

TEST(AesCompact, DlahAcceptsBase64BrokenIntoLinesAndRefusesDamage) {
    const QByteArray base64 =
        HexToStr("54505835614F75474861344E574A2B2B62702F393861596D526741434E727A6A6E6B4655497456706E6D553D");
    // Inserts a line break after 20 Base64 characters, then hex-encodes the whole text again as
    // Dlah expects.
    const QString broken = StrToHex(base64.left(20) + "\r\n" + base64.mid(20));
    EXPECT_EQ(Dlah(broken, "0123456789abcdef0123456789abcdef", kb256),
              QString::fromUtf8("商品编码0001,数量100,单价3.5元"));

    // AAAA is valid Base64 but decodes to 3 bytes, not whole blocks; the '*' text fails Base64
    // decoding; 4G fails already at the hex step.
    EXPECT_EQ(errorOf([] { Dlah(StrToHex("AAAA"), "k", kb128); }), "Invalid buffer size for decryption");
    EXPECT_THROW(Dlah(StrToHex("not*base64"), "k", kb128), AesError);
    EXPECT_THROW(Dlah("4G", "k", kb128), std::invalid_argument);
}

TEST(AesText, EmptyTextEncryptsToTheLengthAloneAndComesBackEmpty) {
    for (TKeyBit keyBit : {kb128, kb192, kb256}) {
        // The empty text is only the zero length prefix, with no blocks, for every key size.
        EXPECT_EQ(EncryptString("", "k", keyBit), "0000000000000000");
        EXPECT_EQ(DecryptString("0000000000000000", "k", keyBit), "");
    }
}

TEST(AesText, DamagedLayoutIsRefusedNotPaddedOrCut) {
    // The block of "abc" under "vorn-key", behind stored lengths and bodies that do not match.
    const QString block = "FC47477A56F3058053F2B342DF88C19F";
    struct Case {
        QString hex;
        const char* error;
    };
    // In order: stored 17 exceeds the 16-byte body; 0 leaves a whole block unused; all-F is -1; a
    // 15-byte body is not whole blocks; a bare prefix has no body for length 3; four and zero
    // bytes hold no full prefix.
    const Case cases[] = {
        {"1100000000000000" + block, "The stored length does not fit the encrypted data"},
        {"0000000000000000" + block, "The stored length does not fit the encrypted data"},
        {"FFFFFFFFFFFFFFFF" + block, "The stored length does not fit the encrypted data"},
        {"0300000000000000" + block.left(30), "Invalid buffer size for decryption"},
        {"0300000000000000", "The stored length does not fit the encrypted data"},
        {"03000000", "Stream read error"},
        {"", "Stream read error"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(errorOf([&] { DecryptString(c.hex, "vorn-key", kb128); }), c.error) << c.hex.toStdString();
    // Length 16 against one block fits and yields 16 characters: abc and 13 zero bytes.
    EXPECT_EQ(DecryptString("1000000000000000" + block, "vorn-key", kb128).size(), 16)
        << "a full last block is a fitting length";
}

TEST(AesText, WrongKeyThatGivesNoTextIsAnError) {
    // Relies on the bytes decrypted under the wrong key not being GBK text.
    const QString hex = EncryptString(QString::fromUtf8("进货单价"), "right", kb128);
    EXPECT_THROW(DecryptString(hex, "wrong!", kb128), AesError);
}

TEST(AesStream, EmptySourceRoundTripsToEmpty) {
    QBuffer source;
    source.open(QIODevice::ReadOnly);
    QBuffer encrypted;
    encrypted.open(QIODevice::ReadWrite);
    ASSERT_TRUE(EncryptStream(&source, "k", &encrypted, kb256));
    // Only the eight-byte zero length is written.
    EXPECT_EQ(encrypted.data(), QByteArray(8, '\0'));
    QBuffer decrypted;
    decrypted.open(QIODevice::ReadWrite);
    ASSERT_TRUE(DecryptStream(&encrypted, "k", &decrypted, kb256));
    EXPECT_TRUE(decrypted.data().isEmpty());
}

TEST(AesStream, DecryptionStartsAtTheDestinationsPositionAndEndsItThere) {
    QByteArray encryptedBytes = HexToStr(kKnownAnswers[0].hex);
    QBuffer encrypted(&encryptedBytes);
    encrypted.open(QIODevice::ReadOnly);
    // This position is ignored, because DecryptStream reads from 0.
    encrypted.seek(5);

    QByteArray held("HEADER-and-old-tail-that-goes");
    QBuffer dest(&held);
    dest.open(QIODevice::ReadWrite);
    // Writing starts at the destination's position; the old bytes after the plain data are cut,
    // and the position returns to 7.
    dest.seek(7);
    ASSERT_TRUE(DecryptStream(&encrypted, "vorn-key", &dest, kb128));
    EXPECT_EQ(held, QByteArray("HEADER-abc"));
    EXPECT_EQ(dest.pos(), 7);
}

TEST(AesStream, ErrorsAreTheStreamRoutinesOwn) {
    QByteArray plain("abc");
    QBuffer source(&plain);
    source.open(QIODevice::ReadOnly);
    // The null-destination message is thrown before the generic wrapping and survives unchanged.
    EXPECT_EQ(errorOf([&] { EncryptStream(&source, "k", nullptr, kb128); }), "Dest stream not created.");
    EXPECT_EQ(errorOf([&] { DecryptStream(&source, "k", nullptr, kb128); }), "Dest stream not created.");

    QBuffer closed;
    QBuffer dest;
    dest.open(QIODevice::ReadWrite);
    // A closed source and an invalid key size both come out as the generic encryption message.
    EXPECT_EQ(errorOf([&] { EncryptStream(&closed, "k", &dest, kb128); }), "Encrypt stream error.");
    EXPECT_EQ(errorOf([&] { EncryptStream(&source, "k", &dest, static_cast<TKeyBit>(7)); }),
              "Encrypt stream error.");

    // Damaged sources leave the destination as it was.
    const QString block = "FC47477A56F3058053F2B342DF88C19F";
    for (const QString& hex :
         {"2000000000000000" + block, "0300000000000000" + block.left(30), QString("030000")}) {
        QByteArray damaged = HexToStr(hex);
        QBuffer in(&damaged);
        in.open(QIODevice::ReadOnly);
        QByteArray held("kept");
        QBuffer out(&held);
        out.open(QIODevice::ReadWrite);
        EXPECT_EQ(errorOf([&] { DecryptStream(&in, "vorn-key", &out, kb128); }), "Decrypt stream error.")
            << hex.toStdString();
        EXPECT_EQ(held, QByteArray("kept"));
    }
}

TEST(AesFile, FilesOfSomeMebibytesAndEmptyFilesRoundTrip) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    // Three mebibytes plus five bytes: 48 full 64 KiB chunks and a 5-byte last chunk zero-filled
    // to 16.
    QByteArray big(3 * 1024 * 1024 + 5, Qt::Uninitialized);
    // A fixed seed keeps the data the same on every run.
    QRandomGenerator rng(17);
    for (char& b : big)
        b = static_cast<char>(rng.bounded(256));

    for (const QByteArray& data : {big, QByteArray()}) {
        writeFile(dir.filePath("plain"), data);
        EncryptFile(dir.filePath("plain"), dir.filePath("enc"), "多字节 key", kb192);
        const QByteArray encrypted = readAll(dir.filePath("enc"));
        // Eight prefix bytes plus the data rounded up to whole blocks; the empty file gives 8.
        EXPECT_EQ(encrypted.size(), 8 + (data.size() + 15) / 16 * 16);
        if (!data.isEmpty())
            EXPECT_NE(encrypted.mid(8, 64), data.left(64)) << "the data is encrypted";
        DecryptFile(dir.filePath("enc"), dir.filePath("dec"), "多字节 key", kb192);
        EXPECT_EQ(readAll(dir.filePath("dec")), data) << data.size() << " bytes";
    }
}

TEST(AesFile, DamagedOrMissingSourceLeavesTheDestinationAlone) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString block = "FC47477A56F3058053F2B342DF88C19F";
    struct Case {
        QByteArray source;
        const char* error;
    };
    // Stored 32 over one block, stored 0 leaving a whole block, a 17-byte body, and a source
    // shorter than the prefix.
    const Case cases[] = {
        {HexToStr("2000000000000000" + block), "The stored length does not fit the encrypted data"},
        {HexToStr("0000000000000000" + block), "The stored length does not fit the encrypted data"},
        {HexToStr("0300000000000000" + block + "00"), "Invalid buffer size for decryption"},
        {HexToStr("0300"), "Stream read error"},
    };
    for (const Case& c : cases) {
        writeFile(dir.filePath("enc"), c.source);
        writeFile(dir.filePath("dec"), "previous contents");
        EXPECT_EQ(errorOf([&] { DecryptFile(dir.filePath("enc"), dir.filePath("dec"), "vorn-key", kb128); }),
                  c.error);
        // The old contents survive because DecryptFile checks the source before opening the
        // destination, and QSaveFile replaces it only on commit.
        EXPECT_EQ(readAll(dir.filePath("dec")), QByteArray("previous contents"));
    }

    // Uses the default key size; the error must carry the missing path, and the destination keeps
    // its earlier contents.
    const std::string missing = errorOf([&] { EncryptFile(dir.filePath("none"), dir.filePath("dec"), "k"); });
    EXPECT_NE(missing.find("Cannot open file"), std::string::npos) << missing;
    EXPECT_NE(missing.find(dir.filePath("none").toStdString()), std::string::npos) << missing;
    EXPECT_EQ(readAll(dir.filePath("dec")), QByteArray("previous contents"));
}
