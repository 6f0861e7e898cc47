/*
 * Checks that MD5String hashes the GBK encoding of its text and that MD5Print writes the digest as
 * lower-case hex, with Qt's own MD5 over the GBK bytes as the reference for non-ASCII input.
 */
#include "gbk/gbk.h"
#include "sigpak/md5.h"

#include <QCryptographicHash>
#include <gtest/gtest.h>

using namespace sigpak;

TEST(MD5, DigestsAreLowerCaseHexOfTheGbkBytes) {
    EXPECT_EQ(MD5Print(MD5String("abc")), "900150983cd24fb0d6963f7d28e17f72");
    EXPECT_EQ(MD5Print(MD5String("")), "d41d8cd98f00b204e9800998ecf8427e");

    const QString chinese = QString::fromUtf8("口令12");
    const std::string gbkBytes = gbk::fromUtf8(chinese.toStdString());
    ASSERT_EQ(gbkBytes.size(), 6u) << "two GBK characters of two bytes each";
    const QString expected = QString::fromLatin1(
        QCryptographicHash::hash(QByteArray::fromStdString(gbkBytes), QCryptographicHash::Md5).toHex());
    EXPECT_EQ(MD5Print(MD5String(chinese)), expected);
    // Hashing the UTF-8 bytes of the same text must give a different digest, so the equality above
    // cannot pass by accident.
    EXPECT_NE(
        MD5Print(MD5String(chinese)),
        QString::fromLatin1(QCryptographicHash::hash(chinese.toUtf8(), QCryptographicHash::Md5).toHex()))
        << "the UTF-8 bytes must not be digested";
}
