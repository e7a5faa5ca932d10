#pragma once

#include <QObject>
#include <QString>

#include <QCoro/QCoroTask>

#include <chrono>

class QLocalServer;

namespace brannox::ui {

// One running client per user: two would fight over one sing-box, its PID file and its routes.
// The first start listens on a per-user local socket; a later start asks it to come to the
// front and ends. A socket left by a crashed run is taken over.
class SingleInstance : public QObject {
    Q_OBJECT

public:
    enum class Role { primary, secondary };

    // `name`: the local socket's name (a plain name, or a full path on Unix).
    explicit SingleInstance(QString name, QObject* parent = nullptr);
    ~SingleInstance() override;

    // The name for this user: the same for every start by the same user (and, in a test world,
    // the same world), different for another user.
    static QString nameForThisUser();

    // Becomes the running instance, or tells the running one to come to the front. Bounded: a
    // running instance that does not answer within `limit` still counts as running.
    QCoro::Task<Role> claim(std::chrono::milliseconds limit = std::chrono::milliseconds(3000));

    bool isListening() const;
    const QString& name() const { return m_name; }

Q_SIGNALS:
    // A later start asked this one to come to the front.
    void raiseRequested();

private:
    void _onConnection();

    QString m_name;
    QLocalServer* m_server = nullptr;
};

} // namespace brannox::ui
