/*
 * Turns a configuration path into a checked configuration, or reports the first failure and
 * returns nothing. The stages run in a fixed order: read, decode, set up the log, report
 * deprecations, report a build error. Failures before the log is set up go through the static
 * fatal(), which needs no configured instance.
 */
#include "sing_box/config_check.h"
#include "sing_box/sing_box_commands.h"
#include "sing_box/sing_box_log.h"

#include <QFile>
#include <QtGlobal>

namespace brannox::world {

std::optional<Json> loadAndCheckConfig(const QString& path, SingBoxLog& log, bool forRun) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        SingBoxLog::fatal(
            QStringLiteral("read config at %1: open %1: The system cannot find the file specified.")
                .arg(path));
        return std::nullopt;
    }
    const ConfigCheckResult result = checkConfig(path.toStdString(), file.readAll().toStdString());
    if (result.decodeError) {
        SingBoxLog::fatal(QString::fromStdString(*result.decodeError));
        return std::nullopt;
    }
    const Json* logSection = jsonMember(result.config, "log");
    if (logSection && logSection->is_object()) {
        const Json* disabled = jsonMember(*logSection, "disabled");
        const Json* timestamp = jsonMember(*logSection, "timestamp");
        // Must come before the deprecation loop, whose messages go through this log. An absent
        // `disabled` or `timestamp` counts as false.
        log.configure(disabled && *disabled == true,
                      QString::fromStdString(jsonMemberText(*logSection, "level")),
                      QString::fromStdString(jsonMemberText(*logSection, "output")),
                      timestamp && *timestamp == true);
    }
    for (const Deprecation& deprecation : result.deprecations) {
        const QString message = QString::fromStdString(deprecation.message);
        // A switched-on feature warns and the loop goes on; the first one not switched on ends
        // loading. With two deprecations and just the first enabled, the output is a warning, an
        // error and the fatal hint, and a build error is not reported.
        if (deprecationSwitchOn(qEnvironmentVariable(deprecation.variable.c_str()))) {
            log.write(LogLevel::Warn, message);
            continue;
        }
        log.write(LogLevel::Error, message);
        SingBoxLog::fatal(
            QStringLiteral("to continuing using this feature, set environment variable %1=true")
                .arg(QString::fromStdString(deprecation.variable)));
        return std::nullopt;
    }
    if (result.buildError) {
        const QString message = QString::fromStdString(*result.buildError);
        SingBoxLog::fatal(forRun ? QStringLiteral("create service: ") + message : message);
        return std::nullopt;
    }
    return result.config;
}

} // namespace brannox::world
