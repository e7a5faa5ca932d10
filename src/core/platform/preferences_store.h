#pragma once

#include "common/work_scope.h"

#include <QHash>
#include <QString>

#include <memory>
#include <optional>

namespace brannox {

// The per-user key-value store of text values, kept as one JSON file. Every change is in memory
// at once; the file is rewritten atomically (a crash never leaves half a file) once per turn of
// the event loop, however many values changed in it.
class PreferencesStore {
public:
    // Opens the store at `path`. A file that cannot be parsed is moved aside (kept for support)
    // and the store starts empty; a file that exists but cannot be read fails the open.
    static std::shared_ptr<PreferencesStore> open(const QString& path);

    // APPDATA\Tamsel VPN\preferences.json (see RuntimeFiles for the same base folder).
    static QString defaultPath();

    ~PreferencesStore();
    PreferencesStore(const PreferencesStore&) = delete;
    PreferencesStore& operator=(const PreferencesStore&) = delete;

    std::optional<QString> value(const QString& key) const;
    void setValue(const QString& key, const QString& value);
    void remove(const QString& key);

    // Writes pending changes now; false when the file could not be written.
    bool flush();

    const QString& path() const { return m_path; }
    // Where an unreadable earlier file was moved, when that happened at open.
    const std::optional<QString>& movedAsidePath() const { return m_movedAside; }

private:
    explicit PreferencesStore(QString path);
    void scheduleWrite();

    QString m_path;
    QHash<QString, QString> m_values;
    std::optional<QString> m_movedAside;
    bool m_dirty = false;
    bool m_writeScheduled = false;
    // The write scheduled on the event loop reaches the store only through its reference.
    WorkScope m_work;
};

} // namespace brannox
