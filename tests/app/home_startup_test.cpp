// The controller's start-up against the test world: the first run, the deferred sync, the shared
// and retried initialisation, the stored selection, a tunnel left running, the version readings.

#include "home_harness.h"

#include "identity/device_id.h"
#include "identity/installation_hwid.h"
#include "platform/preferences_store.h"
#include "server_catalog/server_options.h"

#include <QFile>
#include <QJsonArray>
#include <QRegularExpression>

namespace brannox::testing {
namespace {

using namespace std::chrono_literals;

// The first-run test derives the device id it expects from this value, so it has to stay the same
// as the machine GUID the test world reports.
const QString worldMachineGuid = QStringLiteral("5f1d9c2e-8b7a-4c3d-9e0f-1a2b3c4d5e6f");

// The recorded state right after the initialisation reached ready.
std::optional<HomeFields> readyState(const QList<HomeFields>& states) {
    // The first match counts. Later snapshots are also initialized, but by then the deferred sync
    // may have put a token and a fresh catalog into them.
    for (const HomeFields& state : states) {
        if (state.initialized) {
            return state;
        }
    }
    // Nothing here fails the test when no snapshot reached ready, so callers assert has_value()
    // before they dereference the result.
    return std::nullopt;
}

// Keeps the order of the options, so comparing the result with a list checks the order as well as
// the content.
QStringList optionCodes(const QList<ServerOption>& options) {
    QStringList codes;
    for (const auto& option : options) {
        codes.append(option.code);
    }
    return codes;
}

// Searches inside each line, so a pattern has to bring its own ^ and $ when it is meant to cover
// the whole line. It serves log lines whose text varies, such as those with a duration.
bool containsMatch(const QStringList& lines, const QString& pattern) {
    const QRegularExpression expression(pattern);
    return std::any_of(lines.begin(), lines.end(), [&expression](const QString& line) {
        return expression.match(line).hasMatch();
    });
}

// Takes the text of a JSON array of servers, wraps it as a server envelope and lets the snapshot
// class encode it. The result is in the form that fromCache() reads, so tests can store it under
// the catalog key without spelling out the cache format.
QString catalogCache(const char* servers) {
    return ServerCatalogSnapshot::fromEnvelope(Json::parse(QStringLiteral(R"({"servers": %1})")
                                                               .arg(QString::fromUtf8(servers))
                                                               .toStdString()))
        .encodeCache();
}

// Adds no set-up of its own; the harness and the world come from the base fixture. Tests that need
// several start-ups create their own HomeHarness on the same world.
class HomeStartupTest : public HomeWorldTest {};

// Checks two moments separately: the snapshot taken when the controller became ready, which must
// not depend on any server answer, and the live fields after the deferred sync has settled.
TEST_F(HomeStartupTest, FirstRunIsReadyAtOnceAndTheDeferredSyncFillsInTheRest) {
    // Creating the controller is enough: it starts its initialisation itself.
    harness.start();
    ASSERT_TRUE(waitUntil([this] { return harness.fields().initialized; }));
    // The deferred sync may already be under way when the wait returns, so the expectations below
    // read the recorded snapshot and not the live fields.
    const auto ready = readyState(harness.states);
    ASSERT_TRUE(ready.has_value());
    EXPECT_FALSE(ready->initializing);
    EXPECT_EQ(ready->initializationError, QString());
    EXPECT_EQ(ready->vpnStatus, QStringLiteral("idle"));
    EXPECT_EQ(ready->authToken, QString());
    // Without a catalog the expected list comes from the same function the controller's module
    // offers, called with nothing. The catalog status below shows the same state in words.
    EXPECT_EQ(ready->serverOptions, _serverOptionsFromCatalog(std::nullopt));
    EXPECT_EQ(ready->selectedServerCode, QStringLiteral("AUTO"));
    EXPECT_EQ(ready->catalogStatus, QStringLiteral("не загружен"));
    EXPECT_EQ(ready->lastConnectedServer, QStringLiteral("Автоматически"));
    // No fixed value can be expected on a first run, so only the form is checked here. The exact
    // value is compared with the stored one further down.
    EXPECT_TRUE(isValidInstallationHwid(ready->installationHwid));
    EXPECT_EQ(ready->deviceId, _deviceIdFromMachineGuid(worldMachineGuid));
    EXPECT_EQ(ready->singBoxVersion, QStringLiteral("1.13.4"));
    EXPECT_EQ(ready->appVersion, AppVersion(2, 4, 1, 57));

    // From here on the deferred work is finished, so the live fields and the requests recorded by
    // the world no longer change under the checks.
    harness.waitUntilIdle();
    const HomeFields& f = harness.fields();
    // One registration with the resolved id, then the device call and the statistics.
    const QJsonArray registrations = requestsTo(QStringLiteral("register-device"));
    // The size is asserted, not just expected, because the next check indexes the first element.
    ASSERT_EQ(registrations.size(), 1);
    // The whole body is compared as text, so a change in key order, spacing or the set of keys
    // fails here even if the JSON would mean the same.
    EXPECT_EQ(registrations[0][QStringLiteral("body")].toString(),
              QStringLiteral(R"({"device_id":"%1","platform":"windows"})").arg(f.deviceId));
    EXPECT_TRUE(f.authToken.startsWith(QStringLiteral("tok_")));
    EXPECT_EQ(f.apiStatus, QStringLiteral("доступен"));
    const QJsonArray devices = requestsTo(QStringLiteral("device"));
    ASSERT_EQ(devices.size(), 1);
    // The device call carries the token that the registration brought, so the registration has to
    // be complete before this request is built.
    EXPECT_EQ(devices[0][QStringLiteral("headers")][QStringLiteral("authorization")].toString(),
              QStringLiteral("Bearer ") + f.authToken);
    const QJsonArray stats = requestsTo(QStringLiteral("device-stats"));
    ASSERT_EQ(stats.size(), 1);
    // Only this stretch of the body is fixed; other members may come before or after it. It
    // requires the two keys to be neighbours and the version 2, 4, 1, 57 to be written as
    // 2.4.1+57.
    EXPECT_TRUE(stats[0][QStringLiteral("body")].toString().contains(
        QStringLiteral(R"("vpn_status":"idle","app_version":"2.4.1+57")")));
    EXPECT_EQ(f.catalogStatus, QStringLiteral("актуален"));
    EXPECT_TRUE(f.catalogFresh);
    // AUTO comes first and is no host of the catalog: five codes here, but 4 public hosts in the
    // log line below.
    EXPECT_EQ(optionCodes(f.serverOptions),
              (QStringList{QStringLiteral("AUTO"), QStringLiteral("DE-Reality"),
                           QStringLiteral("FI-Reality"), QStringLiteral("SW-Reality"),
                           QStringLiteral("PL-Reality")}));
    const QStringList log = harness.logMessages();
    EXPECT_TRUE(containsMatch(log, QStringLiteral("^server catalog refreshed: 4 public hosts in "
                                                  "\\d+ ms$")));
    EXPECT_TRUE(containsMatch(log, QStringLiteral("^background API sync completed in \\d+ ms$")));

    // What the next start finds.
    const QJsonObject stored = harness.storedPreferences();
    EXPECT_EQ(stored[QStringLiteral("remnawave_subscription_hwid_v1")].toString(),
              f.installationHwid);
    EXPECT_EQ(stored[QStringLiteral("deviceId")].toString(), f.deviceId);
    // In memory the token starts with tok_, while the stored text starts with this prefix. A plain
    // token in the preferences would fail the check.
    EXPECT_TRUE(stored[QStringLiteral("authToken")].toString().startsWith(
        QStringLiteral("brannox-protected:")));
    // The stored text is decoded before the comparison, so this checks that the catalog survives
    // the round trip and not how the cache is spelled.
    EXPECT_EQ(ServerCatalogSnapshot::fromCache(
                  stored[QStringLiteral("windows_server_catalog_v1")].toString()),
              *f.serverCatalog);
    // The device id is kept in three places: the preferences, this registry value and a file. All
    // three must agree with the live field after the sync.
    EXPECT_EQ(world.registryValue(QStringLiteral("HKCU\\Software\\TamselVPN"),
                                  QStringLiteral("DeviceId")),
              f.deviceId);
    QFile deviceFile(harness.deviceFilePath());
    ASSERT_TRUE(deviceFile.open(QIODevice::ReadOnly));
    // The file holds the id and exactly one newline, nothing else; the comparison is byte for
    // byte.
    EXPECT_EQ(deviceFile.readAll(), f.deviceId.toUtf8() + '\n');
}

TEST_F(HomeStartupTest, CallsWhileTheInitialisationRunsShareItAndTheLoadsRunOnce) {
    TamselHomeState& home = harness.start();
    // start() has already set the initialisation going, so both calls are expected to join that
    // run. No waiting happens in between, which is why the run is still unfinished at the check
    // below.
    const auto first = home._startApplicationInitialization();
    const auto second = home._startApplicationInitialization();
    EXPECT_FALSE(first.isFinished());
    EXPECT_TRUE(first.refersToSameOperation(second));
    harness.waitUntilIdle();
    EXPECT_TRUE(home.fields().initialized);

    // Once the state is ready, a call must hand back a finished operation instead of starting the
    // loads again. The two counts below prove it for the preferences and for the sing-box version.
    const auto afterReady = home._startApplicationInitialization();
    EXPECT_TRUE(afterReady.isFinished());
    EXPECT_FALSE(afterReady.hasFailed());
    EXPECT_EQ(harness.preferencesOpens, 1);
    // The world records the runs of all its tools in one list, so the sing-box runs with version
    // as first argument have to be picked out before they are counted.
    int versionRuns = 0;
    for (const QJsonValue& run : world.toolRuns()) {
        if (run[QStringLiteral("tool")].toString() == QStringLiteral("sing-box") &&
            run[QStringLiteral("arguments")].toArray().first().toString() ==
                QStringLiteral("version")) {
            ++versionRuns;
        }
    }
    EXPECT_EQ(versionRuns, 1);
}

// Three runs in a row: the first fails on a missing sing-box.exe, the second on a locked store,
// the third succeeds. Each cause is removed before the next run, so the error text shows which run
// it belongs to.
TEST_F(HomeStartupTest, FailedInitialisationIsRetriedByTheNextCallAndByAResume) {
    const QString singBox =
        QDir(harness.assetDir()).filePath(QStringLiteral("third_party/sing-box/sing-box.exe"));
    ASSERT_TRUE(QFile::remove(singBox));
    bool storeLocked = false;
    // The flag is captured by reference, so the test can lock and unlock the store between runs
    // without replacing the function again.
    harness.openPreferences = [this, &storeLocked] {
        // Counted before the possible throw, so a failed open counts too. That gives the 3 at the
        // end of the test: one open in each of the three runs.
        ++harness.preferencesOpens;
        if (storeLocked) {
            throw std::runtime_error("preferences store is locked");
        }
        return PreferencesStore::open(harness.preferencesPath());
    };
    TamselHomeState& home = harness.start();
    // Joins the run that start() began. The handle is kept to show later that the next call gets a
    // different operation.
    const auto firstRun = home._startApplicationInitialization();
    harness.waitForInitialization();
    const QString missing = QStringLiteral("sing-box.exe не найден в сборке Brannox");
    EXPECT_FALSE(home.fields().initialized);
    EXPECT_FALSE(home.fields().initializing);
    EXPECT_EQ(home.fields().initializationError, missing);
    EXPECT_TRUE(harness.logMessages().contains(
        QStringLiteral("application initialization failed: ") + missing));
    EXPECT_FALSE(firstRun.hasFailed()) << "errors become state, callers never see them";

    // The next call starts a new run; its own failure replaces the text.
    world.installSingBox(harness.appDir());
    // With sing-box.exe installed again, the lock is the only thing left that can fail the second
    // run, so a remaining first error text would show up below.
    storeLocked = true;
    const auto secondRun = home._startApplicationInitialization();
    EXPECT_FALSE(secondRun.refersToSameOperation(firstRun));
    harness.waitForInitialization();
    // The text is the message of the thrown exception, passed on unchanged.
    EXPECT_EQ(home.fields().initializationError, QStringLiteral("preferences store is locked"));
    EXPECT_TRUE(requestsTo(QStringLiteral("register-device")).isEmpty())
        << "nothing deferred runs after a failure";

    // Returning to the foreground retries as well.
    storeLocked = false;
    // No call to the initialisation follows here: the resume alone has to start the third run.
    home.onResumed();
    ASSERT_TRUE(waitUntil([&home] { return home.fields().initialized; }));
    harness.waitUntilIdle();
    EXPECT_EQ(home.fields().initializationError, QString());
    EXPECT_EQ(home.fields().catalogStatus, QStringLiteral("актуален"));
    EXPECT_EQ(harness.preferencesOpens, 3);
}

// Each row stores a selection and possibly a cached catalog. For example, "de" becomes DE-Reality
// because the cache offers it, while " De " with a cache of Finland only falls back to AUTO. With
// no cache at all even "DE" ends as AUTO.
TEST_F(HomeStartupTest, StoredSelectionIsMigratedAndKeptOnlyWhenTheCachedCatalogOffersIt) {
    const QString germanyAndFinland = catalogCache(
        R"([{"name": "DE-Reality", "title": "Германия"}, {"name": "FI-Reality", "title": "Финляндия"}])");
    const QString finlandOnly = catalogCache(R"([{"name": "FI-Reality", "title": "Финляндия"}])");
    const struct {
        const char* stored;
        QString cache;
        // When set, this stored name is shown as it stands, so Old-Node appears although
        // FI-Reality is selected. When absent, the title of the selected option is shown.
        std::optional<QString> lastConnected;
        const char* selected;
        const char* shownServer;
        const char* catalogStatus;
    } rows[] = {
        {"de", germanyAndFinland, std::nullopt, "DE-Reality", "Германия", "локальный кеш"},
        {" De ", finlandOnly, std::nullopt, "AUTO", "Автоматически", "локальный кеш"},
        {"DE", QString(), std::nullopt, "AUTO", "Автоматически", "не загружен"},
        {"FI-Reality", finlandOnly, QStringLiteral("Old-Node"), "FI-Reality", "Old-Node",
         "локальный кеш"},
        {"nl", germanyAndFinland, std::nullopt, "AUTO", "Автоматически", "локальный кеш"},
    };
    for (const auto& row : rows) {
        // A fresh controller for each row on the shared world; the fixture's own harness is never
        // started in this test.
        HomeHarness run(world);
        QJsonObject stored{{QStringLiteral("selectedServerCode"), QString::fromUtf8(row.stored)},
                           {QStringLiteral("lastSuccessfulNodeTag"), QStringLiteral("SW-Reality")}};
        // An empty cache means that the key is left out, not that an empty text is stored. The row
        // then expects the status of a catalog that was never loaded.
        if (!row.cache.isEmpty()) {
            stored.insert(QStringLiteral("windows_server_catalog_v1"), row.cache);
        }
        if (row.lastConnected) {
            stored.insert(QStringLiteral("lastConnectedServer"), *row.lastConnected);
        }
        run.writePreferences(stored);
        run.start();
        run.waitForInitialization();
        // The sync that follows may replace the cached catalog with the server's, so the row is
        // judged by the snapshot taken at ready.
        const auto ready = readyState(run.states);
        ASSERT_TRUE(ready.has_value());
        EXPECT_EQ(ready->selectedServerCode, QString::fromUtf8(row.selected)) << row.stored;
        EXPECT_EQ(ready->lastConnectedServer, QString::fromUtf8(row.shownServer)) << row.stored;
        EXPECT_EQ(ready->catalogStatus, QString::fromUtf8(row.catalogStatus)) << row.stored;
        EXPECT_FALSE(ready->catalogFresh);
        // SW-Reality is in neither of the cached catalogs: the last successful node is kept
        // without being checked against the catalog, unlike the selection.
        EXPECT_EQ(ready->lastSuccessfulNodeTag, QStringLiteral("SW-Reality"));
        // Ends this controller before the next row starts one on the same world.
        run.finish();
    }
}

TEST_F(HomeStartupTest, StoredHwidIsUsedInLowerCaseAndAnInvalidOneIsReplaced) {
    // Blanks around the value and capital letters: the expected result is the same id, trimmed and
    // in lower case.
    const QString upper = QStringLiteral(" 1B4E28BA-2FA1-41D2-883F-0016D3CCA427 ");
    // Differs from the valid id only in the version digit: the third group is 51d2 instead of
    // 41d2. The form is otherwise right, so this digit alone has to cause the replacement.
    const QString wrongVersion = QStringLiteral("1b4e28ba-2fa1-51d2-883f-0016d3cca427");
    for (const QString& stored : {upper, wrongVersion}) {
        HomeHarness run(world);
        run.writePreferences({{QStringLiteral("remnawave_subscription_hwid_v1"), stored}});
        run.start();
        run.waitForInitialization();
        const QString hwid = run.fields().installationHwid;
        if (stored == upper) {
            EXPECT_EQ(hwid, QStringLiteral("1b4e28ba-2fa1-41d2-883f-0016d3cca427"));
        } else {
            EXPECT_NE(hwid, stored);
            EXPECT_TRUE(isValidInstallationHwid(hwid)) << hwid;
        }
        // Read after the initialisation without waiting for the deferred work, so the write must
        // not depend on the sync. It covers the normalised id as well as the replaced one.
        EXPECT_EQ(run.storedPreferences()[QStringLiteral("remnawave_subscription_hwid_v1")], hwid)
            << "written back at once";
        run.finish();
    }
}

TEST_F(HomeStartupTest, UnreadableCachedCatalogIsIgnoredWithALogLine) {
    // Valid JSON but no catalog, so the preferences themselves load and only the catalog decoding
    // fails.
    harness.writePreferences(
        {{QStringLiteral("windows_server_catalog_v1"), QStringLiteral("[1]")}});
    harness.start();
    harness.waitForInitialization();
    const auto ready = readyState(harness.states);
    ASSERT_TRUE(ready.has_value());
    EXPECT_EQ(ready->catalogStatus, QStringLiteral("не загружен"));
    // Just the one option that exists without a catalog; nothing of the rejected cache may reach
    // the list.
    EXPECT_EQ(ready->serverOptions.size(), 1);
    EXPECT_TRUE(harness.logMessages().contains(
        QStringLiteral("cached server catalog ignored: invalid cached server catalog")));
}

TEST_F(HomeStartupTest, UnparsablePreferencesAreMovedAsideAndTheClientStartsFresh) {
    // Opening a QFile for writing does not create missing directories, and the controller has not
    // been started yet.
    QDir().mkpath(QFileInfo(harness.preferencesPath()).absolutePath());
    QFile broken(harness.preferencesPath());
    ASSERT_TRUE(broken.open(QIODevice::WriteOnly));
    // Cut off in the middle of an object, as after an interrupted write. The half token must not
    // be used, which the registration request below confirms.
    broken.write(R"({"authToken": "tok_half)");
    broken.close();
    TamselHomeState& home = startAndSettle();
    EXPECT_TRUE(home.fields().initialized);
    const QStringList movedAside =
        harness.logMessages().filter(QStringLiteral("unreadable preferences moved aside"));
    ASSERT_EQ(movedAside.size(), 1);
    // The new name is known only from the log line, so the path is cut out of it: everything from
    // the first slash to the end.
    const QString asidePath = movedAside.first().mid(movedAside.first().indexOf(u'/'));
    QFile aside(asidePath);
    ASSERT_TRUE(aside.open(QIODevice::ReadOnly)) << asidePath;
    EXPECT_EQ(aside.readAll(), QByteArray(R"({"authToken": "tok_half)")) << "kept for support";
    // The client registers anew, since nothing could be read from the old file, and the new token
    // goes into a new preferences file.
    EXPECT_EQ(requestsTo(QStringLiteral("register-device")).size(), 1);
    EXPECT_TRUE(harness.storedPreferences().contains(QStringLiteral("authToken")));
}

TEST_F(HomeStartupTest, TunnelLeftRunningIsShownConnectedWithoutTrafficVerification) {
    // Has to come before start(), because the controller looks for a running tunnel during its
    // initialisation.
    leaveOwnTunnelRunning();
    harness.writePreferences(
        {{QStringLiteral("lastSuccessfulNodeTag"), QStringLiteral("FI-Reality")}});

    harness.start();
    harness.waitForInitialization();
    const auto ready = readyState(harness.states);
    ASSERT_TRUE(ready.has_value());
    EXPECT_TRUE(ready->connected);
    EXPECT_FALSE(ready->connecting);
    // Connected is taken over from what was found running, but traffic has not been checked by
    // this run, and the state must keep the two apart.
    EXPECT_FALSE(ready->trafficVerified);
    EXPECT_EQ(ready->vpnStatus, QStringLiteral("connected"));
    EXPECT_EQ(ready->lastSuccessfulNodeTag, QStringLiteral("FI-Reality"));
    EXPECT_TRUE(
        harness.logMessages().contains(QStringLiteral("restored existing Brannox tunnel state")));

    // The exit request ends the adopted sing-box and takes its adapter down.
    harness.finish();
    EXPECT_TRUE(world.leftoverProcesses().isEmpty()) << world.leftoverProcesses().join(u'\n');
    EXPECT_FALSE(world.interfaceUp(QStringLiteral("Brannox-TUN")));
}

TEST_F(HomeStartupTest, VersionReadings) {
    // Replaces the version lookup with one that throws, so the test sees how the start copes with
    // an error and not merely with an empty version.
    harness.installedVersion = []() -> AppVersion {
        throw std::runtime_error("no version resource");
    };
    // Only blanks: after trimming nothing is left, which has to count as no version and not be
    // shown as an empty text.
    harness.writeVersionAsset(R"({"version": "   "})");
    TamselHomeState& home = startAndSettle();
    EXPECT_TRUE(home.fields().initialized) << "not knowing the version never stops the start";
    EXPECT_TRUE(harness.console.contains(
        QStringLiteral("[TamselWindows] package version unavailable: no version resource")));
    // An unknown version has two forms: a text for the user here and a fixed word for the servers
    // below, which also goes out in the x-app-version header.
    EXPECT_EQ(home._appVersionUi(), QStringLiteral("не определена"));
    EXPECT_EQ(home._appVersionValue(), QStringLiteral("unknown"));
    const QJsonArray catalogRequests = requestsTo(QStringLiteral("server-catalog"));
    ASSERT_EQ(catalogRequests.size(), 1);
    EXPECT_EQ(
        catalogRequests[0][QStringLiteral("headers")][QStringLiteral("x-app-version")].toString(),
        QStringLiteral("unknown"));
    EXPECT_EQ(home.fields().singBoxVersion, QStringLiteral("не определена")) << "blank version";

    // The sing-box version asset, read again step by step.
    const struct {
        std::optional<QByteArray> asset; // nothing: the file is missing
        const char* shown;
    } rows[] = {
        {QByteArray(R"({"version": " 1.12.0 "})"), "1.12.0"},
        {QByteArray(R"({"version": 113})"), "113"},
        {QByteArray(R"(["1.13.0"])"), "113"}, // JSON but no object: unchanged
        {QByteArray(R"({"other": "1.13.0"})"), "113"},
        {QByteArray("1.13.0 (not JSON)"), "не определена"},
        {QByteArray(R"({"version": "1.13.4"})"), "1.13.4"},
        {std::nullopt, "не определена"},
    };
    // The order of the rows matters, since the same controller reads them all and some inputs
    // leave the shown value alone. The number 113 is shown as "113" and stays through the array
    // and the object without a version; text that is no JSON then resets it. The 1.13.4 row puts a
    // real value back, so that the missing file has something to clear.
    for (const auto& row : rows) {
        const QString path = QDir(harness.assetDir())
                                 .filePath(QStringLiteral("third_party/sing-box/"
                                                          "sing-box-version.json"));
        if (row.asset) {
            harness.writeVersionAsset(*row.asset);
        } else {
            QFile::remove(path);
        }
        // Calls the load directly and waits for it, because a new initialisation would not run
        // once the controller is ready.
        QCoro::waitFor(HomeStateTestAccess::loadSingBoxVersion(home));
        EXPECT_EQ(home.fields().singBoxVersion, QString::fromUtf8(row.shown))
            << row.asset.value_or("(missing)").toStdString();
    }
}

TEST_F(HomeStartupTest, SavesMirrorTheNewestDeviceIdOneWriteAtATime) {
    TamselHomeState& home = startAndSettle();
    // The start-up writes the registry too. Remembering the number of runs lets the evaluation
    // below skip those.
    const auto runsBefore = world.toolRuns().size();
    // Slow registry writes: saves that come quicker than the writes must not let an older id land
    // last.
    world.setToolDelay(QStringLiteral("reg"), 300);
    const QStringList ids{QStringLiteral("windows_mirror_first_0000000001"),
                          QStringLiteral("windows_mirror_second_000000002"),
                          QStringLiteral("windows_mirror_third_0000000003")};
    // The saves follow each other without waiting, so all three are requested while the first
    // write, slowed to 300 ms, is still under way.
    for (const QString& id : ids) {
        HomeStateTestAccess::change(home, [&id](HomeFields& f) { f.deviceId = id; });
        home._savePreferences();
    }
    harness.waitUntilIdle();

    EXPECT_EQ(world.registryValue(QStringLiteral("HKCU\\Software\\TamselVPN"),
                                  QStringLiteral("DeviceId")),
              ids.last());
    QFile file(harness.deviceFilePath());
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(QString::fromUtf8(file.readAll()).trimmed(), ids.last());
    // The first write was already running; the second was replaced by the third before its turn.
    QStringList written;
    const QJsonArray runs = world.toolRuns();
    for (auto i = runsBefore; i < runs.size(); ++i) {
        const QJsonArray arguments = runs[i][QStringLiteral("arguments")].toArray();
        if (runs[i][QStringLiteral("tool")].toString() == QStringLiteral("reg") &&
            arguments.first().toString() == QStringLiteral("add")) {
            // The id is the second argument from the end of the add command, so the position has
            // to be adapted if arguments are appended to it.
            written << arguments[arguments.size() - 2].toString();
        }
    }
    EXPECT_EQ(written, (QStringList{ids.first(), ids.last()}));
}

TEST_F(HomeStartupTest, AFailedTakeOverIsDeferredAndTheStartGoesOn) {
    // Shortens the limit for the system queries, so that the hanging probe is given up after 800
    // ms. It has to be set before start().
    harness.engineSettings.timeouts.windowsQuery = std::chrono::milliseconds(800);
    leaveOwnTunnelRunning();
    world.setToolHang(QStringLiteral("powershell"), true); // the TUN probe never answers
    TamselHomeState& home = harness.start();
    harness.waitForInitialization();
    // Lifted once the initialisation is over, so the work still to come is not held up by the same
    // hang.
    world.setToolHang(QStringLiteral("powershell"), false);
    harness.waitUntilIdle();
    EXPECT_TRUE(home.fields().initialized);
    EXPECT_EQ(home.fields().initializationError, QString());
    // A tunnel is in fact running, but the probe gave no answer, so the state must not claim a
    // connection.
    EXPECT_FALSE(home.fields().connected);
    const QStringList deferred =
        harness.logMessages().filter(QStringLiteral("native VPN state check deferred: "));
    ASSERT_EQ(deferred.size(), 1);
    EXPECT_TRUE(deferred.first().contains(QStringLiteral("powershell")))
        << deferred.first().toStdString();
    EXPECT_EQ(requestsTo(QStringLiteral("device")).size(), 1) << "the background sync ran";
    EXPECT_EQ(home.fields().catalogStatus, QStringLiteral("актуален"));
}

} // namespace
} // namespace brannox::testing
