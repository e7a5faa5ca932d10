#pragma once

// A headless home controller for tests: its services built around one test world and temporary
// folders, every changed() and snackRequested() recorded, the console captured, and waits for the
// work the controller starts without waiting.

#include "app/tamsel_home_state.h"
#include "engine/engine_settings.h"
#include "platform/desktop_port.h"

#include "event_wait.h"
#include "task_outcome.h"
#include "test_world.h"

#include <QJsonObject>
#include <QPointer>
#include <QStringList>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>

namespace brannox {

class PreferencesStore;
class SecretProtector;

// Preconditions that belong to flows of later screens (the connect flow sets trafficVerified,
// for instance), and the controller's private steps a test drives one by one.
struct HomeStateTestAccess {
    static void change(TamselHomeState& home, const std::function<void(HomeFields&)>& assign) {
        home._changeState(assign);
    }
    static QCoro::Task<void> loadSingBoxVersion(TamselHomeState& home) {
        return home._loadSingBoxVersion();
    }
};

namespace testing {

// The desktop of a test: what was copied, what was opened, and a clipboard that may refuse.
class FakeDesktop : public DesktopPort {
public:
    bool copyText(const QString& text) override {
        if (!clipboardWorks) {
            return false;
        }
        copied.append(text);
        return true;
    }
    bool openExternal(const QUrl& url) override {
        opened.append(url);
        return openWorks;
    }
    void selectionHaptic() override { ++haptics; }

    bool clipboardWorks = true;
    bool openWorks = true;
    QStringList copied;
    QList<QUrl> opened;
    int haptics = 0;
};

class HomeHarness {
public:
    explicit HomeHarness(world::TestWorld& world);
    ~HomeHarness();
    HomeHarness(const HomeHarness&) = delete;
    HomeHarness& operator=(const HomeHarness&) = delete;

    // --- what a test may change before start() ---
    EngineSettings engineSettings; // temporary folders, the world's PATH
    HomeTimeouts timeouts;
    QString apiBaseUrl; // the emulator's API
    std::function<AppVersion()> installedVersion = [] {
        return AppVersion(2, 4, 1, 57);
    };
    std::function<QString()> osVersionText = [] {
        return QStringLiteral("Windows 11 Pro 10.0.22631");
    };
    // The controller's clock (local time); tests move it for the daily update throttle.
    std::function<QDateTime()> clock = [] {
        return QDateTime::currentDateTime();
    };
    std::shared_ptr<FakeDesktop> desktop = std::make_shared<FakeDesktop>();
    qint64 logMaxBytes = 524288;
    std::chrono::milliseconds regLimit{2000};
    QString keyPath; // the AES key file of the protector
    // Makes the protector of the credentials (the real one by default).
    std::function<std::unique_ptr<SecretProtector>(const QString& keyPath)> makeProtector;
    // Opens the preferences store; the default opens preferencesPath() and counts the opens.
    std::function<std::shared_ptr<PreferencesStore>()> openPreferences;

    // The preferences file as an earlier run left it (values as given, plain text).
    void writePreferences(const QJsonObject& values) const;
    // The sing-box version asset's content (the default is {"version": "1.13.4"}).
    void writeVersionAsset(const QByteArray& content) const;

    // --- running ---
    // Builds the services and the controller, which starts its initialisation at once.
    TamselHomeState& start();
    TamselHomeState& home() const { return *m_home; }
    const HomeFields& fields() const { return m_home->fields(); }
    bool started() const { return m_home != nullptr; }

    // The running initialisation has ended (either way).
    void waitForInitialization();
    // The initialisation has ended and nothing the controller started without waiting still runs.
    void waitUntilIdle();
    // Exit request (silent engine stop), idle, then the controller and its services are gone;
    // the folders stay for inspection. Called by the destructor too.
    void finish();
    // The controller is released with no exit request first, as when its screen goes away: it
    // leaves the screen at once and is destroyed once its background work has ended.
    void destroyWithoutExit();
    // Hands the controller over (for an exit path that releases it itself).
    HomeStateHandle release();
    // A released controller has really been destroyed (fails the test after 30 s).
    void waitUntilDestroyed();
    bool destroyed() const { return m_released.isNull(); }

    // --- records ---
    QList<HomeFields> states; // the fields at every changed()
    QStringList snacks;
    QList<AppUpdateInfo> offeredUpdates; // every updateOffered()
    QStringList console;
    int preferencesOpens = 0;

    // The log files, oldest rotated file first, each line without its time stamp.
    QStringList logMessages() const;
    // Every log file's bytes (current and rotated), for searching.
    QByteArray logFileBytes() const;
    QStringList logFileNames() const;
    QJsonObject storedPreferences() const;
    QByteArray preferencesFileBytes() const;

    // --- folders ---
    QString appDir() const { return m_appDir.path(); }
    QString assetDir() const;
    QString preferencesPath() const;
    QString logDir() const;
    QString programDataDir() const;
    QString appDataDir() const;
    QString deviceFilePath() const;
    // The executable the desktop shortcuts point at ("Brannox VPN.exe" in the application folder).
    QString executablePath() const;

private:
    HomeServices _buildServices();

    world::TestWorld& m_world;
    QTemporaryDir m_appDir;
    QTemporaryDir m_userDir;
    HomeStateHandle m_home;
    QPointer<TamselHomeState> m_released;
};

// A fixture with a fresh world (emulator running) and a harness on it.
class HomeWorldTest : public ::testing::Test {
protected:
    world::TestWorld world;
    HomeHarness harness{world};

    // The emulator's requests to one endpoint ("register-device", "server-catalog", ...).
    QJsonArray requestsTo(const QString& endpoint) const;
    // Starts the controller and waits until the initialisation and the deferred sync are done.
    TamselHomeState& startAndSettle();
    // What an earlier run leaves when it ends without stopping its tunnel: the FI-Reality
    // configuration, its sing-box still running with the TUN up, and the PID file.
    void leaveOwnTunnelRunning();
    // The stage labels of the current connection, in order.
    QStringList stages() const;
    // The attempts the connect flow made: "tag attempt N" each, from the log.
    QStringList attempts() const;
    void expectNothingRunning() const;
    void TearDown() override;
};

} // namespace testing
} // namespace brannox
