/*
 * Points the services of this process at a running test world. The addresses in emulator/urls.json
 * are read first, so a world that cannot be used is turned down before the environment or the disk
 * is changed. After that the environment is set, the sing-box files are put in place, and the
 * engine settings and deployment go to HomeServices::forThisProcess. The environment changes hold
 * for the whole process and are not undone here.
 */
#include "app/test_world_services.h"

#include "common/json_parse.h"
#include "engine/engine_settings.h"
#include "platform/app_paths.h"
#include "test_world_paths.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace brannox {

namespace {

QString member(const Json& urls, const char* name) {
    return QString::fromStdString(jsonMemberText(urls, name));
}

// A member that is missing or not a list gives an empty list, so a lone string is dropped rather
// than wrapped. Items that are not strings are taken in their text form: ["a", 5] gives "a" and
// "5".
QStringList listMember(const Json& urls, const char* name) {
    QStringList values;
    if (const Json* list = jsonMember(urls, name); list && list->is_array()) {
        for (const Json& item : *list) {
            values.append(QString::fromStdString(jsonTextForm(item)));
        }
    }
    return values;
}

// A variable that is set but empty counts as absent. The folder is made only when its path is
// used, so a value already present leaves the disk untouched.
void setUnlessPresent(const char* variable, const QString& value) {
    if (qEnvironmentVariableIsEmpty(variable)) {
        QDir().mkpath(value);
        qputenv(variable, QDir::toNativeSeparators(value).toLocal8Bit());
    }
}

} // namespace

std::variant<HomeServices, QString> servicesForTestWorld(const QString& worldDir) {
    const QDir world(QFileInfo(worldDir).absoluteFilePath());
    QFile urlsFile(world.filePath(QStringLiteral("emulator/urls.json")));
    if (!urlsFile.open(QIODevice::ReadOnly)) {
        return QStringLiteral("no running test world in %1 (emulator/urls.json is missing)")
            .arg(world.path());
    }
    Json urls;
    try {
        const QByteArray text = urlsFile.readAll();
        urls = parseJsonText(
            std::string_view(text.constData(), static_cast<std::size_t>(text.size())));
    } catch (const std::exception&) {
        return QStringLiteral("the test world's emulator/urls.json is not readable");
    }

    // Before any service reads the environment.
    qputenv("BRANNOX_WORLD_DIR", QDir::toNativeSeparators(world.path()).toLocal8Bit());
    // The world's own tools folder (it may leave tools out), else all the stand-ins.
    const QString worldTools = world.filePath(QStringLiteral("tools"));
    const QString tools =
        QFileInfo(worldTools).isDir() ? worldTools : QStringLiteral(BRANNOX_WORLD_TOOLS_DIR);
    qputenv("PATH", QFile::encodeName(tools) + QDir::listSeparator().toLatin1() + qgetenv("PATH"));
    setUnlessPresent("USERPROFILE", world.filePath(QStringLiteral("user")));
    setUnlessPresent("APPDATA", world.filePath(QStringLiteral("user/AppData/Roaming")));
    setUnlessPresent("LOCALAPPDATA", world.filePath(QStringLiteral("user/AppData/Local")));
    setUnlessPresent("PROGRAMDATA", world.filePath(QStringLiteral("ProgramData")));

    const QString applicationDir = world.filePath(QStringLiteral("app"));
    const QString assetDir = applicationAssetDir(applicationDir);
    const QString singBox =
        QDir(assetDir).filePath(QStringLiteral("third_party/sing-box/sing-box.exe"));
    // Neither link nor copy creates missing parent folders, so this has to come before both.
    QDir().mkpath(QFileInfo(singBox).absolutePath());
    if (!QFileInfo::exists(singBox)) {
        QFile::link(QStringLiteral(BRANNOX_WORLD_SING_BOX), singBox);
    }
    const QString versionFile =
        QDir(assetDir).filePath(QStringLiteral("third_party/sing-box/sing-box-version.json"));
    if (!QFileInfo::exists(versionFile)) {
        QFile::copy(QStringLiteral(BRANNOX_WORLD_SING_BOX_VERSION_FILE), versionFile);
    }

    EngineSettings engine = EngineSettings::forThisProcess();
    engine.applicationDir = applicationDir;
    Deployment deployment = Deployment::builtIn();
    // A key absent from urls.json replaces the built-in value with an empty one; it does not fall
    // back to it.
    deployment.apiBaseUrl = member(urls, "api");
    deployment.updateManifestUrls = listMember(urls, "updateMirrors");
    deployment.telegramTarget = member(urls, "telegram");
    deployment.youtubeTarget = member(urls, "youtube");
    deployment.russianSiteTarget = member(urls, "shop");
    deployment.publicIpServices = listMember(urls, "ipEcho");
    return HomeServices::forThisProcess(std::move(engine), std::move(deployment), assetDir);
}

} // namespace brannox
