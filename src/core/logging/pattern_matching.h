#pragma once

#include <QRegularExpression>
#include <QString>
#include <QStringView>

#include <algorithm>

namespace brannox::redaction {

inline constexpr auto caseless =
    QRegularExpression::CaseInsensitiveOption | QRegularExpression::UseUnicodePropertiesOption;

inline QRegularExpression caselessPattern(const QString& pattern) {
    return QRegularExpression(pattern, caseless);
}

// Calls onMatch for every match of the pattern in the text, left to right without overlaps.
// False when the expression engine gave up (too long a text, too much work).
template <typename OnMatch>
bool forEachMatch(const QRegularExpression& pattern, QStringView text, OnMatch onMatch,
                  int resumeGroup = 0, qsizetype from = 0) {
    while (from < text.size()) {
        const QRegularExpressionMatch match = pattern.match(text, from);
        if (!match.isValid()) {
            return false;
        }
        if (!match.hasMatch()) {
            return true;
        }
        onMatch(match);
        const qsizetype resume = resumeGroup > 0 ? match.capturedStart(resumeGroup) : -1;
        from = resume > match.capturedStart(0)
                   ? resume
                   : std::max(match.capturedEnd(0), match.capturedStart(0) + 1);
    }
    return true;
}

} // namespace brannox::redaction
