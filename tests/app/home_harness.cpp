/*
 * Runs a real home controller against a test world and temporary folders and records what it
 * reports. The constructor prepares folders and defaults, a test adjusts them, and start() turns
 * them into services and connects the recorders. finish() takes it all down in a fixed order:
 * idle, exit request, log flush, release, wait for the destruction. Because a released controller
 * may live on while its work ends, a guarded pointer follows it after the handle is gone. The
 * fixture's helpers read the world's and the harness's records, and its TearDown runs the same
 * shutdown after each test.
 */
#include "home_harness.h"

#include "api/tamsel_api_client.h"
#include "common/errors.h"
#include "common/timed_wait.h"
#include "engine/runtime_files.h"
#include "engine/tamsel_vpn_engine.h"
#include "identity/windows_device_store.h"
#include "logging/safe_file_logger.h"
#include "platform/preferences_store.h"
#include "platform/secret_protector.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>

#include "test_files.h"

namespace brannox::testing {

using namespace std::chrono_literals;

namespace {
// Turns a failed write into an exception, so a test stops at its set-up instead of running on
// without the file.
void writeOrThrow(const QString& path, const QByteArray& bytes) {
    if (!writeFileBytes(path, bytes)) {
        throw std::runtime_error("cannot write " + path.toStdString());
    }
}
} // namespace

HomeHarness::HomeHarness(world::TestWorld& world) : m_world(world) {
    engineSettings.applicationDir = appDir();
    engineSettings.workingDirectory = m_userDir.filePath(QStringLiteral("work"));
    QDir().mkpath(engineSettings.workingDirectory);
    // Taken when the harness is constructed, so the world must already have set its PATH;
    // HomeWorldTest declares the world before the harness for this.
    engineSettings.environment = QProcessEnvironment::systemEnvironment(); // the world's PATH
    engineSettings.environment.insert(QStringLiteral("APPDATA"), appDataDir());
    engineSettings.environment.insert(QStringLiteral("PROGRAMDATA"), programDataDir());
    if (world.urls().api.isEmpty()) {
        apiBaseUrl = QStringLiteral("http://127.0.0.1:9"); // no emulator: nothing answers
    } else {
        apiBaseUrl = world.urls().api;
    }
    keyPath = m_userDir.filePath(QStringLiteral("keys/preferences.key"));
    // The path is worked out at each open, and the counter tells a test how often the store was
    // opened.
    openPreferences = [this] {
        ++preferencesOpens;
        return PreferencesStore::open(preferencesPath());
    };
    world.installSingBox(appDir());
    writeVersionAsset(R"({"version": "1.13.4"})");
}

// finish() has little left to do if TearDown already ran it. The wait matters because the signal
// handlers and the console callback hold a pointer to this harness, and the temporary folders go
// with it.
HomeHarness::~HomeHarness() {
    finish();
    waitUntilDestroyed();
}

QString HomeHarness::assetDir() const {
    return QDir(appDir()).filePath(QStringLiteral("data/assets"));
}

// Lies under appDataDir(), the folder the engine's environment gets as APPDATA.
QString HomeHarness::preferencesPath() const {
    return m_userDir.filePath(QStringLiteral("Roaming/Tamsel VPN/preferences.json"));
}

QString HomeHarness::logDir() const {
    return m_userDir.filePath(QStringLiteral("Local/TamselVPN/logs"));
}

QString HomeHarness::programDataDir() const {
    return m_userDir.filePath(QStringLiteral("ProgramData"));
}

QString HomeHarness::appDataDir() const {
    return m_userDir.filePath(QStringLiteral("Roaming"));
}

QString HomeHarness::executablePath() const {
    return QDir(appDir()).filePath(QStringLiteral("Brannox VPN.exe"));
}

QString HomeHarness::deviceFilePath() const {
    return QDir(programDataDir()).filePath(QStringLiteral("TamselVPN/device.id"));
}

void HomeHarness::writePreferences(const QJsonObject& values) const {
    writeOrThrow(preferencesPath(), QJsonDocument(values).toJson());
}

void HomeHarness::writeVersionAsset(const QByteArray& content) const {
    writeOrThrow(
        QDir(assetDir()).filePath(QStringLiteral("third_party/sing-box/sing-box-version.json")),
        content);
}

// The settings are read here, at start(), so a test has to change them earlier. The desktop is the
// exception: it is shared, so switching clipboardWorks later still takes effect.
HomeServices HomeHarness::_buildServices() {
    HomeServices services;
    services.fileLogger = std::make_unique<SafeFileLogger>(logDir(), logMaxBytes);
    services.api = std::make_unique<TamselApiClient>(apiBaseUrl, m_world.urls().updateMirrors);
    services.engine = std::make_unique<TamselVpnEngine>(nullptr, nullptr, engineSettings);
    services.protector =
        makeProtector ? makeProtector(keyPath) : createUserSecretProtector(keyPath);
    // The device store gets its own environment with PROGRAMDATA redirected, which keeps the
    // machine's real folder out of the test.
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("PROGRAMDATA"), programDataDir());
    services.deviceStore = std::make_unique<WindowsDeviceStore>(environment, regLimit);
    services.openPreferences = openPreferences;
    services.installedVersion = installedVersion;
    services.console = [this](const QString& line) {
        console.append(line);
    };
    services.osVersionText = osVersionText;
    services.clock = clock;
    services.desktop = desktop;
    services.assetDir = assetDir();
    services.executablePath = executablePath();
    const world::TestWorld::Urls urls = m_world.urls();
    // Taken from the harness and not from the world's addresses, so a test can point the
    // controller at another API.
    services.deployment.apiBaseUrl = apiBaseUrl;
    services.deployment.updateManifestUrls = urls.updateMirrors;
    services.deployment.telegramTarget = urls.telegram;
    services.deployment.youtubeTarget = urls.youtube;
    services.deployment.russianSiteTarget = urls.shop;
    services.deployment.publicIpServices = urls.ipEcho;
    services.timeouts = timeouts;
    return services;
}

TamselHomeState& HomeHarness::start() {
    // The constructor already starts the initialisation; the signals of its first steps come
    // before anything can be connected, so the first recorded state is taken right after.
    m_home = TamselHomeState::create(_buildServices());
    states.append(m_home->fields());
    // Through the sender: a released controller may still report while its work winds down.
    TamselHomeState* home = m_home.get();
    QObject::connect(home, &TamselHomeState::changed,
                     [this, home] { states.append(home->fields()); });
    QObject::connect(home, &TamselHomeState::updateOffered,
                     [this](const AppUpdateInfo& update) { offeredUpdates.append(update); });
    QObject::connect(m_home.get(), &TamselHomeState::snackRequested,
                     [this](const QString& text) { snacks.append(text); });
    return *m_home;
}

// Needs a started controller, since the handle is used without a check.
void HomeHarness::waitForInitialization() {
    QCoro::waitFor(m_home->_startApplicationInitialization());
}

void HomeHarness::waitUntilIdle() {
    waitForInitialization();
    // A timeout marks the test as failed but does not stop it, so the shutdown that called this
    // still goes on.
    EXPECT_TRUE(waitUntil([this] { return m_home->backgroundWorkCount() == 0; }, 30s))
        << "background work still running";
    // Preference writes are made on the next turn of the loop.
    QCoro::waitFor(delayFor(20ms));
}

void HomeHarness::finish() {
    // Nothing was started, or the controller was already finished or released; only the
    // destruction may still be pending.
    if (!m_home) {
        waitUntilDestroyed();
        return;
    }
    waitUntilIdle();
    QCoro::waitFor(m_home->onExitRequested());
    // Flushed while the services can still be reached; once the handle is reset, logFileBytes()
    // has no logger to flush.
    m_home->services().fileLogger->flush();
    destroyWithoutExit();
    waitUntilDestroyed();
}

void HomeHarness::destroyWithoutExit() {
    // Must come before the reset: the guarded pointer needs the live object and turns null by
    // itself when that object is destroyed.
    m_released = m_home.get();
    m_home.reset();
}

HomeStateHandle HomeHarness::release() {
    m_home->services().fileLogger->flush();
    m_released = m_home.get();
    return std::move(m_home);
}

void HomeHarness::waitUntilDestroyed() {
    if (!m_released) {
        // Null means that nothing was released or that the controller is already gone.
        return;
    }
    EXPECT_TRUE(waitUntil([this] { return m_released.isNull(); }, 30s))
        << "the released controller's background work never ended";
}

QStringList HomeHarness::logFileNames() const {
    QStringList names;
    // Counts down because the highest number is the oldest file: tamsel.2.log, tamsel.1.log, then
    // tamsel.log, so the joined bytes read in time order.
    for (int n = 5; n >= 1; --n) {
        const QString name = QStringLiteral("tamsel.%1.log").arg(n);
        if (QFile::exists(QDir(logDir()).filePath(name))) {
            names.append(name);
        }
    }
    if (QFile::exists(QDir(logDir()).filePath(QStringLiteral("tamsel.log")))) {
        names.append(QStringLiteral("tamsel.log"));
    }
    return names;
}

QByteArray HomeHarness::logFileBytes() const {
    if (m_home) {
        m_home->services().fileLogger->flush();
    }
    QByteArray bytes;
    for (const QString& name : logFileNames()) {
        bytes += readFileBytes(QDir(logDir()).filePath(name));
    }
    return bytes;
}

QStringList HomeHarness::logMessages() const {
    QStringList messages;
    for (const QByteArray& line : logFileBytes().split('\n')) {
        const QString text = QString::fromUtf8(line).trimmed();
        if (!text.isEmpty()) {
            // Cuts through the first space. A line without one stays whole, as indexOf gives -1
            // and mid starts at 0.
            messages.append(text.mid(text.indexOf(u' ') + 1)); // drop the time stamp
        }
    }
    return messages;
}

QByteArray HomeHarness::preferencesFileBytes() const {
    return readFileBytes(preferencesPath());
}

QJsonObject HomeHarness::storedPreferences() const {
    // A missing or malformed file gives an empty object, not an error.
    return QJsonDocument::fromJson(preferencesFileBytes()).object();
}

QJsonArray HomeWorldTest::requestsTo(const QString& endpoint) const {
    QJsonArray matching;
    for (const QJsonValue& entry : world.requestLog()) {
        if (entry[QStringLiteral("endpoint")].toString() == endpoint) {
            matching.append(entry);
        }
    }
    return matching;
}

TamselHomeState& HomeWorldTest::startAndSettle() {
    TamselHomeState& home = harness.start();
    harness.waitUntilIdle();
    return home;
}

void HomeWorldTest::leaveOwnTunnelRunning() {
    const RuntimeFiles files(harness.engineSettings);
    // Written first, because the sing-box started below is given this path.
    files.writeConfig(QStringLiteral(R"({
  "inbounds": [{"type": "tun", "tag": "tun-in", "interface_name": "Brannox-TUN",
                "address": ["172.27.255.1/30"], "auto_route": true}],
  "outbounds": [{"type": "vless", "tag": "FI-Reality", "server": "127.0.0.1", "server_port": 443,
                 "uuid": "bf000d23-0752-40b4-affe-68f7707a9661"}],
  "route": {"final": "FI-Reality"}
})"));
    files.writeOwnedPid(world.startForeignSingBox(files.configPath()));
    // The tunnel counts as up once a route over the configured interface shows. A failed ASSERT
    // leaves only this helper, not the calling test.
    ASSERT_TRUE(
        waitUntil([this] { return !world.routes(QStringLiteral("Brannox-TUN")).isEmpty(); }));
}

QStringList HomeWorldTest::stages() const {
    QStringList labels;
    for (const auto& entry : harness.fields().connectionTimings.entries()) {
        labels.append(entry.stage);
    }
    return labels;
}

QStringList HomeWorldTest::attempts() const {
    QStringList lines;
    for (const QString& line : harness.logMessages()) {
        if (line.startsWith(QLatin1String("start: "))) {
            // Drops the 7 characters of "start: ", so "start: FI-Reality attempt 1" becomes
            // "FI-Reality attempt 1".
            lines.append(line.mid(7));
        }
    }
    return lines;
}

void HomeWorldTest::expectNothingRunning() const {
    EXPECT_TRUE(world.leftoverProcesses().isEmpty())
        << world.leftoverProcesses().join(u'\n').toStdString();
    EXPECT_EQ(world.activeNode().toStdString(), std::string());
}

void HomeWorldTest::TearDown() {
    // Comes first so that requests made during the shutdown are checked too.
    harness.finish();
    const QJsonArray unexpected = world.unexpectedRequests();
    EXPECT_TRUE(unexpected.isEmpty()) << QJsonDocument(unexpected).toJson().toStdString();
}

} // namespace brannox::testing
