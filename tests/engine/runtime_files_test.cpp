#include "engine/runtime_files.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include "test_files.h"

#include <gtest/gtest.h>

namespace brannox {
namespace {

using testing::readFileBytes;
using testing::writeFileBytes;

EngineSettings settingsIn(const QTemporaryDir& dir) {
    EngineSettings settings;
    settings.applicationDir = dir.filePath(QStringLiteral("app"));
    settings.workingDirectory = dir.filePath(QStringLiteral("cwd"));
    settings.environment = QProcessEnvironment();
    settings.environment.insert(QStringLiteral("APPDATA"), dir.filePath(QStringLiteral("roaming")));
    return settings;
}

TEST(RuntimeFilesTest, RuntimeFolderFromTheEnvironment) {
    QTemporaryDir dir;
    const QString sep = QDir::separator();
    struct Row {
        std::optional<QString> appData;
        std::optional<QString> userProfile;
        QString expectedBase;
    };
    const Row rows[] = {
        {dir.filePath(QStringLiteral("roaming")), dir.filePath(QStringLiteral("profile")),
         dir.filePath(QStringLiteral("roaming"))},
        {std::nullopt, dir.filePath(QStringLiteral("profile")),
         dir.filePath(QStringLiteral("profile/AppData/Roaming"))},
        {std::nullopt, std::nullopt, dir.filePath(QStringLiteral("cwd/AppData/Roaming"))},
    };
    for (const auto& row : rows) {
        EngineSettings settings = settingsIn(dir);
        settings.environment = QProcessEnvironment();
        if (row.appData) {
            settings.environment.insert(QStringLiteral("APPDATA"), *row.appData);
        }
        if (row.userProfile) {
            settings.environment.insert(QStringLiteral("USERPROFILE"), *row.userProfile);
        }
        const RuntimeFiles files(settings);
        const QString runtime =
            QDir::toNativeSeparators(row.expectedBase + QStringLiteral("/Tamsel VPN/runtime"));
        EXPECT_EQ(files.runtimeDir(), runtime);
        EXPECT_TRUE(QDir(runtime).exists()) << "created on lookup";
        EXPECT_EQ(files.configPath(), runtime + sep + QStringLiteral("tamsel-sing-box.json"));
        EXPECT_EQ(files.pidFilePath(), runtime + sep + QStringLiteral("tamsel-sing-box.pid"));
    }
}

TEST(RuntimeFilesTest, PidFile) {
    QTemporaryDir dir;
    const RuntimeFiles files(settingsIn(dir));
    EXPECT_EQ(files.readOwnedPid(), std::nullopt);
    files.clearOwnedPid(); // nothing to clear: no failure

    files.writeOwnedPid(4242);
    QFile file(files.pidFilePath());
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), QByteArray("4242")); // no line break
    file.close();
    EXPECT_EQ(files.readOwnedPid(), 4242);

    files.clearOwnedPid(99); // holds another id: kept
    EXPECT_TRUE(files.pidFileExists());
    files.clearOwnedPid(4242);
    EXPECT_FALSE(files.pidFileExists());

    const std::pair<QByteArray, std::optional<qint64>> contents[] = {
        {" 17\r\n", 17},
        {"abc", std::nullopt},
        {"", std::nullopt},
        {"12 34", std::nullopt},
    };
    for (const auto& [content, expected] : contents) {
        ASSERT_TRUE(writeFileBytes(files.pidFilePath(), content));
        EXPECT_EQ(files.readOwnedPid(), expected) << content.toStdString();
    }
    // Text that is not a number is no id, but is still evidence, and an expected-id clear of a
    // file that does not hold that id leaves it; a plain clear removes it.
    ASSERT_TRUE(writeFileBytes(files.pidFilePath(), "garbage"));
    files.clearOwnedPid(5);
    EXPECT_TRUE(files.pidFileExists());
    files.clearOwnedPid();
    EXPECT_FALSE(files.pidFileExists());
}

TEST(RuntimeFilesTest, SingBoxSearchOrderPrefersTheApplicationsOwnFolders) {
    QTemporaryDir dir;
    const RuntimeFiles files(settingsIn(dir));
    const auto native = [&](const char* relative) {
        return QDir::toNativeSeparators(dir.filePath(QString::fromLatin1(relative)));
    };
    EXPECT_EQ(files.singBoxSearchPaths(),
              (QStringList{native("app/data/assets/third_party/sing-box/sing-box.exe"),
                           native("app/third_party/sing-box/sing-box.exe"),
                           native("cwd/third_party/sing-box/sing-box.exe"),
                           native("cwd/data/assets/third_party/sing-box/sing-box.exe")}));
}

TEST(RuntimeFilesTest, ConfigIsReplacedWhole) {
    QTemporaryDir dir;
    const RuntimeFiles files(settingsIn(dir));
    files.writeConfig(QStringLiteral("{\"long\": \"%1\"}").arg(QString(1000, u'x')));
    files.writeConfig(QStringLiteral("{\"server\": \"Германия\"}"));
    QFile file(files.configPath());
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(QString::fromUtf8(file.readAll()), QStringLiteral("{\"server\": \"Германия\"}"));
}

} // namespace
} // namespace brannox
