/*
 * Loads a JSON object into a hash when opened, answers reads from that hash and writes it back
 * whole. setValue() and remove() mark the store dirty and queue a single zero-delay timer; flush()
 * does the writing, whether called by that timer, by the destructor or directly. A failed write
 * leaves the store dirty, so the next flush() tries again with everything.
 */
#include "platform/preferences_store.h"

#include "common/json.h"
#include "common/json_parse.h"
#include "platform/app_paths.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcessEnvironment>
#include <QSaveFile>
#include <QTimer>

#include <stdexcept>

namespace brannox {

namespace {

std::optional<QHash<QString, QString>> parseValues(const QByteArray& bytes) {
    // Any program of the user can write this file, and the elevated client reads it at start-up:
    // through the same bounded reader as every other outside text.
    Json document;
    try {
        document = parseJsonText(
            std::string_view(bytes.constData(), static_cast<std::size_t>(bytes.size())));
    } catch (const std::exception&) {
        return std::nullopt;
    }
    if (!document.is_object()) {
        return std::nullopt;
    }
    QHash<QString, QString> values;
    for (const auto& [key, value] : document.items()) {
        // Values of every JSON type become text here and flush() writes text, so a number in the
        // file turns into a string at the next write.
        values.insert(QString::fromStdString(key), QString::fromStdString(jsonTextForm(value)));
    }
    return values;
}

} // namespace

PreferencesStore::PreferencesStore(QString path) : m_path(std::move(path)) {}

PreferencesStore::~PreferencesStore() {
    // Closed first, so that a write still queued on the event loop cannot reach a store being
    // destroyed; pending changes are then written directly.
    m_work.close();
    flush();
}

QString PreferencesStore::defaultPath() {
    const QString base = userFolderFromEnvironment(
        QProcessEnvironment::systemEnvironment(), QStringLiteral("APPDATA"),
        QStringLiteral("AppData/Roaming"), QDir::currentPath());
    return nativeJoin(base, QStringLiteral("Tamsel VPN/preferences.json"));
}

std::shared_ptr<PreferencesStore> PreferencesStore::open(const QString& path) {
    std::shared_ptr<PreferencesStore> store(new PreferencesStore(path));
    QFile file(path);
    // A missing file is the normal first start: the store is empty and the file appears with the
    // first write.
    if (!file.exists()) {
        return store;
    }
    if (!file.open(QIODevice::ReadOnly)) {
        throw std::runtime_error(QStringLiteral("cannot read preferences %1: %2")
                                     .arg(path, file.errorString())
                                     .toStdString());
    }
    const QByteArray bytes = file.readAll();
    // Windows refuses to rename a file that is still open here, and the rename below may be
    // needed.
    file.close();
    if (auto values = parseValues(bytes)) {
        store->m_values = std::move(*values);
        return store;
    }
    const QString aside =
        path + QStringLiteral(".unreadable-") +
        QDateTime::currentDateTimeUtc().toString(QStringLiteral("yyyyMMdd-HHmmss-zzz"));
    // Opening fails if the old file cannot be moved, because the next flush() would overwrite its
    // content.
    if (!QFile::rename(path, aside)) {
        throw std::runtime_error(
            QStringLiteral("cannot move unreadable preferences aside: %1").arg(path).toStdString());
    }
    store->m_movedAside = aside;
    return store;
}

std::optional<QString> PreferencesStore::value(const QString& key) const {
    const auto it = m_values.constFind(key);
    return it == m_values.constEnd() ? std::nullopt : std::optional<QString>(*it);
}

void PreferencesStore::setValue(const QString& key, const QString& value) {
    m_values.insert(key, value);
    scheduleWrite();
}

void PreferencesStore::remove(const QString& key) {
    // Removing a key that is not there changes nothing and causes no write.
    if (m_values.remove(key) > 0) {
        scheduleWrite();
    }
}

void PreferencesStore::scheduleWrite() {
    m_dirty = true;
    // Without an application object there is no event loop to run the timer; the change stays
    // dirty until flush() is called or the store is destroyed.
    if (m_writeScheduled || !QCoreApplication::instance()) {
        return;
    }
    m_writeScheduled = true;
    QTimer::singleShot(0, QCoreApplication::instance(), [self = m_work.ref(this)] {
        if (self) {
            // Cleared whether or not the write succeeds, so that a later change can queue another
            // one.
            self->m_writeScheduled = false;
            self->flush();
        }
    });
}

bool PreferencesStore::flush() {
    if (!m_dirty) {
        return true;
    }
    Json document = Json::object();
    QStringList keys = m_values.keys();
    keys.sort(); // a stable file, easy to compare
    for (const QString& key : keys) {
        document[key.toStdString()] = m_values.value(key).toStdString();
    }
    QDir().mkpath(QFileInfo(m_path).absolutePath());
    QSaveFile file(m_path);
    if (!file.open(QIODevice::WriteOnly)) {
        return false;
    }
    const std::string text = indentedJson(document);
    file.write(text.data(), static_cast<qint64>(text.size()));
    // QSaveFile remembers a failed write() and then refuses to commit, so this one check covers
    // both and the old file stays as it was.
    if (!file.commit()) {
        return false;
    }
    m_dirty = false;
    return true;
}

} // namespace brannox
