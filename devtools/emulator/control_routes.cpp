// The control endpoint: lets a person or a script steer the emulator while it runs.
#include "emulator/emulator_server.h"
#include "world/world_files.h"

#include <QTcpSocket>
#include <QtHttpServer/QHttpServerRequest>

namespace brannox::world {

namespace {

// Each log line is parsed with exceptions off, so an empty or broken line gives a value that is
// not an object and is skipped, as is the empty piece after the last newline. If the log can't be
// read, the answer is an empty array. The unexpectedOnly filter tests only that the "unexpected"
// member is there, which _record writes just for requests that had a reason.
Json requestLog(const WorldPaths& paths, bool unexpectedOnly) {
    Json entries = Json::array();
    const QByteArray content = readWholeFile(paths.requestLogFile()).value_or(QByteArray());
    for (const QByteArray& line : content.split('\n')) {
        Json entry = Json::parse(line.toStdString(), nullptr, false);
        if (entry.is_object() && (!unexpectedOnly || jsonMember(entry, "unexpected"))) {
            entries.push_back(std::move(entry));
        }
    }
    return entries;
}

} // namespace

bool EmulatorServer::_setNodeReachable(const QString& tag, bool reachable) {
    const auto listener = m_nodeListeners.value(tag);
    const auto node = std::find_if(m_nodes.begin(), m_nodes.end(),
                                   [&](const WorldNode& n) { return n.tag == tag; });
    if (!listener || node == m_nodes.end()) {
        return false;
    }
    if (!reachable) {
        // Closing only stops the listening. The listener stays in m_nodeListeners and node->port
        // keeps its number, so a later call can open it again.
        listener->close();
        return true;
    }
    // The same port again, so the subscription's server_port stays right.
    return listener->isListening() || listener->listen(QHostAddress::LocalHost, node->port);
}

// Control requests are answered here without passing _record, so steering the emulator leaves no
// entries in the log it serves.
void EmulatorServer::_handleControl(const QHttpServerRequest& request, QTcpSocket* socket) {
    const QString path = request.url().path();
    const bool post = request.method() == QHttpServerRequest::Method::Post;
    const Json body = Json::parse(request.body().toStdString(), nullptr, false);
    if (!post && path == QLatin1String("/control/urls")) {
        _respond(request, socket, jsonResponse(urls()));
    } else if (!post && (path == QLatin1String("/control/requests") ||
                         path == QLatin1String("/control/unexpected"))) {
        _respond(request, socket,
                 jsonResponse(requestLog(m_paths, path.endsWith(QLatin1String("unexpected")))));
    } else if (post && path.startsWith(QLatin1String("/control/scenario/")) &&
               emulatorEndpoints().contains(path.mid(18))) {
        // 18 is the length of "/control/scenario/", so "/control/scenario/telegram" gives
        // "telegram".
        const QString file = m_paths.scenarioFile(path.mid(18));
        if (body.is_object()) {
            writeFileAtomically(file, QByteArray::fromStdString(indentedJson(body)));
        } else {
            // A body that is not a JSON object, an empty one included, deletes the endpoint's
            // scenario.
            removeFile(file);
        }
        _respond(request, socket, jsonResponse(Json{{"ok", true}}));
    } else if (post && path.startsWith(QLatin1String("/control/node/"))) {
        // A missing or non-boolean "reachable" gets the same 404 as an unknown tag.
        const Json* reachable = jsonMember(body, "reachable");
        const bool done = reachable && reachable->is_boolean() &&
                          _setNodeReachable(path.mid(14), reachable->get<bool>());
        _respond(request, socket, jsonResponse(Json{{"ok", done}}, done ? 200 : 404));
    } else if (post && path == QLatin1String("/control/settings") && body.is_object()) {
        // This replaces the whole settings file. _defaultAnswer reads it afresh for each request
        // it checks for a token, so no restart is needed.
        writeFileAtomically(m_paths.emulatorDir() + QStringLiteral("/settings.json"),
                            QByteArray::fromStdString(indentedJson(body)));
        _respond(request, socket, jsonResponse(Json{{"ok", true}}));
    } else {
        _respond(request, socket,
                 jsonResponse(Json{{"ok", false}, {"error", "unknown control request"}}, 404));
    }
}

} // namespace brannox::world
