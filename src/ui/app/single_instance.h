#pragma once

#include "common/work_scope.h"

#include <QObject>
#include <QString>

#include <QCoro/QCoroTask>

#include <chrono>

class QLocalServer;

namespace brannox::ui {

// One running client per user: two would fight over one sing-box, its PID file and its routes.
// The first start listens on a per-user local socket; a later start asks it to come to the
// front and ends. A socket left by a crashed run is taken over. When the name cannot be listened
// on (something that is not a socket sits there), the next of a few fixed variants of it is
// used, and a later start looks under each; when none can be, the start is refused.
class SingleInstance : public QObject {
    Q_OBJECT

public:
    // unavailable: no name could be listened on, so a later start could not find this one.
    enum class Role { primary, secondary, unavailable };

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
    // The name actually listened on (one of the variants), once primary.
    QString listeningName() const;

Q_SIGNALS:
    // A later start asked this one to come to the front.
    void raiseRequested();

private:
    void _onConnection();

    QString m_name;
    QLocalServer* m_server = nullptr;
    WorkScope m_work; // a claim still deciding reaches the object only while it exists
};

} // namespace brannox::ui
