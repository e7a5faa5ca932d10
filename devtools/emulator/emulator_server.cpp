/*
 * Plays several web services and the VPN nodes on local ports of one process. start() opens one
 * port for each service and each node, and from then on the port a request arrives at decides
 * which service answers. handleRequest() sends control requests aside, matches the others to an
 * endpoint, lets _answer() plan the response, logs the request with _record() and sends the plan
 * with _respond(). The tunnel state and scenarios are looked up for each planned answer, so they
 * can change while the server runs. start() must succeed before urls() is of use.
 */
#include "emulator/emulator_server.h"

#include "emulator/default_bodies.h"
#include "world/world_files.h"

#include <QDateTime>
#include <QFile>
#include <QPointer>
#include <QRandomGenerator>
#include <QTcpSocket>
#include <QTimer>
#include <QtHttpServer/QHttpServerRequest>
#include <QtHttpServer/QHttpServerResponder>

namespace brannox::world {

namespace {

// Each byte becomes two hex digits, so 12 bytes give 24 characters and 16 give 32.
QString randomHex(int bytes) {
    QByteArray raw(bytes, '\0');
    for (char& byte : raw) {
        byte = static_cast<char>(QRandomGenerator::system()->bounded(256));
    }
    return QString::fromLatin1(raw.toHex());
}

// Pairs are copied one by one, so repeated headers and their order survive for matchRequest.
HeaderList headersOf(const QHttpServerRequest& request) {
    HeaderList headers;
    for (const auto& header : request.headers()) {
        headers.append({header.first, header.second});
    }
    return headers;
}

// The text goes both to matchRequest and into the log. Any method without a case of its own
// becomes "OTHER".
QByteArray methodName(QHttpServerRequest::Method method) {
    switch (method) {
    case QHttpServerRequest::Method::Get:
        return "GET";
    case QHttpServerRequest::Method::Post:
        return "POST";
    case QHttpServerRequest::Method::Put:
        return "PUT";
    case QHttpServerRequest::Method::Delete:
        return "DELETE";
    case QHttpServerRequest::Method::Head:
        return "HEAD";
    case QHttpServerRequest::Method::Options:
        return "OPTIONS";
    case QHttpServerRequest::Method::Patch:
        return "PATCH";
    default:
        return "OTHER";
    }
}

// start() walks this table to open the ports, so a service left out of it gets no port and its
// requests can't arrive. The names also appear as "service" in the request log.
const std::pair<Service, const char*> kServiceNames[] = {
    {Service::Api, "api"},
    {Service::Subscription, "subscription"},
    {Service::Mirror1, "update-mirror-1"},
    {Service::Mirror2, "update-mirror-2"},
    {Service::Telegram, "telegram"},
    {Service::Youtube, "youtube"},
    {Service::Shop, "shop"},
    {Service::IpEcho1, "ip-echo-1"},
    {Service::IpEcho2, "ip-echo-2"},
    {Service::Control, "control"},
};

const char* serviceName(Service service) {
    for (const auto& [candidate, name] : kServiceNames) {
        if (candidate == service) {
            return name;
        }
    }
    return "unknown";
}

} // namespace

// Nothing listens yet, and the node ports are filled in only by start(). The subscription secret
// is drawn anew for each server object, so a subscription URL from an earlier run is refused.
EmulatorServer::EmulatorServer(const QString& worldDir, QObject* parent)
    : QAbstractHttpServer(parent), m_paths(worldDir), m_state(worldDir),
      m_subscriptionSecret(randomHex(12)), m_nodes(defaultNodes()) {}

bool EmulatorServer::start() {
    for (const auto& [service, name] : kServiceNames) {
        // Port 0 lets the system choose a free port, so several emulators can run side by side.
        const quint16 port = listen(QHostAddress::LocalHost, 0);
        if (port == 0) {
            return false;
        }
        // Two maps for two directions: port to service for incoming requests, service to port for
        // building addresses.
        m_services.insert(port, service);
        m_ports.insert(service, port);
    }
    // The loop takes a reference because the chosen port is written back into m_nodes, where
    // urls(), subscriptionConfig() and _setNodeReachable() read it.
    for (WorldNode& node : m_nodes) {
        auto listener = std::make_shared<QTcpServer>();
        if (!listener->listen(QHostAddress::LocalHost, 0)) {
            return false;
        }
        // A node only has to accept the client's TCP probe; the connection is closed at once.
        QTcpServer* raw = listener.get();
        // The lambda holds the raw pointer on purpose: a shared pointer stored in the listener's
        // own connection would keep the listener alive forever. The loop empties the queue because
        // several connections may be waiting by the time the signal is handled.
        QObject::connect(raw, &QTcpServer::newConnection, raw, [raw] {
            while (QTcpSocket* socket = raw->nextPendingConnection()) {
                socket->close();
                // Without this the closed sockets would pile up as children of the listener until
                // it is destroyed.
                socket->deleteLater();
            }
        });
        node.port = listener->serverPort();
        m_nodeListeners.insert(node.tag, listener);
    }
    return true;
}

// The result has no trailing slash, so callers add paths that start with one. Before start() the
// port would be 0.
QString EmulatorServer::_base(Service service) const {
    return QStringLiteral("http://127.0.0.1:%1").arg(m_ports.value(service));
}

// Serves /control/urls and also supplies the subscription address in the vpn-config answer, so
// both give the same secret. The third update mirror is the API service's own port with the same
// manifest path.
Json EmulatorServer::urls() const {
    const QString manifest = QStringLiteral("/app/TamselVPN-Windows-version.json");
    Json nodes = Json::object();
    for (const WorldNode& node : m_nodes) {
        nodes[node.tag.toStdString()] = node.port;
    }
    return Json{
        {"api", _base(Service::Api).toStdString()},
        {"subscription",
         (_base(Service::Subscription) + QStringLiteral("/api/sub/") + m_subscriptionSecret)
             .toStdString()},
        {"updateMirrors", Json::array({(_base(Service::Mirror1) + manifest).toStdString(),
                                       (_base(Service::Mirror2) + manifest).toStdString(),
                                       (_base(Service::Api) + manifest).toStdString()})},
        {"telegram", _base(Service::Telegram).toStdString()},
        {"youtube", (_base(Service::Youtube) + QStringLiteral("/generate_204")).toStdString()},
        {"shop", _base(Service::Shop).toStdString()},
        {"ipEcho", Json::array({_base(Service::IpEcho1).toStdString(),
                                (_base(Service::IpEcho2) + QStringLiteral("/ip")).toStdString()})},
        {"control", _base(Service::Control).toStdString()},
        {"nodes", nodes}};
}

// True when a node is active and not listed as dead. exitAddress is written only if the active tag
// is found in m_nodes; otherwise it keeps the caller's value even though the result is true.
bool EmulatorServer::_tunnelCarries(QString* exitAddress) const {
    const QString node = m_state.activeTunnelNode();
    if (node.isEmpty() || m_state.deadNodes().contains(node)) {
        return false;
    }
    for (const WorldNode& candidate : m_nodes) {
        if (candidate.tag == node) {
            *exitAddress = candidate.exitAddress;
        }
    }
    return true;
}

bool EmulatorServer::handleRequest(const QHttpServerRequest& request, QTcpSocket* socket) {
    // The local port of the connection identifies the service; a port missing from the map is
    // treated as the control service.
    const Service service = m_services.value(socket->localPort(), Service::Control);
    if (service == Service::Control) {
        _handleControl(request, socket);
        return true;
    }
    const HeaderList headers = headersOf(request);
    const QString path = request.url().path();
    const RequestMatch match = matchRequest(service, methodName(request.method()), path, headers);
    // The whole path is compared, so a subscription request with a different secret or with extra
    // text after it is refused although it matched the endpoint.
    const bool wrongSecret = match.endpoint &&
                             match.endpoint->name == QLatin1String("subscription") &&
                             path != QStringLiteral("/api/sub/") + m_subscriptionSecret;
    // A mismatch on an endpoint without a bearer token ends here as 404. For a bearer endpoint it
    // falls through to the 401 below.
    if (!match.endpoint || wrongSecret ||
        (!match.unexpected.isEmpty() && !match.endpoint->bearerToken)) {
        const QString reason =
            wrongSecret ? QStringLiteral("unknown subscription secret") : match.unexpected;
        _record(service, match.endpoint ? match.endpoint->name : QString(), request, 404, reason);
        _respond(request, socket, jsonResponse(Json{{"ok", false}, {"error", "not found"}}, 404));
        return true;
    }
    // The endpoint is known to exist and to take a bearer token at this point, so the mismatch is
    // reported as missing authorization.
    if (!match.unexpected.isEmpty()) {
        _record(service, match.endpoint->name, request, 401, match.unexpected);
        _respond(request, socket,
                 jsonResponse(Json{{"ok", false}, {"error", "Требуется авторизация"}}, 401));
        return true;
    }
    const PlannedResponse response = _answer(*match.endpoint, request);
    // The entry is written before the response goes out, so a delayed answer is logged when its
    // request arrives. A dropped connection is logged with status 0, since no status line is sent.
    _record(service, match.endpoint->name, request, response.drop ? 0 : response.status, QString());
    _respond(request, socket, response);
    return true;
}

// handleRequest() returns true on every path, so this is only the fallback the base class
// requires.
void EmulatorServer::missingHandler(const QHttpServerRequest& request, QTcpSocket* socket) {
    _respond(request, socket, jsonResponse(Json{{"ok", false}}, 404));
}

PlannedResponse EmulatorServer::_answer(const Endpoint& endpoint,
                                        const QHttpServerRequest& request) {
    // The tunnel gate comes first: without a working tunnel a blocked target never answers,
    // whatever its scenario says.
    QString exitAddress;
    const bool carries = _tunnelCarries(&exitAddress);
    const bool throughTunnel =
        endpoint.name == QLatin1String("telegram") || endpoint.name == QLatin1String("youtube");
    const bool ipEcho = endpoint.name.startsWith(QLatin1String("ip-echo"));
    // Without any tunnel, an open network reaches the targets directly.
    const bool noTunnel = m_state.activeTunnelNode().isEmpty();
    // With no tunnel, telegram and youtube are dropped unless the network is open, while the
    // ip-echo services still answer. With an active but dead node, all of them are dropped, open
    // network or not, because noTunnel is false. Returning here also leaves the endpoint's
    // scenario untaken.
    if ((throughTunnel && !carries && !(noTunnel && m_state.openNetwork())) ||
        (ipEcho && !carries && !noTunnel)) {
        PlannedResponse dropped;
        dropped.drop = true;
        return dropped;
    }
    // Holds the default JSON apart from the finished response, so that applyScenario gets it as a
    // value and not as bytes. It stays empty for plain answers such as the shop page.
    std::optional<Json> defaultBody;
    PlannedResponse response = _defaultAnswer(endpoint, request, &defaultBody);
    if (const auto scenario = takeScenario(m_paths, endpoint.name)) {
        response = applyScenario(*scenario, response, defaultBody);
    }
    return response;
}

// Each branch must either fill *defaultBody or return a response itself, because the last line
// dereferences it. A new endpoint therefore needs a branch of its own here.
PlannedResponse EmulatorServer::_defaultAnswer(const Endpoint& endpoint,
                                               const QHttpServerRequest& request,
                                               std::optional<Json>* defaultBody) {
    const QString& name = endpoint.name;
    const Json requestBody = Json::parse(request.body().toStdString(), nullptr, false);
    const QString deviceId = QString::fromStdString(jsonMemberText(requestBody, "device_id"));
    if (name == QLatin1String("register-device")) {
        const QString token = QStringLiteral("tok_") + randomHex(16);
        // Issued tokens live only in memory, so with strict tokens on, a token from before a
        // restart passes only if it is listed in acceptedTokens.
        m_issuedTokens.insert(token);
        *defaultBody = registerDeviceBody(deviceId, token);
    } else if (name == QLatin1String("device") || name == QLatin1String("device-stats")) {
        *defaultBody = okBody();
    } else if (name == QLatin1String("vpn-config")) {
        *defaultBody =
            vpnConfigBody(QString::fromStdString(jsonMemberText(urls(), "subscription")));
    } else if (name == QLatin1String("server-catalog")) {
        *defaultBody = serverCatalogBody(m_nodes);
    } else if (name.startsWith(QLatin1String("update-mirror"))) {
        *defaultBody = updateManifestBody(_base(Service::Api));
    } else if (name == QLatin1String("subscription")) {
        // Returns by itself because this answer carries extra headers, which the shared return at
        // the end would not add.
        PlannedResponse response = jsonResponse(subscriptionConfig(m_nodes));
        response.headers = {
            {"subscription-userinfo",
             "upload=0; download=1073741824; total=107374182400; expire=1798761600"},
            {"profile-update-interval", "12"},
            {"profile-title", "Brannox VPN"}};
        *defaultBody = subscriptionConfig(m_nodes);
        return response;
    } else if (name == QLatin1String("telegram")) {
        *defaultBody = Json{{"ok", false}, {"error_code", 404}, {"description", "Not Found"}};
        // The 404 is this service's normal answer, not a failure of the emulator; the body repeats
        // the code.
        return jsonResponse(**defaultBody, 404);
    } else if (name == QLatin1String("youtube")) {
        return rawResponse({}, "text/html; charset=UTF-8", 204);
    } else if (name == QLatin1String("shop")) {
        return rawResponse(shopPage(), "text/html; charset=utf-8");
    } else if (name.startsWith(QLatin1String("ip-echo"))) {
        QString exitAddress;
        // _answer() has already dropped the case of an active tunnel that doesn't carry, so a
        // false result here means there is no tunnel and the home address is shown.
        const bool carries = _tunnelCarries(&exitAddress);
        return rawResponse((carries ? exitAddress : QLatin1String(kHomeAddress)).toUtf8() + "\n",
                           "text/plain; charset=utf-8");
    }
    if (endpoint.bearerToken) {
        // With the strict-token setting, only tokens this emulator issued (or the listed ones)
        // pass.
        const Json settings =
            Json::parse(readWholeFile(m_paths.emulatorDir() + QStringLiteral("/settings.json"))
                            .value_or(QByteArray("{}"))
                            .toStdString(),
                        nullptr, false);
        // 7 is the length of "Bearer " with its space, so "Bearer tok_ab" gives "tok_ab".
        const QString token = QString::fromUtf8(request.value("Authorization").mid(7).trimmed());
        const Json* accepted = jsonMember(settings, "acceptedTokens");
        // The comparison is between JSON values, so only string entries in the list can match.
        const bool listed = accepted && accepted->is_array() &&
                            std::find(accepted->begin(), accepted->end(),
                                      Json(token.toStdString())) != accepted->end();
        const Json* strict = jsonMember(settings, "requireIssuedToken");
        // Only a JSON true turns the check on. With no settings file the text "{}" is parsed
        // instead, so every token passes by default.
        if (strict && *strict == true && !m_issuedTokens.contains(token) && !listed) {
            *defaultBody = Json{{"ok", false}, {"error", "Недействительный токен приложения"}};
            // A scenario can still change this 401, since _answer() applies it to whatever is
            // returned here.
            return jsonResponse(**defaultBody, 401);
        }
    }
    return jsonResponse(**defaultBody);
}

// Appends one compact JSON object per line, the form requestLog() splits and parses again.
void EmulatorServer::_record(Service service, const QString& endpoint,
                             const QHttpServerRequest& request, int status,
                             const QString& unexpected) {
    Json headers = Json::object();
    Json names = Json::array();
    // The "headers" object has lower-case keys for easy lookup, and a repeated header keeps only
    // its last value there. "headerNames" keeps every name, with repeats, in the order and
    // spelling Qt reports.
    for (const auto& [name, value] : request.headers()) {
        headers[name.toLower().toStdString()] = value.toStdString();
        names.push_back(name.toStdString());
    }
    Json entry{{"seq", ++m_sequence},
               {"time", QDateTime::currentDateTimeUtc().toString(Qt::ISODateWithMs).toStdString()},
               {"service", serviceName(service)},
               {"endpoint", endpoint.toStdString()},
               {"method", methodName(request.method()).toStdString()},
               {"path", request.url().path().toStdString()},
               {"query", request.url().query().toStdString()},
               {"headers", headers},
               {"headerNames", names},
               {"body", QString::fromUtf8(request.body()).toStdString()},
               {"status", status}};
    // The member is left out altogether when there is no reason, because requestLog() filters on
    // its presence and not on its text.
    if (!unexpected.isEmpty()) {
        entry["unexpected"] = unexpected.toStdString();
    }
    QFile log(m_paths.requestLogFile());
    // If the log can't be opened, the entry is lost but the request is still answered.
    if (log.open(QIODevice::WriteOnly | QIODevice::Append)) {
        log.write(QByteArray::fromStdString(compactJson(entry)) + '\n');
    }
}

void EmulatorServer::_respond(const QHttpServerRequest& request, QTcpSocket* socket,
                              const PlannedResponse& response) {
    // The responder can only be moved, while the lambda below may be copied and may run after this
    // call returns, so they share it through a pointer.
    auto responder = std::make_shared<QHttpServerResponder>(makeResponder(request, socket));
    // The client may disconnect during the delay and its socket be deleted; the guard then turns
    // null and nothing is written.
    QPointer<QTcpSocket> guard(socket);
    auto send = [responder, guard, response] {
        if (!guard || guard->state() != QAbstractSocket::ConnectedState) {
            return;
        }
        if (response.drop) {
            // Aborting closes the connection without sending a byte, so the client sees a network
            // failure and not an HTTP error. A delay in the plan is waited out first.
            guard->abort();
            return;
        }
        responder->writeStatusLine(static_cast<QHttpServerResponder::StatusCode>(response.status));
        if (response.contentType) {
            responder->writeHeader("Content-Type", *response.contentType);
        }
        for (const auto& [name, value] : response.headers) {
            responder->writeHeader(name, value);
        }
        // The length is written by hand because the response is put together piece by piece, and
        // it tells the client where the body ends. It has to come after the status line and before
        // the body.
        responder->writeHeader("Content-Length", QByteArray::number(response.body.size()));
        responder->writeBody(response.body);
    };
    if (response.delayMs > 0) {
        // With the server as context, a pending answer is cancelled if the server is destroyed
        // first. Without a delay the answer is sent before this method returns.
        QTimer::singleShot(response.delayMs, this, send);
    } else {
        send();
    }
}

} // namespace brannox::world
