/*
 * Parses version texts of three numbers with an optional build suffix, and orders, prints and
 * hashes the result. Parsing either yields a complete version or nothing, and the build may come
 * from the suffix or from a separate text.
 */
#include "updates/app_version.h"

#include "common/number_text.h"

#include <QHashFunctions>
#include <QRegularExpression>

namespace brannox {

namespace {
std::optional<std::int64_t> parseNumber(const QString& text) {
    return parseDecimalInteger(text.toStdString());
}
} // namespace

std::optional<AppVersion> AppVersion::tryParse(const QString& versionText,
                                               const QString& buildText) {
    // \d and \s stay ASCII: the expression is not in Unicode mode.
    static const QRegularExpression pattern(
        QStringLiteral("^\\s*(\\d+)\\.(\\d+)\\.(\\d+)(?:\\+(\\d+))?\\s*$"));
    const auto match = pattern.match(versionText);
    if (!match.hasMatch()) {
        return std::nullopt;
    }
    const auto major = parseNumber(match.captured(1));
    const auto minor = parseNumber(match.captured(2));
    const auto patch = parseNumber(match.captured(3));
    if (!major || !minor || !patch) {
        return std::nullopt; // a number too large for 64 bits
    }
    const auto given = parseNumber(buildText.trimmed());
    const std::optional<std::int64_t> suffix =
        match.hasCaptured(4) ? parseNumber(match.captured(4)) : std::nullopt;
    // A suffix too large for 64 bits rejects the whole version, whereas an unreadable separate
    // build is ignored.
    if (match.hasCaptured(4) && !suffix) {
        return std::nullopt;
    }
    std::int64_t build = 0;
    // A positive separate build wins, then the suffix, then a separate build of 0 or less:
    // "1.2.3+7" with "9" gives build 9, with "0" it gives 7.
    if (given && *given > 0) {
        build = *given;
    } else if (suffix) {
        build = *suffix;
    } else if (given) {
        build = *given;
    }
    return AppVersion(*major, *minor, *patch, build);
}

int AppVersion::compareTo(const AppVersion& other) const {
    // The first differing number decides, compared as a number: 1.10.0 is above 1.9.9 because 10 >
    // 9. The build counts only when the other three are equal.
    for (const auto& [mine, theirs] :
         {std::pair{m_major, other.m_major}, std::pair{m_minor, other.m_minor},
          std::pair{m_patch, other.m_patch}, std::pair{m_build, other.m_build}}) {
        if (mine != theirs) {
            return mine < theirs ? -1 : 1;
        }
    }
    return 0;
}

QString AppVersion::versionName() const {
    return QStringLiteral("%1.%2.%3").arg(m_major).arg(m_minor).arg(m_patch);
}

QString AppVersion::display() const {
    return versionName() + QLatin1Char('+') + QString::number(m_build);
}

size_t qHash(const AppVersion& version, size_t seed) noexcept {
    // Hashes the same four numbers that compareTo looks at, so versions that compare as 0 get the
    // same hash for a given seed.
    return qHashMulti(seed, version.major(), version.minor(), version.patch(), version.build());
}

} // namespace brannox
