#include "logging/safe_log_sanitizer.h"

#include <QRegularExpression>

#include <array>

namespace brannox {

namespace {

struct Redaction {
    QRegularExpression pattern;
    QString replacement;
};

const std::array<Redaction, 4>& redactions() {
    constexpr auto options = QRegularExpression::CaseInsensitiveOption;
    static const std::array<Redaction, 4> rules{{
        // The secret path segment of service links; the query and fragment stay visible.
        {QRegularExpression(
             QStringLiteral(R"((https?://[^\s?#]+/(?:api/)?(?:sub|reserve|connect)/)[^\s?#]+)"),
             options),
         QStringLiteral("\\1[redacted]")},
        // Bearer tokens, the authorization label included. Any white space counts between the
        // words (a no-break space too), or a token behind one would stay in the clear.
        {QRegularExpression(
             QStringLiteral(R"((?:authorization\s*[:=]\s*bearer\s+|bearer\s+)[A-Za-z0-9._~-]+)"),
             options | QRegularExpression::UseUnicodePropertiesOption),
         QStringLiteral("Bearer [redacted]")},
        // Token values in query strings and key=value text.
        {QRegularExpression(QStringLiteral(R"((token|auth_token|access_token)=([^&\s]+))"),
                            options),
         QStringLiteral("\\1=[redacted]")},
        // UUIDs of versions 1 to 5, such as the installation id.
        {QRegularExpression(
             QStringLiteral(
                 R"(\b[0-9a-f]{8}-[0-9a-f]{4}-[1-5][0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}\b)"),
             options),
         QStringLiteral("[uuid-redacted]")},
    }};
    return rules;
}

// Every rule needs one of these fragments to match; a line with none of them is returned as it
// is without running the expressions (most log lines).
bool mayHoldSecret(const QString& text) {
    return text.contains(QLatin1String("://")) ||
           text.contains(QLatin1String("bearer"), Qt::CaseInsensitive) ||
           text.contains(QLatin1String("token="), Qt::CaseInsensitive) ||
           text.contains(QLatin1Char('-'));
}

} // namespace

QString SafeLogSanitizer::redact(const QString& text) {
    if (!mayHoldSecret(text)) {
        return text;
    }
    QString result = text;
    for (const auto& rule : redactions()) {
        result.replace(rule.pattern, rule.replacement);
    }
    return result;
}

} // namespace brannox
