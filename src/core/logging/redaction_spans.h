#pragma once

#include <QList>
#include <QString>

namespace brannox::redaction {

// What stands in place of a hidden part.
extern const QString redactedText;
extern const QString redactedBearer;
extern const QString redactedUuid;

// A part of the text to hide, and what stands in its place.
struct Span {
    qsizetype start;
    qsizetype end;
    const QString* replacement;
};

// What an earlier redaction left ("[redacted]", "Bearer [redacted]", "[uuid-redacted]") is
// never read as a secret again, nor cut: a part to hide that lies within one is dropped, a part
// that overlaps one takes all of it. Otherwise a rule that reads a replacement differently from
// the secret it replaced (an unquoted value stops at "]") would change a redacted line again, and
// the rounds of redaction would not settle.
QList<Span> keepingRedactionsWhole(const QString& text, const QList<Span>& spans);

// The text with every part hidden, the parts in any order.
QString replaceSpans(const QString& text, QList<Span> spans);

} // namespace brannox::redaction
