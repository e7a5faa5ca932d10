/*
 * Turns the bytes a child process writes into text, piece by piece. The code page picked at
 * construction fixes the path for the decoder's whole life. For UTF-8 a QStringDecoder keeps the
 * state between pieces; otherwise decode() gathers bytes in m_pending, converts the whole
 * characters and leaves a split one for the next call. finish() belongs after the last decode(),
 * since on the code page path it gives up the byte still waiting.
 */
#include "platform/console_text.h"

#ifdef Q_OS_WIN
#include <windows.h>
#endif

namespace brannox {

namespace {

unsigned codePageFor(OutputDecoding decoding) {
#ifdef Q_OS_WIN
    if (decoding == OutputDecoding::consoleCodePage) {
        return consoleOutputCodePage(GetConsoleOutputCP(), GetOEMCP());
    }
#else
    Q_UNUSED(decoding);
#endif
    return utf8CodePage;
}

#ifdef Q_OS_WIN
QString decodeCodePage(unsigned codePage, const QByteArray& bytes) {
    if (bytes.isEmpty()) {
        return {};
    }
    const int inputLength = static_cast<int>(bytes.size());
    // Without an output buffer this call only returns the length needed; the second call fills a
    // string of exactly that size.
    const int length = MultiByteToWideChar(codePage, 0, bytes.constData(), inputLength, nullptr, 0);
    // When the conversion fails, every input byte becomes one replacement character, so the output
    // is visibly garbled instead of missing.
    if (length <= 0) {
        return QString(bytes.size(), QChar::ReplacementCharacter);
    }
    std::wstring wide(static_cast<size_t>(length), L'\0');
    MultiByteToWideChar(codePage, 0, bytes.constData(), inputLength, wide.data(), length);
    return QString::fromStdWString(wide);
}
#endif

} // namespace

unsigned consoleOutputCodePage(unsigned callerConsoleCodePage, unsigned oemCodePage) {
    return callerConsoleCodePage != 0 ? callerConsoleCodePage : oemCodePage;
}

qsizetype wholeCharactersLength(const QByteArray& bytes,
                                const std::function<bool(char)>& isLeadByte) {
    // The scan has to start at the front, because a second byte can have a lead byte's value. With
    // 0x81 as a lead byte, 41 81 40 81 moves `at` from 0 to 1 to 3; the last byte would need a
    // fifth, so 3 is returned.
    qsizetype at = 0;
    while (at < bytes.size()) {
        const qsizetype width = isLeadByte(bytes.at(at)) ? 2 : 1;
        if (at + width > bytes.size()) {
            break;
        }
        at += width;
    }
    return at;
}

OutputDecoder::OutputDecoder(OutputDecoding decoding) : m_codePage(codePageFor(decoding)) {
    if (m_codePage == utf8CodePage) {
        m_utf8.emplace(QStringConverter::Utf8);
    }
}

QString OutputDecoder::decode(const QByteArray& bytes) {
    if (m_utf8) {
        return m_utf8->decode(bytes);
    }
#ifdef Q_OS_WIN
    m_pending += bytes;
    const unsigned codePage = m_codePage;
    const qsizetype whole = wholeCharactersLength(m_pending, [codePage](char byte) {
        return IsDBCSLeadByteEx(codePage, static_cast<BYTE>(byte)) != FALSE;
    });
    const QString text = decodeCodePage(m_codePage, m_pending.left(whole));
    m_pending.remove(0, whole);
    return text;
#else
    return QString::fromUtf8(bytes); // not reached: off Windows every stream is UTF-8
#endif
}

QString OutputDecoder::finish() {
    if (m_utf8) {
        return m_utf8->decode(QByteArray());
    }
    const QString rest = m_pending.isEmpty() ? QString() : QString(QChar::ReplacementCharacter);
    m_pending.clear();
    return rest;
}

} // namespace brannox
