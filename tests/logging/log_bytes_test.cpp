#include "logging/log_bytes.h"

#include <QList>

#include <gtest/gtest.h>

namespace brannox::redaction {
namespace {

// The text a rule can read: every character but the private-use ones that carry raw bytes.
QString readable(const QString& text) {
    QString result;
    for (const char32_t codePoint : text.toUcs4()) {
        if (QChar::category(codePoint) != QChar::Other_PrivateUse) {
            result += QString::fromUcs4(&codePoint, 1);
        }
    }
    return result;
}

// Sequences a lenient UTF-8 reader would turn into a character: each must come back byte for
// byte, and none may reach the rules as the character it imitates.
TEST(LogBytesTest, EveryByteComesBackAndOnlyUtf8IsRead) {
    const struct {
        QByteArray bytes;
        const char* readable;
    } rows[] = {
        {"x\xc0\xafy", "xy"},            // "/" in two bytes
        {"x\xe0\x80\xafy", "xy"},        // "/" in three bytes
        {"x\xed\xa0\x80y", "xy"},        // a UTF-16 surrogate
        {"x\xf4\x90\x80\x80y", "xy"},    // past U+10FFFF
        {"x\x80\xbfy", "xy"},            // continuation bytes without a lead
        {"x\xc3(y", "x(y"},              // a lead byte cut short keeps the character after it
        {"\xf4\x8f\xbd\x81", ""},        // the code point that carries the byte "A"
        {"\xf4\x8f\xbb\xbf", ""},        // the private-use code point just before those
        {"Ключ \xe2\x82\xac", "Ключ €"}, // UTF-8 reads as itself
    };
    for (const auto& row : rows) {
        const QString text = decodeKeepingBytes(row.bytes);
        EXPECT_EQ(readable(text), QString::fromUtf8(row.readable))
            << row.bytes.toHex(' ').toStdString();
        EXPECT_EQ(encodeKeepingBytes(text), row.bytes) << row.bytes.toHex(' ').toStdString();
    }
}

} // namespace
} // namespace brannox::redaction
