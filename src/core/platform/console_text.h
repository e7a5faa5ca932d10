#pragma once

#include <QByteArray>
#include <QString>
#include <QStringDecoder>

#include <functional>
#include <optional>

namespace brannox {

// How a child's output is turned into text: UTF-8 (sing-box, the client's PowerShell scripts,
// which set it), or the code page of the console the child writes to (Windows' console tools:
// ipconfig, tasklist, wmic, reg, netsh write the OEM code page, 866 on a Russian Windows, not
// the ANSI one). Off Windows both are UTF-8, as the test world's stand-ins write.
enum class OutputDecoding { utf8, consoleCodePage };

inline constexpr unsigned utf8CodePage = 65001;

// The code page a console tool started now writes in: the caller's console's output code page
// when the caller has a console (its children share it), else the OEM code page, which a new
// console starts with. `callerConsoleCodePage` is 0 without a console.
unsigned consoleOutputCodePage(unsigned callerConsoleCodePage, unsigned oemCodePage);

// The length of the longest prefix of `bytes` that ends on a whole character of a code page
// whose characters are one byte or a lead byte and one more; the rest waits for the next piece.
qsizetype wholeCharactersLength(const QByteArray& bytes,
                                const std::function<bool(char)>& isLeadByte);

// Decodes a stream piece by piece; a character split between pieces comes out whole.
class OutputDecoder {
public:
    explicit OutputDecoder(OutputDecoding decoding);

    QString decode(const QByteArray& bytes);
    // The end of the stream: an incomplete last character becomes a replacement character.
    QString finish();

    // The code page in use; utf8CodePage for UTF-8.
    unsigned codePage() const { return m_codePage; }

private:
    unsigned m_codePage;
    std::optional<QStringDecoder> m_utf8;
    QByteArray m_pending;
};

} // namespace brannox
