// The device id's stores through the test world's "reg" stand-in and a PROGRAMDATA folder.

#include "identity/device_id.h"
#include "identity/windows_device_store.h"
#include "platform/program_resolver.h"

#include "task_outcome.h"
#include "test_world.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace brannox {
namespace {

using namespace std::chrono_literals;

const QString userKey = QStringLiteral("HKCU\\Software\\TamselVPN");
const QString machineGuid = QStringLiteral("5f1d9c2e-8b7a-4c3d-9e0f-1a2b3c4d5e6f");

class DeviceStoreWorldTest : public ::testing::Test {
protected:
    DeviceStoreWorldTest() {
        environment.insert(QStringLiteral("PROGRAMDATA"), programData.path());
    }

    // Far above what "reg" needs: under a loaded parallel run a tight limit made the machine GUID
    // query time out now and then, and the test then saw the fallback instead. Tests of the limit
    // pass their own.
    WindowsDeviceStore store(std::chrono::milliseconds regLimit = 15s) const {
        return WindowsDeviceStore(environment, regLimit);
    }

    QString filePath() const {
        return QDir(programData.path()).filePath(QStringLiteral("TamselVPN/device.id"));
    }

    void writeFileStore(const QByteArray& content) const {
        QDir().mkpath(QFileInfo(filePath()).absolutePath());
        QFile file(filePath());
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(content);
    }

    QByteArray fileStore() const {
        QFile file(filePath());
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

    // What an earlier run (or another version) left in the registry.
    static void writeRegistryStore(const QString& id) {
        QProcess reg;
        reg.start(resolveSystemProgram(QStringLiteral("reg")),
                  {QStringLiteral("add"), userKey, QStringLiteral("/v"), QStringLiteral("DeviceId"),
                   QStringLiteral("/t"), QStringLiteral("REG_SZ"), QStringLiteral("/d"), id,
                   QStringLiteral("/f")});
        ASSERT_TRUE(reg.waitForFinished(10000));
    }

    std::optional<QString> registryStore() const {
        return world.registryValue(userKey, QStringLiteral("DeviceId"));
    }

    // The data of every "reg add" the client ran (the test's own set-up runs left out).
    QStringList persistedByReg() const {
        QStringList ids;
        for (const QJsonValue& run : clientRuns) {
            const QJsonArray arguments = run[QStringLiteral("arguments")].toArray();
            if (run[QStringLiteral("tool")].toString() == QStringLiteral("reg") &&
                arguments.first().toString() == QStringLiteral("add")) {
                ids.append(arguments[7].toString());
            }
        }
        return ids;
    }

    template <typename T> T runClient(QCoro::Task<T> task) {
        const auto before = world.toolRuns().size();
        if constexpr (std::is_void_v<T>) {
            QCoro::waitFor(std::move(task));
            _collectRuns(before);
        } else {
            T result = QCoro::waitFor(std::move(task));
            _collectRuns(before);
            return result;
        }
    }

    QString resolve(const QString& preferencesId) {
        return runClient(store()._resolveWindowsDeviceId(preferencesId));
    }

    void _collectRuns(qsizetype from) {
        const QJsonArray runs = world.toolRuns();
        for (qsizetype i = from; i < runs.size(); ++i) {
            clientRuns.append(runs[i]);
        }
    }

    world::TestWorld world{world::TestWorld::Options{false}};
    QJsonArray clientRuns; // the stand-in runs the client made
    QTemporaryDir programData;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
};

const QString registryId = QStringLiteral("windows_registry_0123456789abcdef");
const QString fileId = QStringLiteral("windows_file_0123456789abcdef");
const QString preferencesId = QStringLiteral("windows_prefs_0123456789abcdef");

TEST_F(DeviceStoreWorldTest, MachineGuidWinsAndReplacesEveryStore) {
    writeRegistryStore(registryId);
    writeFileStore(fileId.toUtf8() + '\n');
    world.setMachineGuid(QStringLiteral("  ") + machineGuid.toUpper() + QStringLiteral(" "));
    const QString machineId = *_deviceIdFromMachineGuid(machineGuid);
    EXPECT_EQ(resolve(preferencesId), machineId);
    EXPECT_EQ(registryStore(), machineId);
    EXPECT_EQ(fileStore(), machineId.toUtf8() + '\n');
    // The registry tool was asked exactly as Windows expects it.
    const QJsonArray& runs = clientRuns;
    ASSERT_FALSE(runs.isEmpty());
    EXPECT_EQ(runs.first()[QStringLiteral("arguments")].toArray(),
              (QJsonArray{QStringLiteral("query"),
                          QStringLiteral("HKLM\\SOFTWARE\\Microsoft\\Cryptography"),
                          QStringLiteral("/v"), QStringLiteral("MachineGuid")}));
    EXPECT_EQ(
        runs.last()[QStringLiteral("arguments")].toArray(),
        (QJsonArray{QStringLiteral("add"), userKey, QStringLiteral("/v"),
                    QStringLiteral("DeviceId"), QStringLiteral("/t"), QStringLiteral("REG_SZ"),
                    QStringLiteral("/d"), machineId, QStringLiteral("/f")}));
}

TEST_F(DeviceStoreWorldTest, WithoutMachineGuidTheStoresAreAskedInOrder) {
    world.setMachineGuid(std::nullopt);

    // The registry first, even when the file and the preferences hold others; the file is
    // repaired to the same id.
    writeRegistryStore(registryId);
    writeFileStore(fileId.toUtf8() + '\n');
    EXPECT_EQ(resolve(preferencesId), registryId);
    EXPECT_EQ(fileStore(), registryId.toUtf8() + '\n');

    // An unusable registry id falls through to the file, read with its CR LF.
    writeRegistryStore(QStringLiteral("windows_short"));
    writeFileStore(fileId.toUtf8() + "\r\n");
    EXPECT_EQ(resolve(preferencesId), fileId);
    EXPECT_EQ(registryStore(), fileId) << "the registry store is repaired";

    // Both stores unusable: the preferences' id, cleaned.
    writeRegistryStore(QStringLiteral("windows_has.dot_0123456789"));
    writeFileStore("windows_has space_0123456789\n");
    EXPECT_EQ(resolve(QStringLiteral("  ") + preferencesId + QStringLiteral("\n")), preferencesId);
    EXPECT_EQ(registryStore(), preferencesId);
    EXPECT_EQ(fileStore(), preferencesId.toUtf8() + '\n');

    // Nothing usable anywhere: a fresh local id.
    writeRegistryStore(QStringLiteral("windows_") + QString(15, u'a'));
    QFile::remove(filePath());
    const QString fresh = resolve(QStringLiteral("windows_") + QString(15, u'b'));
    EXPECT_TRUE(fresh.startsWith(QStringLiteral("windows_local_")));
    EXPECT_EQ(fresh.size(), 46);
    EXPECT_EQ(registryStore(), fresh);

    // An unusable id never reached a store through the client.
    for (const QString& id : persistedByReg()) {
        EXPECT_TRUE(_isUsableWindowsDeviceId(id)) << id;
    }
}

TEST_F(DeviceStoreWorldTest, UnusableIdIsNeverPersisted) {
    for (const QString& id : {QStringLiteral("windows_") + QString(15, u'a'),
                              QStringLiteral("windows_abc.def_0123456789"),
                              QStringLiteral("windows_abc def_0123456789"), QString()}) {
        runClient(store()._persistWindowsDeviceId(id));
    }
    EXPECT_TRUE(persistedByReg().isEmpty());
    EXPECT_FALSE(QFile::exists(filePath()));

    // Without PROGRAMDATA only the registry store is written.
    environment.remove(QStringLiteral("PROGRAMDATA"));
    runClient(store()._persistWindowsDeviceId(registryId));
    EXPECT_EQ(registryStore(), registryId);
    EXPECT_FALSE(QFile::exists(filePath()));
}

TEST_F(DeviceStoreWorldTest, HangingRegistryToolIsEndedAtItsLimit) {
    world.setToolHang(QStringLiteral("reg"), true);
    writeFileStore(fileId.toUtf8() + '\n');
    QElapsedTimer clock;
    clock.start();
    // Machine GUID, registry store: both time out and count as unreadable; the file answers.
    EXPECT_EQ(QCoro::waitFor(store(300ms)._resolveWindowsDeviceId(QString())), fileId);
    EXPECT_LT(clock.elapsed(), 5000);
    EXPECT_TRUE(world.leftoverProcesses().isEmpty()) << world.leftoverProcesses().join(u'\n');
}

} // namespace
} // namespace brannox
