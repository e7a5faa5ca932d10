#pragma once

#include "common/json.h"
#include "updates/app_version.h"

#include <QString>
#include <QStringList>

namespace brannox {

// An update manifest as the client reads it.
struct AppUpdateInfo {
    QString version;     // announced version text, trimmed; may be empty
    qint64 build = 0;    // 0 when absent
    QString downloadUrl; // may be empty
    QString sha256;      // shown to the user, not verified
    qint64 sizeBytes = 0;
    QStringList notes; // one entry per line, no empty entries

    static AppUpdateInfo fromJson(const Json& manifest);

    // "2.0.0+9", "новая версия" when the version is empty; the build only when it is 1 or more.
    QString displayVersion() const;
    // "15.0 MB", or "" when the size is unknown.
    QString displaySize() const;
    // The announced version is newer than a set installed version.
    bool isNewerThan(const AppVersion& installed) const;
    // Both a version and a build above 0: a manifest worth offering.
    bool isUsable() const { return !version.isEmpty() && build > 0; }
    // A download link the client may open: http or https only.
    bool hasOpenableDownload() const;
};

} // namespace brannox
