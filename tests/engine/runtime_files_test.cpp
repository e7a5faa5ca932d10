/*
 * Checks where the engine's runtime files live and how its config and PID file are written, read
 * and removed, all inside temporary folders. A RuntimeFiles is built from settings alone; the
 * folder is created and tightened when runtimeDir() is called, so each test can lay out folders,
 * links or plain files first and then watch the lookup react. The PID file serves two questions
 * that must stay apart: which process id it holds, and whether it exists at all.
 */
#include "engine/runtime_files.h"

#include "common/errors.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include "test_files.h"

#include <gtest/gtest.h>

namespace brannox {
namespace {

using testing::readFileBytes;
using testing::writeFileBytes;

// Names every base folder inside the temporary one without creating any of them. The environment
// starts empty, so the host's own PROGRAMDATA or USERPROFILE cannot steer a test towards real
// folders.
EngineSettings settingsIn(const QTemporaryDir& dir) {
    EngineSettings settings;
    settings.applicationDir = dir.filePath(QStringLiteral("app"));
    settings.workingDirectory = dir.filePath(QStringLiteral("cwd"));
    settings.environment = QProcessEnvironment();
    settings.environment.insert(QStringLiteral("PROGRAMDATA"),
                                dir.filePath(QStringLiteral("programdata")));
    return settings;
}

// PROGRAMDATA comes first, then a ProgramData folder under USERPROFILE, then one under the working
// directory. APPDATA is set in every row as a decoy that must not be chosen.
TEST(RuntimeFilesTest, RuntimeFolderFromTheEnvironment) {
    QTemporaryDir dir;
    const QString sep = QDir::separator();
    struct Row {
        std::optional<QString> programData;
        std::optional<QString> userProfile;
        QString expectedBase;
    };
    // Where only administrators write (never under the user's own APPDATA).
    const Row rows[] = {
        {dir.filePath(QStringLiteral("programdata")), dir.filePath(QStringLiteral("profile")),
         dir.filePath(QStringLiteral("programdata"))},
        {std::nullopt, dir.filePath(QStringLiteral("profile")),
         dir.filePath(QStringLiteral("profile/ProgramData"))},
        {std::nullopt, std::nullopt, dir.filePath(QStringLiteral("cwd/ProgramData"))},
    };
    for (const auto& row : rows) {
        EngineSettings settings = settingsIn(dir);
        // Drops the PROGRAMDATA that settingsIn() has put in; otherwise the second and third rows
        // would never reach their fallbacks.
        settings.environment = QProcessEnvironment();
        settings.environment.insert(QStringLiteral("APPDATA"),
                                    dir.filePath(QStringLiteral("roam")));
        if (row.programData) {
            settings.environment.insert(QStringLiteral("PROGRAMDATA"), *row.programData);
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

// Off Windows the folders are owner-only; a folder or file there that is a link is refused or
// left alone, never followed.
TEST(RuntimeFilesTest, PrivateFolderAndNoLinks) {
    QTemporaryDir dir;
    const RuntimeFiles files(settingsIn(dir));
    const QString product = dir.filePath(QStringLiteral("programdata/Tamsel VPN"));
    ASSERT_TRUE(QDir().mkpath(product));
    // 0x7777 grants every read, write and execute bit, so the product folder starts wide open. It
    // was made after `files` was built, which means the lookup below has to tighten a folder that
    // already exists, not just the one it creates.
    ASSERT_TRUE(QFile::setPermissions(product, QFileDevice::Permissions(0x7777)));
    const QString runtime = files.runtimeDir();
    for (const QString& folder : {product, runtime}) {
        EXPECT_EQ(QFileInfo(folder).permissions() &
                      (QFileDevice::ReadGroup | QFileDevice::WriteGroup | QFileDevice::ExeGroup |
                       QFileDevice::ReadOther | QFileDevice::WriteOther | QFileDevice::ExeOther),
                  QFileDevice::Permissions())
            << folder.toStdString();
    }

    // A PID file that is a link names nothing and is no evidence; the config is not written
    // through a link either.
    const QString elsewhere = dir.filePath(QStringLiteral("elsewhere"));
    // The target holds a well-formed id on purpose: if the link were followed, readOwnedPid()
    // would return 4242 instead of nullopt.
    ASSERT_TRUE(writeFileBytes(elsewhere, "4242"));
    ASSERT_TRUE(QFile::link(elsewhere, files.pidFilePath()));
    EXPECT_EQ(files.readOwnedPid(), std::nullopt);
    EXPECT_FALSE(files.pidFileExists());
    // Writing the PID through a link is skipped without an exception, while writeConfig() below
    // throws. The target's content is compared once, after both attempts.
    files.writeOwnedPid(77);
    // Removes the entry at the PID path itself; removing a link leaves its target in place, which
    // the later comparison needs.
    ASSERT_TRUE(QFile::remove(files.pidFilePath()));
    ASSERT_TRUE(QFile::link(elsewhere, files.configPath()));
    EXPECT_THROW(files.writeConfig(QStringLiteral("{}")), std::exception);
    EXPECT_EQ(readFileBytes(elsewhere), QByteArray("4242")) << "the target was never written";

    // A runtime folder that is a link is moved aside (its target untouched) and made anew.
    QTemporaryDir other;
    const RuntimeFiles planted(settingsIn(other));
    const QString target = other.filePath(QStringLiteral("target"));
    ASSERT_TRUE(QDir().mkpath(target));
    ASSERT_TRUE(QDir().mkpath(other.filePath(QStringLiteral("programdata/Tamsel VPN"))));
    const QString link = other.filePath(QStringLiteral("programdata/Tamsel VPN/runtime"));
    // The link has to be in place before the first lookup, because runtimeDir() is what finds and
    // replaces it.
    ASSERT_TRUE(QFile::link(target, link));
    EXPECT_EQ(planted.runtimeDir(), QDir::toNativeSeparators(link));
    EXPECT_TRUE(QFileInfo(link).isDir());
    // isDir() follows links and would be true for the old link too, so only this check shows that
    // a real folder has taken its place.
    EXPECT_FALSE(QFileInfo(link).isSymLink());
    planted.writeOwnedPid(5);
    EXPECT_TRUE(QDir(target).isEmpty()) << "nothing written through the link";

    // A product folder that cannot be made a folder fails the lookup.
    QTemporaryDir blocked;
    const RuntimeFiles refused(settingsIn(blocked));
    // With a plain file where the PROGRAMDATA folder should be, no product folder can be made
    // beneath it. The constructor still succeeds; the exception comes from the lookup.
    ASSERT_TRUE(writeFileBytes(blocked.filePath(QStringLiteral("programdata")), "a file"));
    EXPECT_THROW(refused.runtimeDir(), TamselApiException);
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

    // Passing an id makes the removal conditional: the file goes only if it still holds that id. A
    // caller ending process 99 therefore cannot delete the record of process 4242.
    files.clearOwnedPid(99); // holds another id: kept
    EXPECT_TRUE(files.pidFileExists());
    files.clearOwnedPid(4242);
    EXPECT_FALSE(files.pidFileExists());

    // Whitespace around the number is dropped, but the rest must be one whole number: "12 34"
    // gives nullopt, not 12.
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

// None of these files exists, so the list holds candidates in order of preference and is not
// filtered by what is on disk. The inner order differs by base: the application folder tries
// data/assets first, the working directory tries third_party first.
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

// The first config is 1012 characters long and the second 22, so a write that did not replace the
// old content would leave a tail of x's after the closing brace. The Cyrillic name also shows that
// the text is stored as UTF-8.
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
