#include "logging/safe_file_logger.h"

#include <QDir>
#include <QFile>
#include <QProcessEnvironment>
#include <QRegularExpression>
#include <QTemporaryDir>

#include "test_files.h"

#include <atomic>

#include <gtest/gtest.h>

namespace brannox {
namespace {

using testing::readFileBytes;
using testing::writeFileBytes;

TEST(UtcTimestampTest, MicrosecondsOnlyWhenNotZero) {
    using namespace std::chrono;
    const sys_days day = year{2026} / 12 / 15;
    const auto base = time_point_cast<system_clock::duration>(day + 10h + 27min + 16s);
    EXPECT_EQ(utcTimestamp(base), QStringLiteral("2026-12-15T10:27:16.000Z"));
    EXPECT_EQ(utcTimestamp(base + 123ms), QStringLiteral("2026-12-15T10:27:16.123Z"));
    EXPECT_EQ(utcTimestamp(base + 123456us), QStringLiteral("2026-12-15T10:27:16.123456Z"));
    EXPECT_EQ(utcTimestamp(base + 7us), QStringLiteral("2026-12-15T10:27:16.000007Z"));
}

TEST(SafeFileLoggerTest, FolderFromTheEnvironment) {
    const QString sep = QDir::separator();
    const auto path = [&](std::initializer_list<const char*> parts) {
        QStringList list;
        for (const char* part : parts) {
            list << QString::fromLatin1(part);
        }
        return list.join(sep);
    };
    struct Row {
        const char* localAppData;
        const char* userProfile;
        QString expected;
    };
    const Row rows[] = {
        {"/l", "/u", path({"/l", "TamselVPN", "logs"})},
        {nullptr, "/u", path({"/u", "AppData", "Local", "TamselVPN", "logs"})},
        {nullptr, nullptr, path({"/cwd", "AppData", "Local", "TamselVPN", "logs"})},
        {"", "", path({"/cwd", "AppData", "Local", "TamselVPN", "logs"})},
    };
    for (const auto& row : rows) {
        QProcessEnvironment env;
        if (row.localAppData) {
            env.insert(QStringLiteral("LOCALAPPDATA"), QString::fromLatin1(row.localAppData));
        }
        if (row.userProfile) {
            env.insert(QStringLiteral("USERPROFILE"), QString::fromLatin1(row.userProfile));
        }
        EXPECT_EQ(SafeFileLogger::defaultDirectoryPath(env, QStringLiteral("/cwd")),
                  QDir::toNativeSeparators(row.expected));
    }
}

TEST(SafeFileLoggerTest, LinesAreStampedRedactedInOrderWithCrLf) {
    QTemporaryDir dir;
    const QString folder = dir.filePath(QStringLiteral("a/b/logs")); // parents are created
    SafeFileLogger logger(folder);
    EXPECT_EQ(logger.directoryPath(), folder);
    for (int i = 0; i < 500; ++i) {
        logger.write(QStringLiteral("line %1 auth_token=secret%1").arg(i));
    }
    logger.write(QStringLiteral("Кириллица"));
    logger.flush();
    const QStringList lines =
        QString::fromUtf8(readFileBytes(logger.currentFilePath())).split(QStringLiteral("\r\n"));
    ASSERT_EQ(lines.size(), 502); // the last line ends with CR LF too
    EXPECT_TRUE(lines.last().isEmpty());
    static const QRegularExpression stamp(
        QStringLiteral(R"(^\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.(\d{3}|\d{6})Z (.*)$)"));
    for (int i = 0; i < 500; ++i) {
        const auto match = stamp.match(lines[i]);
        ASSERT_TRUE(match.hasMatch()) << lines[i].toStdString();
        EXPECT_EQ(match.captured(2), QStringLiteral("line %1 auth_token=[redacted]").arg(i));
    }
    EXPECT_TRUE(lines[500].endsWith(QStringLiteral(" Кириллица")));
}

TEST(SafeFileLoggerTest, RotatesOnlyFromTheLimitOn) {
    QTemporaryDir dir;
    SafeFileLogger logger(dir.path());
    const struct {
        qsizetype existing;
        bool rotated;
    } rows[] = {{524287, false}, {524288, true}};
    for (const auto& row : rows) {
        QFile::remove(logger.rotatedFilePath(1));
        ASSERT_TRUE(writeFileBytes(logger.currentFilePath(), QByteArray(row.existing, 'x')));
        logger.write(QStringLiteral("next"));
        logger.flush();
        const auto current = readFileBytes(logger.currentFilePath());
        if (row.rotated) {
            EXPECT_EQ(readFileBytes(logger.rotatedFilePath(1)).size(), row.existing);
            EXPECT_TRUE(current.endsWith(" next\r\n"));
            EXPECT_FALSE(current.startsWith('x'));
        } else {
            EXPECT_FALSE(QFile::exists(logger.rotatedFilePath(1)));
            EXPECT_GT(current.size(), 524288); // one more line may pass the limit
        }
    }
}

TEST(SafeFileLoggerTest, SixRotationsKeepCurrentAndFiveNumberedFiles) {
    QTemporaryDir dir;
    // A small limit: every line fills the file, so each next line rotates.
    SafeFileLogger logger(dir.path(), 10, 5);
    for (int i = 0; i <= 6; ++i) {
        logger.write(QStringLiteral("generation %1").arg(i));
    }
    logger.flush();
    EXPECT_TRUE(readFileBytes(logger.currentFilePath()).endsWith("generation 6\r\n"));
    for (int n = 1; n <= 5; ++n) {
        EXPECT_TRUE(readFileBytes(logger.rotatedFilePath(n))
                        .endsWith(QStringLiteral("generation %1\r\n").arg(6 - n).toUtf8()))
            << n;
    }
    EXPECT_FALSE(QFile::exists(logger.rotatedFilePath(6)));
    const QStringList files = QDir(dir.path()).entryList(QDir::Files);
    EXPECT_EQ(files.size(), 6) << files.join(u',').toStdString(); // generation 0 is gone
}

TEST(SafeFileLoggerTest, UnwritableFolderLosesLinesQuietly) {
    QTemporaryDir dir;
    const QString blocker = dir.filePath(QStringLiteral("file"));
    ASSERT_TRUE(writeFileBytes(blocker, "not a folder"));
    SafeFileLogger logger(blocker + QStringLiteral("/logs")); // cannot be created
    logger.write(QStringLiteral("lost"));
    logger.flush();
    EXPECT_FALSE(QFile::exists(logger.currentFilePath()));
}

TEST(SafeFileLoggerTest, FailedWritesDoNotStopLaterOnesAndAreCounted) {
    QTemporaryDir dir;
    const QString folder = dir.filePath(QStringLiteral("logs"));
    SafeFileLogger logger(folder);
    // The current file's place is taken by a folder, so appending fails.
    ASSERT_TRUE(QDir().mkpath(logger.currentFilePath()));
    logger.write(QStringLiteral("dropped one"));
    logger.write(QStringLiteral("dropped two"));
    logger.flush();
    ASSERT_TRUE(QDir(logger.currentFilePath()).removeRecursively());
    logger.write(QStringLiteral("kept"));
    logger.write(QStringLiteral("next"));
    logger.flush();
    const QStringList lines = QString::fromUtf8(readFileBytes(logger.currentFilePath()))
                                  .split(QStringLiteral("\r\n"), Qt::SkipEmptyParts);
    ASSERT_EQ(lines.size(), 3) << lines.join(u'|').toStdString();
    EXPECT_TRUE(lines[0].endsWith(
        QStringLiteral(" log lines lost: 2 (the log file could not be written)")));
    EXPECT_TRUE(lines[1].endsWith(QStringLiteral(" kept")));
    EXPECT_TRUE(lines[2].endsWith(QStringLiteral(" next"))) << "counted once";
}

// Windows refuses to rename a file another program holds open (an indexer, a virus scanner, an
// editor). A short hold is waited out; a long one postpones the rotation and loses nothing.
TEST(SafeFileLoggerTest, RotationWhoseRenameIsRefusedIsRetriedOrPostponed) {
    const struct {
        const char* name;
        int refusals; // renames of the current file refused before one succeeds
        bool rotatedAtOnce;
    } rows[] = {
        {"held for a moment", 2, true},
        {"held longer", 1000, false},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        QTemporaryDir dir;
        std::atomic<int> refusalsLeft = row.refusals;
        std::atomic<int> attempts = 0;
        const auto renamer = [&](const QString& from, const QString& to) {
            if (from.endsWith(QStringLiteral("tamsel.log"))) {
                ++attempts;
                if (refusalsLeft > 0) {
                    --refusalsLeft;
                    return false;
                }
            }
            return QFile::rename(from, to);
        };
        SafeFileLogger logger(dir.path(), 1000, 5, {}, renamer);
        ASSERT_TRUE(writeFileBytes(logger.currentFilePath(), QByteArray(1000, 'x')));
        logger.write(QStringLiteral("first"));
        logger.flush();
        EXPECT_EQ(QFile::exists(logger.rotatedFilePath(1)), row.rotatedAtOnce);
        if (row.rotatedAtOnce) {
            EXPECT_EQ(attempts, 3);
            EXPECT_TRUE(readFileBytes(logger.currentFilePath()).endsWith(" first\r\n"));
            continue;
        }
        // The file grows on past its limit, says why, and the next lines do not try again.
        const int triedOnce = attempts;
        EXPECT_GE(triedOnce, 2);
        logger.write(QStringLiteral("second"));
        logger.flush();
        EXPECT_EQ(attempts, triedOnce) << "no new attempt before another limit's worth";
        const QString current = QString::fromUtf8(readFileBytes(logger.currentFilePath()));
        EXPECT_TRUE(current.startsWith(QString(1000, u'x')));
        EXPECT_TRUE(current.contains(
            QStringLiteral(" log rotation postponed: %1 could not be renamed, writing on\r\n")
                .arg(QDir::toNativeSeparators(logger.currentFilePath()))));
        EXPECT_TRUE(current.endsWith(QStringLiteral(" second\r\n")));

        // Let go: the next rotation point moves the whole file, nothing lost, nothing doubled.
        refusalsLeft = 0;
        const QString filler = QStringLiteral("filler ").repeated(150).trimmed();
        logger.write(filler);
        logger.write(QStringLiteral("third"));
        logger.flush();
        const QString rotated = QString::fromUtf8(readFileBytes(logger.rotatedFilePath(1)));
        EXPECT_TRUE(rotated.endsWith(filler + QStringLiteral("\r\n")));
        EXPECT_TRUE(rotated.contains(QStringLiteral(" second\r\n")));
        EXPECT_EQ(rotated.count(QStringLiteral(" first\r\n")), 1);
        EXPECT_TRUE(readFileBytes(logger.currentFilePath()).endsWith(" third\r\n"));
        EXPECT_FALSE(QFile::exists(logger.rotatedFilePath(2))) << "no older file dropped";
    }
}

// A planted link in the log folder must not turn the elevated client's writes, renames and
// deletions onto another file.
TEST(SafeFileLoggerTest, NeverWritesRenamesOrDeletesThroughALink) {
    const struct {
        const char* name;
        const char* link; // under the temporary folder; it points to the victim folder or file
        bool toFolder;    // the link points to the victim folder, not the victim file
        bool stillLogs;   // lines still reach tamsel.log
    } rows[] = {
        {"log folder", "TamselVPN/logs", true, false},
        {"folder holding the log folder", "TamselVPN", true, false},
        {"current file", "TamselVPN/logs/tamsel.log", false, false},
        // The rotation cannot finish: the current file grows on.
        {"newest rotated file", "TamselVPN/logs/tamsel.1.log", false, true},
        {"oldest rotated file", "TamselVPN/logs/tamsel.5.log", false, true},
        {"middle rotated file", "TamselVPN/logs/tamsel.3.log", false, true},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        QTemporaryDir root;
        const QString victimFolder = root.filePath(QStringLiteral("victim"));
        const QString victimFile = victimFolder + QStringLiteral("/victim.txt");
        ASSERT_TRUE(writeFileBytes(victimFile, "keep"));
        const QString link = root.filePath(QLatin1String(row.link));
        QDir().mkpath(QFileInfo(link).absolutePath());
        ASSERT_TRUE(QFile::link(row.toFolder ? victimFolder : victimFile, link));
        const QString logs = root.filePath(QStringLiteral("TamselVPN/logs"));
        if (!row.toFolder) {
            // Full files all around, so that the next line rotates.
            for (const QString& name :
                 {QStringLiteral("tamsel.log"), QStringLiteral("tamsel.1.log"),
                  QStringLiteral("tamsel.2.log"), QStringLiteral("tamsel.3.log"),
                  QStringLiteral("tamsel.4.log"), QStringLiteral("tamsel.5.log")}) {
                const QString path = logs + QLatin1Char('/') + name;
                if (!QFileInfo(path).isSymLink()) {
                    ASSERT_TRUE(writeFileBytes(path, QByteArray(100, 'x')));
                }
            }
        }
        QStringList console;
        {
            SafeFileLogger logger(logs, 100, 5,
                                  [&console](const QString& line) { console.append(line); });
            logger.write(QStringLiteral("first"));
            logger.write(QStringLiteral("second"));
        }
        EXPECT_EQ(QDir(victimFolder).entryList(QDir::Files | QDir::Hidden),
                  QStringList{QStringLiteral("victim.txt")});
        EXPECT_EQ(readFileBytes(victimFile), QByteArray("keep"));
        EXPECT_TRUE(QFileInfo(link).isSymLink()) << "the link itself stays";
        ASSERT_EQ(console.size(), 1);
        EXPECT_EQ(
            console[0],
            QStringLiteral("log file skipped: %1 is a link").arg(QDir::toNativeSeparators(link)));
        EXPECT_EQ(readFileBytes(logs + QStringLiteral("/tamsel.log")).contains("second"),
                  row.stillLogs);
    }
}

TEST(SafeFileLoggerTest, DestructionWritesWhatIsStillQueued) {
    QTemporaryDir dir;
    QString path;
    {
        SafeFileLogger logger(dir.path());
        path = logger.currentFilePath();
        for (int i = 0; i < 200; ++i) {
            logger.write(QStringLiteral("l%1").arg(i));
        }
    }
    EXPECT_EQ(readFileBytes(path).count("\r\n"), 200);
}

} // namespace
} // namespace brannox
