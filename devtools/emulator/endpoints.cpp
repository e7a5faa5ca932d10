/*
 * Decides which row of a fixed table a request belongs to and whether it came the way the client
 * should send it. matchRequest narrows by service and path, then by method, then checks the
 * required headers, the Authorization header and Content-Type, and stops at the first reason it
 * finds. A request with wrong headers still keeps its endpoint in the result, so the caller can
 * tell it from one that nothing here answers.
 */
#include "emulator/endpoints.h"

namespace brannox::world {

namespace {

// Shared by the rows under /api/app/. Header names match in any letter case, but these values must
// match byte for byte.
const HeaderList kApiHeaders{{"Accept", "application/json"}, {"X-App-Platform", "windows"}};

} // namespace

// The table is built once, on the first call, and lives until the program ends. RequestMatch holds
// pointers into it, so it must stay static and unchanged. The update path appears under three
// services, which is why a path alone does not identify a row.
const QList<Endpoint>& endpointTable() {
    static const QList<Endpoint> table{
        {Service::Api, "POST", QStringLiteral("/api/app/register-device"),
         QStringLiteral("register-device"), false, kApiHeaders},
        {Service::Api, "POST", QStringLiteral("/api/app/device"), QStringLiteral("device"), true,
         kApiHeaders},
        {Service::Api, "POST", QStringLiteral("/api/app/device-stats"),
         QStringLiteral("device-stats"), true, kApiHeaders},
        {Service::Api, "GET", QStringLiteral("/api/app/vpn/config"), QStringLiteral("vpn-config"),
         true, kApiHeaders},
        {Service::Api, "GET", QStringLiteral("/api/app/server-catalog"),
         QStringLiteral("server-catalog"), false, kApiHeaders},
        {Service::Api,
         "GET",
         QStringLiteral("/app/TamselVPN-Windows-version.json"),
         QStringLiteral("update-mirror-3"),
         false,
         {{"Accept", "application/json"}}},
        {Service::Mirror1,
         "GET",
         QStringLiteral("/app/TamselVPN-Windows-version.json"),
         QStringLiteral("update-mirror-1"),
         false,
         {{"Accept", "application/json"}}},
        {Service::Mirror2,
         "GET",
         QStringLiteral("/app/TamselVPN-Windows-version.json"),
         QStringLiteral("update-mirror-2"),
         false,
         {{"Accept", "application/json"}}},
        {Service::Subscription,
         "GET",
         QStringLiteral("/api/sub/"),
         QStringLiteral("subscription"),
         false,
         {{"User-Agent", "sfa"}, {"x-device-os", ""}, {"x-device-model", ""}}},
        {Service::Telegram, "GET", QStringLiteral("/"), QStringLiteral("telegram"), false, {}},
        {Service::Youtube,
         "GET",
         QStringLiteral("/generate_204"),
         QStringLiteral("youtube"),
         false,
         {}},
        {Service::Shop, "GET", QStringLiteral("/"), QStringLiteral("shop"), false, {}},
        {Service::IpEcho1, "GET", QStringLiteral("/"), QStringLiteral("ip-echo-1"), false, {}},
        {Service::IpEcho2, "GET", QStringLiteral("/ip"), QStringLiteral("ip-echo-2"), false, {}},
    };
    return table;
}

// Returns the first header of that name. An empty result can mean an absent header or an empty
// value; hasHeader tells the two apart.
QByteArray headerValue(const HeaderList& headers, const QByteArray& name) {
    for (const auto& [key, value] : headers) {
        if (key.compare(name, Qt::CaseInsensitive) == 0) {
            return value;
        }
    }
    return {};
}

bool hasHeader(const HeaderList& headers, const QByteArray& name) {
    for (const auto& header : headers) {
        if (header.first.compare(name, Qt::CaseInsensitive) == 0) {
            return true;
        }
    }
    return false;
}

RequestMatch matchRequest(Service service, const QByteArray& method, const QString& path,
                          const HeaderList& headers) {
    RequestMatch match;
    // Remembers that the path exists under another method, so the reason can say which of the two
    // was wrong.
    const Endpoint* samePath = nullptr;
    for (const Endpoint& endpoint : endpointTable()) {
        // A prefix row needs something after its slash: "/api/sub/abc" matches, "/api/sub/" alone
        // does not. The size test keeps "/" an exact path; as a prefix it would match every longer
        // path of its service. A query string must not be part of path, or the exact comparisons
        // fail.
        const bool pathMatches =
            endpoint.path.endsWith(QLatin1Char('/')) && endpoint.path.size() > 1
                ? path.startsWith(endpoint.path) && path.size() > endpoint.path.size()
                : path == endpoint.path;
        if (endpoint.service != service || !pathMatches) {
            continue;
        }
        samePath = &endpoint;
        if (endpoint.method == method) {
            match.endpoint = &endpoint;
            break;
        }
    }
    if (!match.endpoint) {
        match.unexpected =
            samePath
                ? QStringLiteral("method %1 not expected here").arg(QString::fromLatin1(method))
                : QStringLiteral("no such path");
        return match;
    }
    // An empty expected value asks only for presence, so x-device-os may carry any text or none.
    for (const auto& [name, value] : match.endpoint->requiredHeaders) {
        if (!hasHeader(headers, name)) {
            match.unexpected = QStringLiteral("missing header %1").arg(QString::fromLatin1(name));
        } else if (!value.isEmpty() && headerValue(headers, name) != value) {
            match.unexpected =
                QStringLiteral("header %1 is \"%2\", expected \"%3\"")
                    .arg(QString::fromLatin1(name), QString::fromUtf8(headerValue(headers, name)),
                         QString::fromLatin1(value));
        }
        if (!match.unexpected.isEmpty()) {
            return match;
        }
    }
    const QByteArray authorization = headerValue(headers, "Authorization");
    if (match.endpoint->bearerToken) {
        // The mid(7) skips "Bearer " with its space. A header with only blanks after it counts as
        // missing; which token was sent is not checked here.
        if (!authorization.startsWith("Bearer ") || authorization.mid(7).trimmed().isEmpty()) {
            match.unexpected = QStringLiteral("missing bearer token");
        }
    } else if (hasHeader(headers, "Authorization")) {
        // Presence is enough, so even an empty Authorization header is reported.
        match.unexpected = QStringLiteral("Authorization sent where no token belongs");
    }
    // Runs only while no reason is set, so an Authorization problem is not overwritten.
    if (match.unexpected.isEmpty() && method == "GET" && hasHeader(headers, "Content-Type")) {
        match.unexpected = QStringLiteral("Content-Type on a request without a body");
    }
    return match;
}

} // namespace brannox::world
