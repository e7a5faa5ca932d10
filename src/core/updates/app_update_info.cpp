/*
 * Reads an update manifest into plain fields, then answers how to show it, whether it is newer
 * than the installed version and whether its link may be opened. Reading rejects nothing: missing
 * texts stay empty and missing numbers become 0, so the checks are left to the other methods.
 */
#include "updates/app_update_info.h"

#include "common/user_texts.h"

#include <QUrl>

namespace brannox {

namespace {
QString memberText(const Json& object, std::string_view key) {
    return QString::fromStdString(jsonMemberText(object, key)).trimmed();
}
} // namespace

AppUpdateInfo AppUpdateInfo::fromJson(const Json& manifest) {
    AppUpdateInfo info;
    info.version = memberText(manifest, "version");
    info.build = jsonMemberInt(manifest, "build", 0);
    // The first link member present and not null decides, even when it is empty.
    for (const char* key : {"download_url", "portable_url", "installer_url", "exe_url"}) {
        const Json* member = jsonMember(manifest, key);
        if (member && !member->is_null()) {
            info.downloadUrl = QString::fromStdString(jsonTextForm(*member)).trimmed();
            break;
        }
    }
    info.sha256 = memberText(manifest, "sha256");
    info.sizeBytes = jsonMemberInt(manifest, "size_bytes", 0);
    // Notes that are not a list leave the entries empty, and blank notes are dropped.
    if (const Json* notes = jsonMember(manifest, "notes"); notes && notes->is_array()) {
        for (const Json& note : *notes) {
            const QString text = QString::fromStdString(jsonTextForm(note)).trimmed();
            if (!text.isEmpty()) {
                info.notes.append(text);
            }
        }
    }
    return info;
}

QString AppUpdateInfo::displayVersion() const {
    QString text = version.isEmpty() ? texts::newVersion() : version;
    if (build >= 1) {
        text += QLatin1Char('+') + QString::number(build);
    }
    return text;
}

QString AppUpdateInfo::displaySize() const {
    if (sizeBytes <= 0) {
        return {};
    }
    // Divides by 1024 * 1024 and keeps one decimal: 15728640 bytes give "15.0 MB".
    return QString::number(static_cast<double>(sizeBytes) / 1048576.0, 'f', 1) +
           QStringLiteral(" MB");
}

bool AppUpdateInfo::isNewerThan(const AppVersion& installed) const {
    if (!installed.isSet()) {
        return false;
    }
    // The build goes in separately, and a positive one outranks a suffix in the version text:
    // "2.0.0+7" with build 9 is compared as 2.0.0+9. A version text that does not parse is not
    // newer.
    const auto announced = AppVersion::tryParse(version, QString::number(build));
    return announced && announced->isNewerThan(installed);
}

bool AppUpdateInfo::hasOpenableDownload() const {
    // Only a web link is offered or opened; a manifest cannot make the client run or open
    // anything else.
    const QUrl url(downloadUrl, QUrl::StrictMode);
    const QString scheme = url.scheme().toLower();
    return url.isValid() && !url.host().isEmpty() &&
           (scheme == QLatin1String("https") || scheme == QLatin1String("http"));
}

} // namespace brannox
