// The pure parts of talking to Windows' consoles: which code page a tool writes, where a
// multi-byte stream may be cut, and how a Ctrl+Break reaches a child.
#include "platform/console_break.h"
#include "platform/console_text.h"

#include <gtest/gtest.h>

namespace brannox {
namespace {

TEST(ConsoleTextTest, ToolsWriteTheCodePageOfTheirConsole) {
    const struct {
        unsigned callerConsole;
        unsigned oem;
        unsigned expected;
    } rows[] = {
        {0, 866, 866},       // the window (no console): the child's new console starts with OEM
        {0, 437, 437},       // the same on an English Windows
        {866, 866, 866},     // brannoxctl in a Russian console: the child shares it
        {65001, 866, 65001}, // a console switched to UTF-8 (chcp 65001)
        {1251, 866, 1251},   // or to the ANSI page
    };
    for (const auto& row : rows) {
        EXPECT_EQ(consoleOutputCodePage(row.callerConsole, row.oem), row.expected)
            << row.callerConsole << " " << row.oem;
    }
}

TEST(ConsoleTextTest, AStreamIsCutOnlyBetweenWholeCharacters) {
    // Shift-JIS-like: bytes from 0x81 on lead a two-byte character.
    const auto lead = [](char byte) {
        return static_cast<unsigned char>(byte) >= 0x81;
    };
    const auto none = [](char) {
        return false;
    };
    const struct {
        QByteArray bytes;
        bool multiByte;
        qsizetype expected;
    } rows[] = {
        {"", true, 0},
        {"abc", true, 3},
        {"ab\x82", true, 2},       // a lead byte waits for its second half
        {"ab\x82\xA0", true, 4},   // complete
        {"\x82\x82\x82", true, 2}, // the second byte of a pair may look like a lead byte
        {"\x82\x82\x82\x41", true, 4},
        {"\xAD\xE0\xAA\xA8", false, 4}, // CP866 "нарк": one byte each
    };
    for (const auto& row : rows) {
        EXPECT_EQ(wholeCharactersLength(row.bytes, row.multiByte ? std::function<bool(char)>(lead)
                                                                 : std::function<bool(char)>(none)),
                  row.expected)
            << row.bytes.toHex().toStdString();
    }
}

TEST(ConsoleTextTest, OffWindowsEveryStreamIsUtf8EvenSplit) {
    for (const OutputDecoding decoding : {OutputDecoding::utf8, OutputDecoding::consoleCodePage}) {
        OutputDecoder decoder(decoding);
        const QByteArray text = QStringLiteral("Адаптер").toUtf8();
        QString decoded;
        for (const char byte : text) {
            decoded += decoder.decode(QByteArray(1, byte));
        }
        decoded += decoder.finish();
        EXPECT_EQ(decoded, QStringLiteral("Адаптер"));
#ifndef Q_OS_WIN
        EXPECT_EQ(decoder.codePage(), utf8CodePage);
#endif
    }
}

TEST(ConsoleBreakTest, RouteByConsole) {
    EXPECT_EQ(consoleBreakRoute(false, false), BreakRoute::attachToChildConsole);
    EXPECT_EQ(consoleBreakRoute(true, true), BreakRoute::sameConsole);
    EXPECT_EQ(consoleBreakRoute(true, false), BreakRoute::none);
    EXPECT_TRUE(childrenGetOwnConsole(false));
    EXPECT_FALSE(childrenGetOwnConsole(true));
}

} // namespace
} // namespace brannox
