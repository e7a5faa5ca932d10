#include "ui/app/single_instance.h"

#include "common/timed_wait.h"

#include <QCryptographicHash>
#include <QDir>
#include <QLocalServer>
#include <QLocalSocket>
#include <QLockFile>

#include <QCoro/QCoroLocalSocket>

#include <memory>

#ifdef Q_OS_WIN
#include <qt_windows.h>
#endif

namespace brannox::ui {

namespace {

const QByteArray raiseRequest = QByteArrayLiteral("raise\n");
const QByteArray raiseAnswer = QByteArrayLiteral("ok\n");

// Starts of the program by the same user serialise on this lock while they decide who runs.
QString lockPath(const QString& name) {
    const QString file = QString::fromLatin1(
        QCryptographicHash::hash(name.toUtf8(), QCryptographicHash::Sha256).toHex().left(24));
    return QDir(QDir::tempPath()).filePath(QStringLiteral("brannox-vpn-%1.lock").arg(file));
}

// The name and the variants a start falls back to, in the order every start tries them.
QStringList candidateNames(const QString& name) {
    return {name, name + QStringLiteral("-2"), name + QStringLiteral("-3")};
}

// Connected, or refused at once when nobody listens (no waiting for the limit then).
QCoro::Task<bool> reaches(QLocalSocket* socket, QString name, std::chrono::milliseconds limit) {
    Completer<bool> answered;
    const auto connected = QObject::connect(socket, &QLocalSocket::connected,
                                            [answered]() mutable { answered.complete(true); });
    const auto failed = QObject::connect(socket, &QLocalSocket::errorOccurred,
                                         [answered]() mutable { answered.complete(false); });
    socket->connectToServer(name);
    const SharedResult<bool> outcome = answered.result();
    const std::optional<bool> reached = co_await awaitWithin(outcome, limit);
    QObject::disconnect(connected);
    QObject::disconnect(failed);
    co_return reached.value_or(false);
}

} // namespace

SingleInstance::SingleInstance(QString name, QObject* parent)
    : QObject(parent), m_name(std::move(name)) {}

SingleInstance::~SingleInstance() = default;

QString SingleInstance::nameForThisUser() {
    // The per-user profile folder (the test world's inside a test world) and the user's name.
    QString user = qEnvironmentVariable("USERNAME");
    if (user.isEmpty()) {
        user = qEnvironmentVariable("USER");
    }
    QString profile = qEnvironmentVariable("APPDATA");
    if (profile.isEmpty()) {
        profile = QDir::homePath();
    }
    const QByteArray identity = (user + QLatin1Char('\n') + profile).toUtf8();
    return QStringLiteral("brannox-vpn-") +
           QString::fromLatin1(
               QCryptographicHash::hash(identity, QCryptographicHash::Sha256).toHex().left(24));
}

bool SingleInstance::isListening() const {
    return m_server && m_server->isListening();
}

QCoro::Task<SingleInstance::Role> SingleInstance::claim(std::chrono::milliseconds limit) {
    const auto self = m_work.ref(this);
    const QString name = m_name;
    auto lock = std::make_unique<QLockFile>(lockPath(name));
    lock->setStaleLockTime(0);
    // Another start deciding at this moment holds the lock briefly; a lock left by a crashed
    // start is recognised by its dead process and taken over.
    for (int attempt = 0; !lock->tryLock(0); ++attempt) {
        if (attempt * 50 > limit.count()) {
            lock->removeStaleLockFile();
            break;
        }
        co_await delayFor(std::chrono::milliseconds(50));
    }

    for (const QString& candidate : candidateNames(name)) {
        auto socket = std::make_unique<QLocalSocket>();
        if (!co_await reaches(socket.get(), candidate, limit)) {
            continue;
        }
#ifdef Q_OS_WIN
        // Windows lets the running instance take the foreground only if this start, which the
        // user just launched, allows it.
        AllowSetForegroundWindow(ASFW_ANY);
#endif
        socket->write(raiseRequest);
        co_await qCoro(socket.get()).waitForBytesWritten(limit);
        co_await qCoro(socket.get()).waitForReadyRead(limit);
        socket->disconnectFromServer();
        co_return Role::secondary;
    }
    if (!self) {
        co_return Role::secondary;
    }
    for (const QString& candidate : candidateNames(name)) {
        // Nobody answers: whatever is left under the name is a crashed run's.
        QLocalServer::removeServer(candidate);
        auto server = std::make_unique<QLocalServer>(self.get());
        server->setSocketOptions(QLocalServer::UserAccessOption);
        if (server->listen(candidate)) {
            self->m_server = server.release();
            connect(self->m_server, &QLocalServer::newConnection, self.get(),
                    &SingleInstance::_onConnection);
            co_return Role::primary;
        }
    }
    co_return Role::unavailable;
}

QString SingleInstance::listeningName() const {
    return m_server ? m_server->serverName() : QString();
}

void SingleInstance::_onConnection() {
    while (QLocalSocket* socket = m_server->nextPendingConnection()) {
        connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        connect(socket, &QLocalSocket::readyRead, this, [this, socket] {
            // One short line is the whole protocol; anything else is dropped.
            if (socket->bytesAvailable() > 64) {
                socket->abort();
                return;
            }
            if (!socket->canReadLine()) {
                return;
            }
            if (socket->readLine() == raiseRequest) {
                socket->write(raiseAnswer);
                socket->flush();
                Q_EMIT raiseRequested();
            }
            socket->disconnectFromServer();
        });
    }
}

} // namespace brannox::ui
