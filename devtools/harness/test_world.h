#pragma once

#include <QJsonArray>
#include <QJsonObject>
#include <QString>
#include <QStringList>

#include <memory>
#include <optional>

class QProcess;
class QTemporaryDir;

namespace brannox::world {

// One test world for one test: a fresh world folder, the Windows tool stand-ins first on PATH, the
// service emulator (a separate process, so the test's own event loop stays free for the client's
// coroutines) and the knobs that shape all of them. Its destructor stops everything it started,
// ends every stand-in process still running in the world, and fails the test when it had to.
class TestWorld {
public:
    struct Options {
        bool startEmulator = true;
    };

    // Creates the world folder, sets BRANNOX_WORLD_DIR and puts the tools folder first on PATH for
    // this process (both restored by the destructor), and starts the emulator unless told not to.
    // (Two constructors instead of "Options options = {}": GCC cannot use the nested struct's
    // member initialisers in a default argument inside the class.)
    TestWorld();
    explicit TestWorld(Options options);
    ~TestWorld();
    TestWorld(const TestWorld&) = delete;
    TestWorld& operator=(const TestWorld&) = delete;

    QString worldDir() const;
    QString toolsDir() const;    // the world's own tools folder, first on PATH
    QString singBoxPath() const; // the stand-in itself

    // Links the stand-in to <appDir>/<relativePath> (folders created) and gives the full path.
    // The default place is the application's asset folder inside "data" beside the executable.
    QString installSingBox(const QString& appDir) const;
    QString installSingBox(const QString& appDir, const QString& relativePath) const;
    static constexpr char kSingBoxAssetPath[] = "data/assets/third_party/sing-box/sing-box.exe";

    // --- knobs (files in the world folder; see devtools/README.md) ---
    void setAdmin(bool admin);
    // The check targets and the IP services answer without a tunnel too (knobs/open-network).
    void setOpenNetwork(bool open);
    // A file of tests/fixtures/windows (by name) or any path: ipconfig prints it instead of the
    // machine's own adapters, followed by the emulated TUN adapters it does not list itself.
    // An empty name goes back to the machine's own adapters.
    void setForeignAdapters(const QString& fixtureFileName);
    void setToolDelay(const QString& tool, int ms);
    void setToolHang(const QString& tool, bool hang); // every run hangs while set
    void setToolHangOnce(const QString& tool);        // only the next run hangs
    // The tool prints `output` on standard output and exits with `exitCode` instead of answering:
    // on every run until cleared (once = false, the default), or on the next run only.
    void setToolFailure(const QString& tool, int exitCode, const QString& output,
                        bool once = false);
    void clearToolKnobs(const QString& tool);
    // The tool cannot be started at all (as on a Windows without it): it leaves the world's tools
    // folder, which is the one on PATH. Also for programs started later through --world.
    void setToolAbsent(const QString& tool, bool absent = true);
    // One line "<version|check|run> <behaviour> [arguments]"; each sing-box command consumes the
    // first line queued for it. Behaviours are listed in devtools/README.md.
    void queueSingBoxBehaviour(const QString& line);
    QStringList pendingSingBoxBehaviours() const;
    void setMachineGuid(const std::optional<QString>& guid); // nullopt: the value is absent
    void markNodeDead(const QString& tag,
                      bool dead = true); // the tunnel through it carries nothing
    void setNodeReachable(const QString& tag, bool reachable); // its TCP port refuses connections

    // --- state ---
    bool interfaceUp(const QString& alias) const;   // the emulated adapter exists (stale ones too)
    QStringList routes(const QString& alias) const; // destination prefixes on it
    QString activeNode() const;                     // the node of the running tunnel, or empty
    std::optional<QString> registryValue(const QString& key, const QString& name) const;
    QString shellDir() const; // the emulated desktop and Start-menu folders
    // Every run of a stand-in, in order: {"tool": "powershell", "arguments": [...]} ("sing-box" for
    // the sing-box stand-in; tool names without ".exe").
    QJsonArray toolRuns() const;

    // --- processes ---
    // Starts a sing-box.exe the client does not own (it does not consume the behaviour queue).
    // When configPath does not exist, a small valid configuration without TUN is written there.
    qint64 startForeignSingBox(const QString& configPath);
    // Stand-in processes still alive in this world, not counting the emulator and the foreign
    // sing-box processes the world itself started: "pid image command line" each.
    QStringList leftoverProcesses() const;
    // Ends the leftovers and gives what was ended.
    QStringList stopLeftovers();

    // --- emulator ---
    struct Urls {
        QString api, subscription;
        QStringList updateMirrors;
        QString telegram, youtube, shop;
        QStringList ipEcho;
        QString control;
    };
    Urls urls() const;
    quint16 nodePort(const QString& tag) const;
    // Endpoint names: register-device, device, device-stats, vpn-config, server-catalog,
    // subscription, update-mirror-1..3, telegram, youtube, shop, ip-echo-1, ip-echo-2. Members:
    // status, delayMs, drop, body (default|json|html|malformed|empty|list|huge|text|base64), json,
    // text, base64, merge, omit, append, contentType, headers, hugeBytes, times.
    void setScenario(const QString& endpoint, const QJsonObject& scenario);
    void setScenarioText(const QString& endpoint,
                         const QByteArray& scenarioJson); // keeps member order
    void clearScenario(const QString& endpoint);
    // {"requireIssuedToken": bool, "acceptedTokens": [...]}: bearer tokens must be ones the
    // emulator issued or listed; by default any non-empty bearer token passes.
    void setEmulatorSettings(const QJsonObject& settings);
    QJsonArray requestLog() const; // every request with method, path, headers, body
    QJsonArray unexpectedRequests() const;

    static QString fixturePath(const QString& fixtureFileName);
    static QString emulatorProgram();

private:
    void _startEmulator();
    void _stopOwnProcesses();

    std::unique_ptr<QTemporaryDir> m_dir;
    std::optional<QByteArray> m_savedPath;
    std::optional<QByteArray> m_savedWorldDir;
    std::unique_ptr<QProcess> m_emulator;
    std::vector<std::unique_ptr<QProcess>> m_foreign;
    Urls m_urls;
    QJsonObject m_nodePorts;
};

} // namespace brannox::world
