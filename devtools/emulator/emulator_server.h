#pragma once

#include "common/json.h"
#include "emulator/endpoints.h"
#include "emulator/scenario.h"
#include "emulator/world_nodes.h"
#include "world/world_paths.h"
#include "world/world_state.h"

#include <QHash>
#include <QSet>
#include <QTcpServer>
#include <QtHttpServer/QAbstractHttpServer>

#include <memory>

namespace brannox::world {

// The service's servers and the public targets, all on 127.0.0.1: the API, the subscription server,
// three update mirrors, Telegram, YouTube, a Russian shop, two IP echo services, a control
// endpoint, and one TCP listener per VPN node.
class EmulatorServer : public QAbstractHttpServer {
    Q_OBJECT

public:
    explicit EmulatorServer(const QString& worldDir, QObject* parent = nullptr);

    bool start();
    Json urls() const; // the one JSON line printed at start

protected:
    bool handleRequest(const QHttpServerRequest& request, QTcpSocket* socket) override;
    void missingHandler(const QHttpServerRequest& request, QTcpSocket* socket) override;

private:
    PlannedResponse _answer(const Endpoint& endpoint, const QHttpServerRequest& request);
    PlannedResponse _defaultAnswer(const Endpoint& endpoint, const QHttpServerRequest& request,
                                   std::optional<Json>* defaultBody);
    bool _tunnelCarries(QString* exitAddress) const;
    void _handleControl(const QHttpServerRequest& request, QTcpSocket* socket);
    bool _setNodeReachable(const QString& tag, bool reachable);
    void _record(Service service, const QString& endpoint, const QHttpServerRequest& request,
                 int status, const QString& unexpected);
    void _respond(const QHttpServerRequest& request, QTcpSocket* socket,
                  const PlannedResponse& response);
    QString _base(Service service) const;

    WorldPaths m_paths;
    WorldState m_state;
    QString m_subscriptionSecret;
    QHash<quint16, Service> m_services;
    QHash<Service, quint16> m_ports;
    QList<WorldNode> m_nodes;
    QHash<QString, std::shared_ptr<QTcpServer>> m_nodeListeners;
    QSet<QString> m_issuedTokens;
    qint64 m_sequence = 0;
};

} // namespace brannox::world
