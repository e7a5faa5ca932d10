// The shortcut repair against the test world's desktop and Start-menu folders: what it removes,
// what it keeps, what it writes, and the one log line of each outcome.

#include "windows_startup/windows_startup.h"

#include "event_wait.h"
#include "temp_env.h"
#include "test_files.h"
#include "test_world.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace brannox {
using namespace testing;
namespace {

using namespace std::chrono_literals;

// Shortcuts here are small text files with a Target= line, so a test can plant one and read back
// what the migration wrote. GoogleTest builds a new fixture for each test, so no folder contents
// carry over.
class ShortcutMigrationTest : public ::testing::Test {
protected:
    QString shortcut(const char* location, const char* name) const {
        return QDir(world.shellDir())
            .filePath(QLatin1String(location) + u'/' + QLatin1String(name));
    }
    // The ASSERT leaves only this helper when writing fails; the calling test records the failure
    // and carries on.
    void writeShortcut(const char* location, const char* name, const QString& target) const {
        const QString path = shortcut(location, name);
        QDir().mkpath(QFileInfo(path).absolutePath());
        ASSERT_TRUE(writeFileBytes(path, (QStringLiteral("Target=") + target + u'\n').toUtf8()));
    }
    // Takes the text after the first Target= up to the line end: "Target=C:\a.exe\n" gives
    // "C:\a.exe". Content without Target= gives an empty string.
    QString targetOf(const char* location, const char* name) const {
        const QString content = QString::fromUtf8(readFileBytes(shortcut(location, name)));
        return content.section(QStringLiteral("Target="), 1).section(u'\n', 0, 0);
    }
    // Blocks until the migration task finishes, so the log callback and the list it captures by
    // reference outlive their use. Returns the logged lines in order.
    QStringList migrate(const QString& target, std::chrono::milliseconds limit = 12s) {
        QStringList lines;
        const std::function<void(const QString&)> log = [&lines](const QString& line) {
            lines.append(line);
        };
        QCoro::waitFor(migrateWindowsShortcuts(log, target, limit));
        return lines;
    }

    world::TestWorld world{world::TestWorld::Options{false}};
    QTemporaryDir install;
};

// The target's file name decides, not the link's: two links are both called TamselVPN.lnk, yet the
// one pointing to Solitaire.exe stays. The mixed-case brannox vpn.EXE still counts as the client.
// No file is created at exe; its path is only compared as text.
TEST_F(ShortcutMigrationTest, OldShortcutsOfTheClientGoForeignOnesStay) {
    const QString exe = install.filePath(QStringLiteral("Brannox VPN.exe"));
    writeShortcut("Desktop", "Tamsel VPN.lnk", QStringLiteral("C:\\Old\\TamselVPN.exe"));
    writeShortcut("Desktop", "TamselVPN.lnk", QStringLiteral("C:\\Games\\Solitaire.exe"));
    writeShortcut("StartMenu/Programs", "TamselVPN.lnk", QStringLiteral("C:\\B\\brannox vpn.EXE"));

    EXPECT_EQ(migrate(exe), QStringList{QStringLiteral("Brannox shortcuts verified")});
    EXPECT_FALSE(QFile::exists(shortcut("Desktop", "Tamsel VPN.lnk")));
    EXPECT_EQ(targetOf("Desktop", "TamselVPN.lnk"), QStringLiteral("C:\\Games\\Solitaire.exe"));
    EXPECT_FALSE(QFile::exists(shortcut("StartMenu/Programs", "TamselVPN.lnk")));
    EXPECT_EQ(targetOf("Desktop", "Brannox VPN.lnk"), exe);
    EXPECT_EQ(targetOf("StartMenu/Programs", "Brannox VPN.lnk"), exe);

    // Twice: one current shortcut per place, rewritten.
    EXPECT_EQ(migrate(exe), QStringList{QStringLiteral("Brannox shortcuts verified")});
    // The wildcard would also list a second link such as "Brannox VPN (2).lnk", which a check for
    // the expected name alone would miss.
    for (const char* location : {"Desktop", "StartMenu/Programs"}) {
        const QStringList links = QDir(QDir(world.shellDir()).filePath(QLatin1String(location)))
                                      .entryList({QStringLiteral("Brannox*")}, QDir::Files);
        EXPECT_EQ(links, QStringList{QStringLiteral("Brannox VPN.lnk")}) << location;
    }
}

// The old executable beside the running one goes only if its product name matches and it is not
// itself the target. In the last row the product name does match, so the file name of the target
// is what keeps it.
TEST_F(ShortcutMigrationTest, StaleSiblingExecutable) {
    const QString sibling = install.filePath(QStringLiteral("TamselVPN.exe"));
    const struct {
        const char* name;
        const char* runningAs;
        QByteArray siblingContent;
        bool siblingRemoved;
    } rows[] = {
        {"ours, from an earlier archive", "Brannox VPN.exe", "MZ\nProductName=Tamsel VPN\n", true},
        {"another product's", "Brannox VPN.exe", "MZ\nProductName=Tamsel Office\n", false},
        {"the running executable itself", "TamselVPN.exe", "MZ\nProductName=Brannox VPN\n", false},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        // Written anew for each row, because the first row's migration deletes it.
        ASSERT_TRUE(writeFileBytes(sibling, row.siblingContent));
        migrate(install.filePath(QLatin1String(row.runningAs)));
        EXPECT_EQ(!QFile::exists(sibling), row.siblingRemoved);
    }
}

TEST_F(ShortcutMigrationTest, EveryOutcomeIsOneLogLine) {
    const QString exe = install.filePath(QStringLiteral("Brannox VPN.exe"));
    world.setToolFailure(QStringLiteral("powershell"), 1,
                         QStringLiteral("Access to the path is denied."), true);
    EXPECT_EQ(migrate(exe),
              QStringList{QStringLiteral(
                  "shortcut migration skipped: exit=1 Access to the path is denied.")});

    // The short limit makes the hanging tool run into the timeout quickly instead of after the
    // default 12 seconds.
    world.setToolHangOnce(QStringLiteral("powershell"));
    EXPECT_EQ(migrate(exe, 500ms), QStringList{QStringLiteral("shortcut migration timed out")});
    // The process may end a little after the timeout is logged, so its disappearance is polled
    // for.
    EXPECT_TRUE(waitUntil([this] { return world.leftoverProcesses().isEmpty(); }))
        << "asked to end";

    // Replacing PATH leaves no tool to be found there, and it lasts until the end of the test, so
    // this case comes after those that need the tool.
    ScopedEnv noTools("PATH", QStringLiteral("/nonexistent"));
    const QStringList missing = migrate(exe);
    // Stops the test unless there is exactly one line, since first() must not be called on an
    // empty list.
    ASSERT_EQ(missing.size(), 1);
    EXPECT_TRUE(missing.first().startsWith(QStringLiteral("shortcut migration skipped: ")))
        << missing.first().toStdString();
}

} // namespace
} // namespace brannox
