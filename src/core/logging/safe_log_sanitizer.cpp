#include "logging/safe_log_sanitizer.h"

#include "logging/cookie_redaction.h"
#include "logging/log_bytes.h"
#include "logging/pattern_matching.h"
#include "logging/redaction_spans.h"

#include <QList>
#include <QRegularExpression>

#include <array>
#include <utility>

namespace brannox {

namespace {

using redaction::caselessPattern;
using redaction::collectCookies;
using redaction::decodeKeepingBytes;
using redaction::encodeKeepingBytes;
using redaction::forEachMatch;
using redaction::keepingRedactionsWhole;
using redaction::redactedBearer;
using redaction::redactedText;
using redaction::redactedUuid;
using redaction::replaceSpans;
using redaction::Span;

// What separates "Bearer" from its token: any white space, the zero-width characters that look
// like nothing on screen but would otherwise hide the token from the pattern, a line break
// escaped in a JSON or C string ("\n"), and a space encoded in a query ("%20", "+").
const QString gapCharacter =
    QStringLiteral(R"re((?:[\s\x{200B}\x{200C}\x{200D}\x{2060}\x{FEFF}+]|\\++[nrt]|%(?:25)?20))re");
const QString gap = gapCharacter + QStringLiteral("++");

// The characters of a token: base64 and JWT forms, with "/" escaped in JSON ("\/") and "+", "/"
// and "=" percent-encoded (once, or twice when the text travelled inside another link).
const QString tokenCharacters =
    QStringLiteral(R"re((?:[a-z0-9._~+/=-]|%(?:25)?(?:2b|2f|3d)|\\/)++)re");

// How logs write the parts of a link other than plainly. A path separator: "/" with JSON's
// escaping ("\/", more backslashes when escaped again), a Windows "\" (doubled in JSON), or
// percent-encoded, once or twice, when the link is the value of another link's parameter.
const QString escapedSeparator = QStringLiteral(R"re((?:\\*+/|\\{1,2}))re");
const QString encodedSeparator = QStringLiteral(R"re(%(?:25)?(?:2f|5c))re");
const QString separator = QStringLiteral("(?:") + escapedSeparator + u'|' + encodedSeparator + u')';
// A scheme's or port's colon and the "@" after user information, plain or percent-encoded.
const QString colon = QStringLiteral(R"re((?::|%(?:25)?3a))re");
const QString atSign = QStringLiteral(R"re((?:@|%(?:25)?40))re");

// What a text holds that a rule looks for, found in one pass over it: a rule whose clue is
// missing is not run. Most lines hold no secret, and for them this pass is nearly all the work.
struct Clues {
    bool plainLink = false;       // "://"
    bool shareLink = false;       // a proxy protocol's scheme and its colon and slash in any form
    bool userInformation = false; // a scheme's colon and slash in any form, and an "@"
    bool servicePath = false;     // "sub", "reserve" or "connect" and a separator in any form
    bool bearer = false;          // "bearer"
    bool authorization = false;   // "authorization"
    bool tokenParameter = false;  // "token="
    bool uuidDigits = false;      // 32 hexadecimal digits: fewer cannot hold a UUID
    bool secretName = false;      // "token", "password", "uuid", "key", "short_id", "secret"
    bool cookie = false;          // "cookie"
};

char16_t asciiLower(QChar c) {
    const char16_t u = c.unicode();
    return u >= u'A' && u <= u'Z' ? static_cast<char16_t>(u | 0x20) : u;
}

// Whether the text holds the word (lower case) at `at`, in any case.
bool hasWordAt(QStringView text, qsizetype at, QLatin1String word) {
    if (at < 0 || at + word.size() > text.size()) {
        return false;
    }
    for (qsizetype k = 0; k < word.size(); ++k) {
        if (asciiLower(text[at + k]) != word.at(k).unicode()) {
            return false;
        }
    }
    return true;
}

// Where a path ends with a sub, reserve or connect segment: the separator after it, in any form.
bool isServicePathEnd(QStringView text, qsizetype at) {
    const QChar c = text[at];
    return (c == u'/' || c == u'\\' || c == u'%') &&
           (hasWordAt(text, at - 3, QLatin1String("sub")) ||
            hasWordAt(text, at - 7, QLatin1String("reserve")) ||
            hasWordAt(text, at - 7, QLatin1String("connect")));
}

Clues cluesOf(QStringView text) {
    Clues clues;
    int hexDigits = 0;
    bool link = false;
    bool sawAtSign = false;
    // A scheme's colon (plain or encoded, once or twice) starts at `colonStart`: the scheme
    // before it may be a proxy protocol's.
    const auto afterScheme = [&](qsizetype colonStart) {
        link = true;
        clues.shareLink = clues.shareLink || hasWordAt(text, colonStart - 2, QLatin1String("ss")) ||
                          hasWordAt(text, colonStart - 5, QLatin1String("vless")) ||
                          hasWordAt(text, colonStart - 5, QLatin1String("vmess")) ||
                          hasWordAt(text, colonStart - 6, QLatin1String("trojan")) ||
                          hasWordAt(text, colonStart - 9, QLatin1String("hysteria2"));
    };
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t c = asciiLower(text[i]);
        if ((c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'f')) {
            ++hexDigits;
        }
        switch (c) {
        case u':':
            if (hasWordAt(text, i + 1, QLatin1String("/")) ||
                hasWordAt(text, i + 1, QLatin1String("\\"))) {
                afterScheme(i);
                clues.plainLink = clues.plainLink || hasWordAt(text, i + 1, QLatin1String("//"));
            }
            break;
        case u'@':
            sawAtSign = true;
            break;
        case u'%':
            if (hasWordAt(text, i + 1, QLatin1String("3a")) ||
                hasWordAt(text, i + 1, QLatin1String("253a"))) {
                afterScheme(i);
            }
            sawAtSign = sawAtSign || hasWordAt(text, i + 1, QLatin1String("40")) ||
                        hasWordAt(text, i + 1, QLatin1String("2540"));
            [[fallthrough]];
        case u'/':
        case u'\\':
            clues.servicePath = clues.servicePath || isServicePathEnd(text, i);
            break;
        case u'a':
            clues.authorization =
                clues.authorization || hasWordAt(text, i, QLatin1String("authorization"));
            break;
        case u'b':
            clues.bearer = clues.bearer || hasWordAt(text, i, QLatin1String("bearer"));
            break;
        case u'c':
            clues.cookie = clues.cookie || hasWordAt(text, i, QLatin1String("cookie"));
            break;
        case u't':
            if (hasWordAt(text, i, QLatin1String("token"))) {
                clues.secretName = true;
                clues.tokenParameter =
                    clues.tokenParameter || hasWordAt(text, i + 5, QLatin1String("="));
            }
            break;
        case u'k':
            clues.secretName = clues.secretName || hasWordAt(text, i, QLatin1String("key"));
            break;
        case u'p':
            clues.secretName = clues.secretName || hasWordAt(text, i, QLatin1String("password"));
            break;
        case u's':
            clues.secretName = clues.secretName || hasWordAt(text, i, QLatin1String("short_id")) ||
                               hasWordAt(text, i, QLatin1String("secret"));
            break;
        case u'u':
            clues.secretName = clues.secretName || hasWordAt(text, i, QLatin1String("uuid"));
            break;
        default:
            break;
        }
    }
    clues.uuidDigits = hexDigits >= 32;
    clues.userInformation = link && sawAtSign;
    return clues;
}

// One redaction rule: the clue without which the text cannot hold its kind of secret, the
// pattern, the part of a match that is hidden (0: all of it) and its replacement. The next match
// is looked for after the match, or from the start of `resumeGroup` when given: a token may
// itself be the label of the next token ("Bearer Bearer <secret>").
struct Rule {
    bool Clues::*clue;
    QRegularExpression pattern;
    int hiddenGroup;
    QString replacement;
    int resumeGroup = 0;
};

// A subscription, reserve or connection link written other than plainly: with JSON-escaped
// slashes, Windows backslashes, percent-encoded inside another link's query, or without its
// scheme ("panel.example.com/sub/<secret>", a host with a dot or a port, or an IPv6 address).
// The secret ends where a plain one does, and at a quote; an encoded one at the end of its
// parameter ("&") and at the encoded "?" and "#" as well.
//
// A host without a scheme is only looked for at the start of a word (after white space, a quote,
// "=", ..., or their encoded forms), and the parts of a path stop at the characters that start a
// word, so no character is read from two starts: the work stays linear in the length of the text.
QString disguisedServiceLinkPattern() {
    const QString wordStart =
        QStringLiteral(R"re((?<![^\s"'<>(\[{=,;|`](?<!%3d|%20|%22|%2c|%253d|%2520)))re");
    const QString pathPart = QStringLiteral(
        R"re((?:[^\s?#/\\%"'<>(\[{=,;|`:@]|%(?!(?:25)?(?:2f|5c|3f|23|3d|20|22|2c|3a|40))))re");
    const QString userInformation =
        QStringLiteral(R"re((?:[^\s?#/\\%"'<>@]|%(?!(?:25)?(?:2f|5c|3f|23|40)))*+)re") + atSign;
    const QString port = QStringLiteral("(?:") + colon + QStringLiteral("[0-9]{1,5})?");
    const QString host =
        QStringLiteral(R"re((?:\[[0-9a-f:.]++\]|[a-z0-9_-]++(?:\.[a-z0-9_-]++)++))re");
    return QStringLiteral(R"re((?:https?(?!://))re") + colon + separator + separator +
           QStringLiteral("(?:") + userInformation + QStringLiteral(")?") + pathPart +
           QStringLiteral("++") + port + u'|' + wordStart + host + port + QStringLiteral(")") +
           QStringLiteral("(?:") + separator + pathPart + QStringLiteral("++)*?") + separator +
           QStringLiteral("(?:api") + separator + QStringLiteral(")?(?:sub|reserve|connect)") +
           QStringLiteral("(?|") + encodedSeparator +
           QStringLiteral(R"re(((?:[^\s?#&%"'<>]|%(?!(?:25)?(?:3f|23|26)))++))re") + u'|' +
           escapedSeparator + QStringLiteral(R"re(([^\s?#"'<>]++)))re");
}

// Bearer tokens, the authorization label included: base64 and JWT forms, a token in quotes, and
// the forms HTTP stacks and people produce: "Bearer:" with a colon, the token on the next line or
// after an escaped line break, and no space at all. Without a label, a token glued to "Bearer" is
// told from a word ("Bearers", "BearerTokenHandler") by its length and a digit or symbol in it.
QString bearerTokenPattern() {
    const QString label = QStringLiteral(R"re(authorization["']?\s*[:=]\s*["']?\s*bearer)re");
    const QString separated = QStringLiteral("(?:[:=]|") + gapCharacter +
                              QStringLiteral(R"re()++("[^"]*+"?|'[^']*+'?|)re") + tokenCharacters +
                              u')';
    const QString glued = QStringLiteral(R"re((?=[a-z0-9._~+/=-]{8})(?=[a-z-]*+[0-9._~+/=]))re");
    return QStringLiteral("(?|") + label + QStringLiteral("(?|") + separated +
           QStringLiteral("|(") + tokenCharacters + QStringLiteral("))|bearer(?|") + separated +
           u'|' + glued + u'(' + tokenCharacters + QStringLiteral(")))");
}

const std::array<Rule, 6>& rules() {
    static const std::array<Rule, 6> table{{
        // Proxy share links carry the node's credentials in every part: all after the scheme.
        // Percent-encoded, the link is a parameter's value and ends with it.
        {&Clues::shareLink,
         caselessPattern(
             QStringLiteral(R"re((?:vless|vmess|trojan|ss|hysteria2)(?|://([^\s"'<>]+)|:)re") +
             separator + separator + QStringLiteral(R"re(([^\s"'<>]+)|%(?:25)?3a)re") + separator +
             separator + QStringLiteral(R"re(([^\s"'<>&]+)))re")),
         1, redactedText},
        // The user information of any link ("https://user:password@host"), its slashes escaped
        // or encoded as well.
        {&Clues::userInformation,
         caselessPattern(
             QStringLiteral(R"re((?|://([^\s/?#"'<>]+)@|)re") + colon + separator + separator +
             QStringLiteral(R"re(((?:[^\s/\\?#"'<>@%]|%(?!(?:25)?(?:2f|5c|3f|23|40)))++))re") +
             atSign + u')'),
         1, redactedText},
        {&Clues::bearer, caselessPattern(bearerTokenPattern()), 0, redactedBearer, 1},
        // The other authorization schemes: the credentials after the scheme's name.
        {&Clues::authorization,
         caselessPattern(
             QStringLiteral(R"re(authorization["']?\s*[:=]\s*["']?\s*(?:basic|token))re") + gap +
             QStringLiteral(R"re(("[^"]*+"?|'[^']*+'?|[^\s"',;]+))re")),
         1, redactedText, 1},
        // Token values in query strings and key=value text.
        {&Clues::tokenParameter,
         caselessPattern(QStringLiteral(R"re((token|auth_token|access_token)=([^&\s]+))re")), 2,
         redactedText},
        // UUIDs of every version and variant, with or without dashes, the dashes percent-encoded
        // as well. Any neighbour that is not a hexadecimal digit ends one ("_", a letter), so a
        // longer hexadecimal run (a checksum) is not taken for one; a percent-encoded character
        // before one ("%3D") is such a neighbour too.
        {&Clues::uuidDigits,
         caselessPattern(QStringLiteral(
             R"re((?:(?<![0-9a-f])|(?<=%[0-9a-f]{2}))[0-9a-f]{8})re"
             R"re((?:(?:-|%(?:25)?2d)?[0-9a-f]{4}){3}(?:-|%(?:25)?2d)?[0-9a-f]{12})re"
             R"re((?![0-9a-f]))re")),
         0, redactedUuid},
    }};
    return table;
}

// Subscription, reserve and connection links: the secret after the sub, reserve or connect
// path segment, up to white space, "?", "#" or the start of the next link. Each link is looked
// at on its own, from its scheme to the next link's, which keeps the work linear in the length
// of the text and finds every link of a line, not only the last.
const QRegularExpression& serviceLink() {
    static const QRegularExpression pattern = caselessPattern(
        QStringLiteral(R"re(^https?://[^\s?#]+?/(?:api/)?(?:sub|reserve|connect)/([^\s?#]+))re"));
    return pattern;
}

// Secrets by their names (JSON, key=value and key: value forms, the separator also
// percent-encoded): the value after each name, quoted or not. An escaped quote does not end a
// quoted value; an unquoted one may be an authorization scheme and its token. A value is read up
// to the next name at most, which is read as a name in its turn: a value may be the name of the
// next secret ('password': 'key': '...'), and no character is read twice.
const QRegularExpression& secretName() {
    static const QRegularExpression pattern = caselessPattern(
        QStringLiteral(R"re((?:token|password|uuid|private_key|short_id|secret|key))re"
                       R"re((?:\\?["'])?\s*(?:[:=]|%3a|%3d)\s*)re"));
    return pattern;
}

const QRegularExpression& secretValue() {
    static const QRegularExpression pattern =
        caselessPattern(QStringLiteral(R"re(^(?|\\?"((?:[^"\\]++|\\.)*+)"?|'([^']*+)'?)re"
                                       R"re(|((?:(?:bearer|basic|token))re") +
                        gap + QStringLiteral(R"re()?[^\s&"',;<>}\]]+)))re"));
    return pattern;
}

// Adds the hidden part of every match; `offset` is where the text starts in the whole line.
bool collect(const QRegularExpression& pattern, QStringView text, qsizetype offset, int group,
             const QString* replacement, QList<Span>& spans, int resumeGroup = 0) {
    return forEachMatch(
        pattern, text,
        [&](const QRegularExpressionMatch& match) {
            if (match.capturedLength(group) > 0) {
                spans.append({offset + match.capturedStart(group),
                              offset + match.capturedEnd(group), replacement});
            }
        },
        resumeGroup);
}

bool collectServiceLinks(const QString& text, QList<Span>& spans) {
    QList<qsizetype> starts;
    for (qsizetype at = text.indexOf(QLatin1String("://")); at >= 0;
         at = text.indexOf(QLatin1String("://"), at + 3)) {
        if (hasWordAt(text, at - 5, QLatin1String("https"))) {
            starts.append(at - 5);
        } else if (hasWordAt(text, at - 4, QLatin1String("http"))) {
            starts.append(at - 4);
        }
    }
    for (qsizetype i = 0; i < starts.size(); ++i) {
        const qsizetype end = i + 1 < starts.size() ? starts[i + 1] : text.size();
        const QStringView link = QStringView(text).mid(starts[i], end - starts[i]);
        if (!collect(serviceLink(), link, starts[i], 1, &redactedText, spans)) {
            return false;
        }
    }
    return true;
}

// Where a disguised link may begin: at a scheme, or where a word begins, after white space, a
// quote, "=", ... or a percent-encoded character. The pattern has the last word on both; this
// only spares it the places where neither can be (any character past ASCII may be a space to it).
bool mayStartDisguisedLink(QStringView text, qsizetype at) {
    if (at == 0 || hasWordAt(text, at, QLatin1String("http"))) {
        return true;
    }
    const QChar before = text[at - 1];
    return before.unicode() >= 0x80 || before.isSpace() ||
           QStringView(u"\"'<>([{=,;|`").contains(before) || (at >= 3 && text[at - 3] == u'%') ||
           (at >= 5 && text[at - 5] == u'%');
}

// Disguised service links. A link holds no white space, so only the runs of other characters
// that hold a service path are read, each once, and in them only the places where a link may
// begin. (ASCII white space only: a run cut where the pattern would read on could hide a link.)
bool collectDisguisedServiceLinks(const QString& text, QList<Span>& spans) {
    // Anchored with "\G" where the match starts: the compiled matcher keeps its speed, which an
    // anchoring option given with the match would cost it.
    static const QRegularExpression pattern =
        caselessPattern(QStringLiteral(R"re(\G(?:)re") + disguisedServiceLinkPattern() + u')');
    const auto isRunEnd = [](QChar c) {
        return c == u' ' || (c >= u'\t' && c <= u'\r');
    };
    for (qsizetype at = 0; at < text.size(); ++at) {
        if (!isServicePathEnd(text, at)) {
            continue;
        }
        qsizetype runStart = at;
        while (runStart > 0 && !isRunEnd(text[runStart - 1])) {
            --runStart;
        }
        qsizetype runEnd = at;
        while (runEnd < text.size() && !isRunEnd(text[runEnd])) {
            ++runEnd;
        }
        const QStringView run = QStringView(text).left(runEnd);
        for (qsizetype from = runStart; from < runEnd; ++from) {
            if (!mayStartDisguisedLink(text, from)) {
                continue;
            }
            const QRegularExpressionMatch match = pattern.match(run, from);
            if (!match.isValid()) {
                return false;
            }
            if (match.hasMatch()) {
                spans.append({match.capturedStart(1), match.capturedEnd(1), &redactedText});
                from = match.capturedEnd(0) - 1;
            }
        }
        at = runEnd;
    }
    return true;
}

bool collectNamedSecrets(const QString& text, QList<Span>& spans) {
    struct Name {
        qsizetype start;
        qsizetype valueStart;
    };
    QList<Name> names;
    if (!forEachMatch(secretName(), text, [&](const QRegularExpressionMatch& match) {
            names.append({match.capturedStart(0), match.capturedEnd(0)});
        })) {
        return false;
    }
    for (qsizetype i = 0; i < names.size(); ++i) {
        const qsizetype end = i + 1 < names.size() ? names[i + 1].start : text.size();
        if (end <= names[i].valueStart) {
            continue;
        }
        const QStringView value =
            QStringView(text).mid(names[i].valueStart, end - names[i].valueStart);
        const QRegularExpressionMatch match = secretValue().match(value);
        if (!match.isValid()) {
            return false;
        }
        if (match.hasMatch() && match.capturedLength(1) > 0) {
            spans.append({names[i].valueStart + match.capturedStart(1),
                          names[i].valueStart + match.capturedEnd(1), &redactedText});
        }
    }
    return true;
}

const QString redactedLine = QStringLiteral("[redacted line]");

// One round of redaction: false when it hides nothing, else `result` holds the text with every
// part a rule finds replaced.
bool redactRound(const QString& text, QString& result) {
    const Clues clues = cluesOf(text);
    QList<Span> spans;
    bool complete = !(clues.plainLink && clues.servicePath) || collectServiceLinks(text, spans);
    for (const Rule& rule : rules()) {
        if (complete && clues.*rule.clue) {
            complete = collect(rule.pattern, text, 0, rule.hiddenGroup, &rule.replacement, spans,
                               rule.resumeGroup);
        }
    }
    complete = complete && (!clues.servicePath || collectDisguisedServiceLinks(text, spans));
    complete = complete && (!clues.cookie || collectCookies(text, spans));
    // Last, so that a part another rule hides as well keeps that rule's replacement.
    complete = complete && (!clues.secretName || collectNamedSecrets(text, spans));
    if (!complete) {
        // The expressions could not look at the whole text: nothing of it is shown.
        result = redactedLine;
        return text != redactedLine;
    }
    if (!spans.isEmpty()) {
        spans = keepingRedactionsWhole(text, spans);
    }
    if (spans.isEmpty()) {
        return false;
    }
    result = replaceSpans(text, std::move(spans));
    return true;
}

} // namespace

QString SafeLogSanitizer::redact(const QString& text) {
    // Far beyond any log line; past it the expressions' time grows for nothing.
    constexpr qsizetype longestReadLine = 1 << 20;
    if (text.size() > longestReadLine) {
        return redactedLine;
    }
    // Hiding a secret can change how the rest of the line reads (the quotes around a token go
    // with it, and a quoted value around them then reads on), so the line is redacted again until
    // a round hides nothing: a redacted line stays as it is when redacted again. Each round hides
    // at least one character that is not a replacement, so the rounds end; a line that still
    // changes after a few is hidden whole.
    constexpr int mostRounds = 8;
    QString current = text;
    for (int round = 0; round < mostRounds; ++round) {
        QString next;
        if (!redactRound(current, next)) {
            return current;
        }
        current = std::move(next);
    }
    return redactedLine;
}

QByteArray SafeLogSanitizer::redactBytes(const QByteArray& bytes) {
    return encodeKeepingBytes(redact(decodeKeepingBytes(bytes)));
}

} // namespace brannox
