// The automatic update check (once a run, at most once a day, offered once) and the manual check
// of the version dialog, against the emulator's three manifest mirrors.

#include "home_harness.h"

#include <QJsonArray>

namespace brannox::testing {
namespace {

const QString checkKey = QStringLiteral("last_windows_update_check_at");
// A fixed time with 123 milliseconds, so the stored text can be compared exactly and a lost
// fraction would be noticed.
const QDateTime now = QDateTime(QDate(2026, 12, 15), QTime(9, 30, 0, 123));

// Writes a time in the form the preferences are expected to hold, with three digits of
// milliseconds and no zone; now becomes 2026-12-15T09:30:00.123.
QString stored(const QDateTime& time) {
    return time.toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzz"));
}

// Gives the controller an old version and a fixed clock, so that an update is on offer and the
// daily limit can be checked to the second.
class HomeUpdatesTest : public HomeWorldTest {
protected:
    HomeUpdatesTest() {
        // Older than the world's manifest (the project's own version).
        harness.installedVersion = [] {
            return AppVersion(0, 9, 0, 1);
        };
        harness.clock = [] {
            return now;
        };
    }
    // Adds up the requests to all three mirrors since the world began. A check that needs just the
    // first mirror adds 1, and tests with several runs compare the counts before and after.
    int manifestRequests() const {
        int count = 0;
        for (const char* mirror : {"update-mirror-1", "update-mirror-2", "update-mirror-3"}) {
            count += static_cast<int>(requestsTo(QString::fromLatin1(mirror)).size());
        }
        return count;
    }
};

TEST_F(HomeUpdatesTest, FirstStartChecksStoresTheTimeAndOffersOnce) {
    TamselHomeState& home = startAndSettle();
    EXPECT_EQ(manifestRequests(), 1) << "the first mirror answered";
    ASSERT_EQ(harness.offeredUpdates.size(), 1);
    const AppUpdateInfo& offered = harness.offeredUpdates.first();
    EXPECT_TRUE(offered.isNewerThan(AppVersion(0, 9, 0, 1)));
    EXPECT_TRUE(offered.downloadUrl.startsWith(QStringLiteral("http")));
    // Both marks are set: the check was made in this run, and its offer was shown.
    EXPECT_TRUE(home.fields().updatePromptShown);
    EXPECT_TRUE(home.fields().updateCheckStarted);
    EXPECT_EQ(harness.storedPreferences()[checkKey].toString(), stored(now));

    // Once a run: a second call asks nobody and offers nothing.
    QCoro::waitFor(home._checkForUpdates());
    EXPECT_EQ(manifestRequests(), 1);
    EXPECT_EQ(harness.offeredUpdates.size(), 1);
}

TEST_F(HomeUpdatesTest, TheDailyThrottle) {
    const struct {
        const char* name;
        // The limit is a full day since the stored time: 86400 seconds allow a check, 86399 do
        // not. A time in the future gives a negative distance and so holds the check off as well,
        // while a text that is no time counts as never checked.
        QString storedTime;
        bool checks;
    } rows[] = {
        {"23 hours after the last check", stored(now.addSecs(-23 * 3600)), false},
        {"24 hours after it", stored(now.addSecs(-24 * 3600)), true},
        {"a stored time in the future", stored(now.addSecs(6 * 3600)), false},
        {"a second short of a day", stored(now.addSecs(-24 * 3600 + 1)), false},
        {"an unreadable time", QStringLiteral("gestern"), true},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        HomeHarness run(world);
        run.installedVersion = harness.installedVersion;
        run.clock = harness.clock;
        run.writePreferences({{checkKey, row.storedTime}});
        // The world is shared by all rows and keeps its requests, so each row counts only its own.
        const int before = manifestRequests();
        run.start();
        run.waitUntilIdle();
        EXPECT_EQ(manifestRequests() - before, row.checks ? 1 : 0);
        EXPECT_EQ(run.offeredUpdates.size(), row.checks ? 1 : 0);
        // A skipped check must leave the stored time as it was, even one in the future; only a
        // check that was made writes the clock's time.
        EXPECT_EQ(run.storedPreferences()[checkKey].toString(),
                  row.checks ? stored(now) : row.storedTime);
        run.finish();
    }
}

TEST_F(HomeUpdatesTest, NothingIsOfferedWithoutAnInstalledVersionOrAnOpenableLink) {
    const struct {
        const char* name;
        AppVersion installed;
        // The manifests given below announce 9.0.0 against an installed 0.9.0, so the update is
        // clearly newer and only the link can be the reason for offering nothing. The first row
        // keeps the world's manifest and lacks the installed version instead.
        QByteArray manifest; // "" for the world's own
    } rows[] = {
        {"no installed version", AppVersion(), ""},
        {"no link", AppVersion(0, 9, 0, 1),
         R"({"body": "json", "json": {"version": "9.0.0", "build": 2, "download_url": ""}})"},
        {"a link that is not a web address", AppVersion(0, 9, 0, 1),
         R"({"body": "json", "json": {"version": "9.0.0", "build": 2,
             "download_url": "file:///C:/Windows/System32/calc.exe"}})"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        if (!row.manifest.isEmpty()) {
            world.setScenarioText(QStringLiteral("update-mirror-1"), row.manifest);
        }
        HomeHarness run(world);
        // Copied so that the lambda captures a plain value of its own and does not refer to the
        // table row.
        const AppVersion installed = row.installed;
        run.installedVersion = [installed] {
            return installed;
        };
        run.start();
        run.waitUntilIdle();
        EXPECT_TRUE(run.offeredUpdates.isEmpty());
        EXPECT_FALSE(run.fields().updatePromptShown);
        run.finish();
        // The scenario lives in the shared world and would otherwise remain in force for the next
        // row.
        world.clearScenario(QStringLiteral("update-mirror-1"));
    }
}

TEST_F(HomeUpdatesTest, ManualCheckIsNeverThrottledAndChangesNothing) {
    // The stored time equals the fixed clock, so no time has passed and the automatic check is
    // skipped. Each later manifest request must then come from the manual check.
    harness.writePreferences({{checkKey, stored(now)}}); // the automatic check is held off
    TamselHomeState& home = startAndSettle();
    EXPECT_EQ(manifestRequests(), 0);

    const UpdateCheckOutcome newer = QCoro::waitFor(home.checkNow());
    EXPECT_TRUE(newer.resultText.startsWith(QStringLiteral("Доступна версия ")));
    ASSERT_TRUE(newer.offeredUpdate.has_value());
    EXPECT_EQ(newer.resultText,
              QStringLiteral("Доступна версия ") + newer.offeredUpdate->displayVersion());
    // The manual check hands its result to the caller and leaves the rest alone: no prompt mark,
    // no new stored time, no offer through the automatic way.
    EXPECT_FALSE(home.fields().updatePromptShown);
    EXPECT_EQ(harness.storedPreferences()[checkKey].toString(), stored(now));
    EXPECT_TRUE(harness.offeredUpdates.isEmpty());

    // All three mirrors have to fail, since a single one that answers would be enough for a
    // result.
    for (const char* mirror : {"update-mirror-1", "update-mirror-2", "update-mirror-3"}) {
        world.setScenario(QString::fromLatin1(mirror), {{QStringLiteral("status"), 503}});
    }
    const UpdateCheckOutcome none = QCoro::waitFor(home.checkNow());
    // When no mirror delivers a manifest, the caller gets the same text as for an up-to-date
    // installation, and no exception.
    EXPECT_EQ(none.resultText, QStringLiteral("Установлена актуальная версия"));
    EXPECT_FALSE(none.offeredUpdate.has_value());
}

} // namespace
} // namespace brannox::testing
