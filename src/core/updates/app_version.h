#pragma once

#include <QString>
#include <QtGlobal>

#include <compare>
#include <cstdint>
#include <functional>
#include <optional>

namespace brannox {

// The client's four-number version: major.minor.patch and a build number.
class AppVersion {
public:
    constexpr AppVersion() = default;
    constexpr AppVersion(std::int64_t major, std::int64_t minor, std::int64_t patch,
                         std::int64_t build)
        : m_major(major), m_minor(minor), m_patch(patch), m_build(build) {}

    // "1.2.3" or "1.2.3+7" with an optional separate build text; a separately given build
    // number of 1 or more wins over the "+N" suffix.
    static std::optional<AppVersion> tryParse(const QString& versionText, const QString& buildText);

    std::int64_t major() const { return m_major; }
    std::int64_t minor() const { return m_minor; }
    std::int64_t patch() const { return m_patch; }
    std::int64_t build() const { return m_build; }

    // At least one number is above zero; 0.0.0+0 is the empty version.
    bool isSet() const { return m_major > 0 || m_minor > 0 || m_patch > 0 || m_build > 0; }

    int compareTo(const AppVersion& other) const;
    bool isNewerThan(const AppVersion& other) const { return compareTo(other) > 0; }
    bool operator==(const AppVersion& other) const = default;

    QString versionName() const; // "1.2.3"
    QString display() const;     // "1.2.3+45", the build always shown

private:
    std::int64_t m_major = 0;
    std::int64_t m_minor = 0;
    std::int64_t m_patch = 0;
    std::int64_t m_build = 0;
};

size_t qHash(const AppVersion& version, size_t seed = 0) noexcept;

} // namespace brannox

template <> struct std::hash<brannox::AppVersion> {
    size_t operator()(const brannox::AppVersion& version) const noexcept {
        return brannox::qHash(version);
    }
};
