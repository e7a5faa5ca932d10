#include "logging/cookie_redaction.h"

#include "logging/pattern_matching.h"

#include <QRegularExpression>
#include <QStringView>

#include <algorithm>
#include <initializer_list>

namespace brannox::redaction {

namespace {

// Cookie and Set-Cookie headers in a header dump, a JSON member or escaped JSON text: the value
// of every cookie is a secret. The attributes Set-Cookie gives a cookie ("Path=/",
// "Expires=...") are not, and stay.
const QRegularExpression& cookieHeader() {
    static const QRegularExpression pattern = caselessPattern(
        QStringLiteral(R"re((?<![a-z0-9_-])(set-)?cookie(?:\\?["'])?[ \t]*(?::|%3a)[ \t]*)re"));
    return pattern;
}

bool isCookieAttribute(QStringView name) {
    for (const char* attribute :
         {"path", "domain", "expires", "max-age", "samesite", "priority", "version", "comment"}) {
        if (name.compare(QLatin1String(attribute), Qt::CaseInsensitive) == 0) {
            return true;
        }
    }
    return false;
}

// The value of one cookie header, from `from` up to `limit` at most (the next header). A value in
// quotes ends at its closing quote ('"', '\'', or '\"' in escaped JSON), any other at the end of
// its line. Qt joins several Set-Cookie headers with line breaks, so a next line that starts with
// "name=" still belongs to the header.
class CookieHeaderValue {
public:
    CookieHeaderValue(QStringView text, qsizetype from, qsizetype limit)
        : m_text(text), m_limit(limit), m_start(from) {
        if (from < limit && (text[from] == u'"' || text[from] == u'\'')) {
            m_quote = text[from];
            m_start = from + 1;
        } else if (from + 1 < limit && text[from] == u'\\' && text[from + 1] == u'"') {
            m_quote = u'"';
            m_escapedQuote = true;
            m_start = from + 2;
        }
    }

    // Adds the value of every cookie in it, Set-Cookie's attributes left out.
    void collectValues(bool setCookie, QList<Span>& spans) const {
        qsizetype at = m_start;
        while (true) {
            qsizetype length = 0;
            const Unit unit = unitAt(at, length);
            if (unit == Unit::End || (unit == Unit::LineBreak && !goesOnAfterLineBreak(at))) {
                return;
            }
            if (unit != Unit::Other) {
                at += length;
                continue;
            }
            const qsizetype nameStart = at;
            at = skip(at, {Unit::Other});
            if (unitAt(at, length) != Unit::Equals) {
                continue;
            }
            const QStringView name = m_text.mid(nameStart, at - nameStart);
            const qsizetype valueStart = at + length;
            at = valueEnd(valueStart);
            if (at > valueStart && !(setCookie && isCookieAttribute(name))) {
                spans.append({valueStart, at, &redactedText});
            }
        }
    }

private:
    enum class Unit { End, LineBreak, Separator, Equals, Other };

    // What the text holds at `at`, and in how many characters: an escaped character ("\/" in
    // JSON) is one unit of two.
    Unit unitAt(qsizetype at, qsizetype& length) const {
        length = 1;
        if (at >= m_limit) {
            return Unit::End;
        }
        const QChar c = m_text[at];
        if (c == u'\\' && at + 1 < m_limit) {
            const QChar escaped = m_text[at + 1];
            length = 2;
            if (escaped == u'"' && m_escapedQuote) {
                return Unit::End;
            }
            return escaped == u'n' || escaped == u'r' ? Unit::LineBreak : Unit::Other;
        }
        if (!m_quote.isNull() && c == m_quote) {
            return Unit::End;
        }
        if (c == u'\r' || c == u'\n') {
            return Unit::LineBreak;
        }
        if (c == u';' || c.isSpace()) {
            return Unit::Separator;
        }
        return c == u'=' ? Unit::Equals : Unit::Other;
    }

    qsizetype skip(qsizetype at, std::initializer_list<Unit> kinds) const {
        qsizetype length = 0;
        while (std::find(kinds.begin(), kinds.end(), unitAt(at, length)) != kinds.end()) {
            at += length;
        }
        return at;
    }

    // A value may stand in double quotes, white space and all.
    qsizetype valueEnd(qsizetype start) const {
        qsizetype length = 0;
        if (start < m_limit && m_text[start] == u'"' && unitAt(start, length) == Unit::Other) {
            for (qsizetype at = start + 1;; at += length) {
                const Unit unit = unitAt(at, length);
                if (unit == Unit::End || unit == Unit::LineBreak) {
                    return at;
                }
                if (m_text[at] == u'"') {
                    return at + 1;
                }
            }
        }
        return skip(start, {Unit::Other, Unit::Equals});
    }

    bool goesOnAfterLineBreak(qsizetype at) const {
        const qsizetype nameStart = skip(at, {Unit::LineBreak, Unit::Separator});
        const qsizetype nameEnd = skip(nameStart, {Unit::Other});
        qsizetype length = 0;
        return nameEnd > nameStart && unitAt(nameEnd, length) == Unit::Equals;
    }

    QStringView m_text;
    qsizetype m_limit;
    qsizetype m_start;
    QChar m_quote;
    bool m_escapedQuote = false;
};

} // namespace

bool collectCookies(const QString& text, QList<Span>& spans) {
    struct Header {
        qsizetype start;
        qsizetype valueStart;
        bool setCookie;
    };
    QList<Header> headers;
    if (!forEachMatch(cookieHeader(), text, [&](const QRegularExpressionMatch& match) {
            headers.append(
                {match.capturedStart(0), match.capturedEnd(0), match.capturedLength(1) > 0});
        })) {
        return false;
    }
    for (qsizetype i = 0; i < headers.size(); ++i) {
        const qsizetype limit = i + 1 < headers.size() ? headers[i + 1].start : text.size();
        CookieHeaderValue(text, headers[i].valueStart, limit)
            .collectValues(headers[i].setCookie, spans);
    }
    return true;
}

} // namespace brannox::redaction
