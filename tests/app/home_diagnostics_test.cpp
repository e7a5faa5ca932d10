// What the main screen and the diagnostics read from the controller: the status texts, the
// hidden gesture, the administrator check, the report and its copy.

#include "home_harness.h"

namespace brannox::testing {
namespace {

using namespace std::chrono_literals;

class HomeDiagnosticsTest : public HomeWorldTest {};

// Writes the fields straight into the controller and reads both texts back, so no real connection
// is needed. Each row sets every field it varies, which keeps the rows independent of their order.
TEST_F(HomeDiagnosticsTest, StatusTitleAndSubtitle) {
    TamselHomeState& home = startAndSettle();
    const struct {
        bool initialized, initializing;
        const char* initializationError;
        bool connected, connecting, trafficVerified;
        const char* vpnStatus;
        const char* title;
        const char* subtitle;
    } rows[] = {
        {false, true, "", false, false, false, "inactive", "Проверка подключения",
         "Проверяем профиль и VPN-компоненты…"},
        {false, false, "sing-box.exe не найден", false, false, false, "idle",
         "Подготовка не завершена", "Нажмите кнопку, чтобы повторить проверку"},
        {true, false, "", true, false, true, "connected", "VPN подключён",
         "Подключение проверено: 01:02:03"},
        {true, false, "", true, false, false, "connected", "VPN подключён",
         "Подключение работает: 01:02:03"},
        {true, false, "", false, true, false, "connecting", "Подключаем", "Пробуем Швецию…"},
        // Connected and connecting win over the error word.
        {true, false, "", true, false, true, "error", "VPN подключён",
         "Подключение проверено: 01:02:03"},
        {true, false, "", false, true, false, "error", "Подключаем", "Пробуем Швецию…"},
        {true, false, "", false, false, false, "error", "Ошибка подключения",
         "VPN-сервер запустился, но не передаёт трафик"},
        {true, false, "", false, false, false, "idle", "VPN отключён", "Нажмите Подключить"},
    };
    for (const auto& row : rows) {
        HomeStateTestAccess::change(home, [&row](HomeFields& f) {
            f.initialized = row.initialized;
            f.initializing = row.initializing;
            f.initializationError = QString::fromUtf8(row.initializationError);
            f.connected = row.connected;
            f.connecting = row.connecting;
            f.trafficVerified = row.trafficVerified;
            f.vpnStatus = QString::fromUtf8(row.vpnStatus);
            // Duration, stage and error text are the same in every row, so each expected subtitle
            // also shows which one was picked: a connecting row must give the stage text although
            // a duration and an error are present.
            f.durationText = QStringLiteral("01:02:03");
            f.connectionStageText = QStringLiteral("Пробуем Швецию…");
            // The stored error starts with the node tag. The disconnected error row expects the
            // text without "SW-Reality: ", so the subtitle has to drop that prefix.
            f.lastError =
                QStringLiteral("SW-Reality: VPN-сервер запустился, но не передаёт трафик");
        });
        EXPECT_EQ(home._statusTitle(), QString::fromUtf8(row.title)) << row.subtitle;
        EXPECT_EQ(home._statusSubtitle(), QString::fromUtf8(row.subtitle)) << row.title;
    }
    // Puts the controller back to initialised and disconnected before TearDown asks it to exit,
    // whichever row ran last.
    HomeStateTestAccess::change(home, [](HomeFields& f) {
        f.initialized = true;
        f.initializing = false;
        f.connected = false;
        f.connecting = false;
    });
}

// Only the tap that opens the diagnostics returns true; the taps before and after it return false.
TEST_F(HomeDiagnosticsTest, SevenVersionTapsUnlockOnce) {
    TamselHomeState& home = startAndSettle();
    harness.snacks.clear();
    // Stops one tap short of the limit. With a limit of 7 this loop makes taps 1 to 6, the next
    // call is the 7th and the last one brings the counter to 8.
    for (int tap = 1; tap < diagnosticsUnlockTapCount; ++tap) {
        EXPECT_FALSE(home._handleVersionTap()) << tap;
    }
    EXPECT_FALSE(home.fields().diagnosticsUnlocked);
    EXPECT_TRUE(harness.snacks.isEmpty());
    EXPECT_TRUE(home._handleVersionTap());
    EXPECT_TRUE(home.fields().diagnosticsUnlocked);
    EXPECT_EQ(harness.snacks, QStringList{QStringLiteral("Диагностика открыта")});
    EXPECT_FALSE(home._handleVersionTap()) << "later taps only count";
    EXPECT_EQ(home.fields().versionTapCount, diagnosticsUnlockTapCount + 1);
    EXPECT_EQ(harness.snacks.size(), 1);
}

TEST_F(HomeDiagnosticsTest, AdministratorCheckWithinItsLimit) {
    // Has to be set before the start, when the harness passes the timeouts on to the controller.
    harness.timeouts.rightsCheck = 600ms;
    TamselHomeState& home = startAndSettle();
    EXPECT_EQ(home.fields().vpnRightsStatus, QStringLiteral("не проверено"));
    QCoro::waitFor(home._refreshDiagnosticsStatus());
    EXPECT_EQ(home.fields().vpnRightsStatus, QStringLiteral("есть"));
    world.setAdmin(false);
    QCoro::waitFor(home._refreshDiagnosticsStatus());
    EXPECT_EQ(home.fields().vpnRightsStatus, QStringLiteral("нет"));
    // Slower than the dialog waits: the check goes on in the background and ends by itself.
    world.setAdmin(true);
    // 2000 ms against a limit of 600 ms: the refresh stops waiting first and reports a failed
    // check, although the world would grant the rights.
    world.setToolDelay(QStringLiteral("net"), 2000);
    QCoro::waitFor(home._refreshDiagnosticsStatus());
    EXPECT_EQ(home.fields().vpnRightsStatus, QStringLiteral("не удалось проверить"));
    // The check left behind still counts as background work, so finish() in TearDown waits for it
    // before the controller goes.
    EXPECT_GT(home.backgroundWorkCount(), 0);
}

TEST_F(HomeDiagnosticsTest, ReportLinesAndCopy) {
    // Fixed so that the date line can be compared exactly; the one-digit day, month, hour, minute
    // and second also show that the report pads with zeros.
    harness.clock = [] {
        return QDateTime(QDate(2026, 3, 5), QTime(9, 7, 3));
    };
    TamselHomeState& home = startAndSettle();
    const QStringList lines = home._buildDiagnosticsReport().split(u'\n');
    // Order counts as well as wording. 2.4.1+57 comes from the harness's default AppVersion(2, 4,
    // 1, 57) and 1.13.4 from the version asset its constructor writes.
    const QStringList expected = {
        QStringLiteral("Brannox VPN Windows"),
        QStringLiteral("Дата: 05.03.2026 09:07:03"),
        QStringLiteral("Версия приложения: 2.4.1+57"),
        QStringLiteral("Статус API: доступен"),
        QStringLiteral("Каталог серверов: актуален (4, fresh)"),
        QStringLiteral("Конфигурация VPN: не получена"),
        QStringLiteral("Права VPN: не проверено"),
        QStringLiteral("Статус VPN: отключён"),
        QStringLiteral("Выбранный сервер: Автоматически"),
        QStringLiteral("Последний сервер: Автоматически"),
        QStringLiteral("IP до VPN: не проверен"),
        QStringLiteral("IP после VPN: не проверен"),
        QStringLiteral("Проверка трафика: не проверено"),
        QStringLiteral("Проверка туннеля: не проводилась; потерь за сеанс: 0"),
        QStringLiteral("Последняя ошибка: нет"),
        QStringLiteral("Версия движка подключения: 1.13.4"),
        QStringLiteral("Локальные логи: ") + harness.logDir(),
        QStringLiteral("Тайминги подключения:"),
        QStringLiteral("нет данных"),
    };
    EXPECT_EQ(lines, expected);

    harness.snacks.clear();
    QCoro::waitFor(home._copyDiagnosticsReport());
    // The copy must equal the report built above, which is possible because the clock stands
    // still.
    EXPECT_EQ(harness.desktop->copied, QStringList{lines.join(u'\n')});
    EXPECT_EQ(harness.snacks, QStringList{QStringLiteral("Отчёт скопирован")});
    harness.desktop->clipboardWorks = false;
    QCoro::waitFor(home._copyDiagnosticsReport());
    EXPECT_EQ(harness.snacks.size(), 1) << "a refused clipboard shows nothing";
}

TEST_F(HomeDiagnosticsTest, AStoredLinkCountsAsReceivedBeforeAnyExchange) {
    harness.writePreferences({{QStringLiteral("vpnSubscriptionUrl"),
                               QStringLiteral("https://sub.brannox.example/api/sub/abc")}});
    // The failing device endpoint keeps the exchange from delivering a configuration, so the text
    // has to come from the stored link.
    world.setScenario(QStringLiteral("device"), {{QStringLiteral("status"), 500}});
    // Waits for the initialisation alone, not for idle as startAndSettle() does, so the check does
    // not depend on the deferred sync.
    TamselHomeState& home = harness.start();
    harness.waitForInitialization();
    EXPECT_FALSE(home.fields().vpnConfigReceived);
    EXPECT_EQ(home._diagnosticConfigText(), QStringLiteral("получена"));
}

} // namespace
} // namespace brannox::testing
