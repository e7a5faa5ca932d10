/*
 * Calls the service's JSON API and the update mirrors over one network manager owned by the
 * client. The API methods fill ApiRequestOptions and go through _request, which builds the headers
 * and body, runs the exchange and decodes the envelope. The mirror lookup uses httpExchange
 * directly, because its failures are swallowed and need no text for the user. The coroutines are
 * members that work on the client's own manager, so the client must outlive any call still
 * pending.
 */
#include "api/tamsel_api_client.h"

#include "api/api_answers.h"

#include "common/errors.h"
#include "common/json_parse.h"
#include "common/user_texts.h"
#include "logging/safe_file_logger.h"

#include <QNetworkAccessManager>

namespace brannox {

namespace {

using namespace std::chrono_literals;

void setHeader(QList<QPair<QByteArray, QByteArray>>& headers, const QByteArray& name,
               const QByteArray& value) {
    for (auto& header : headers) {
        // Names are compared without regard to case, as HTTP treats them, so an extra "accept"
        // replaces "Accept" instead of standing beside it.
        if (header.first.compare(name, Qt::CaseInsensitive) == 0) {
            header.second = value; // replaced in place, keeping the order
            return;
        }
    }
    headers.append({name, value});
}

} // namespace

TamselApiClient::TamselApiClient(QString baseUrl, QStringList updateManifestUrls)
    : m_baseUrl(std::move(baseUrl)), m_network(std::make_unique<QNetworkAccessManager>()) {
    for (const QString& url : updateManifestUrls) {
        m_updateManifestUrls.append(QUrl(url));
    }
}

// Defined here because the header only forward-declares QNetworkAccessManager, and unique_ptr
// needs the complete type to delete it.
TamselApiClient::~TamselApiClient() = default;

// The path must bring its own leading slash, since none is added between the two parts.
QUrl TamselApiClient::_uri(const QString& path) const {
    QString base = m_baseUrl;
    while (base.endsWith(QLatin1Char('/'))) {
        base.chop(1);
    }
    return QUrl(base + path);
}

QCoro::Task<Json> TamselApiClient::_request(QString method, QString path,
                                            ApiRequestOptions options) {
    HttpRequestSpec spec;
    spec.url = _uri(path);
    spec.limit = options.timeout;
    spec.headers = {{"Accept", "application/json"}, {"X-App-Platform", "windows"}};
    if (options.body) {
        spec.headers.append({QByteArray("Content-Type"), QByteArray("application/json")});
    }
    if (!options.token.isEmpty()) {
        spec.headers.append({QByteArray("Authorization"), "Bearer " + options.token.toUtf8()});
    }
    // Extra headers are applied last, so they can override any header set above, Authorization
    // included.
    for (const auto& [name, value] : options.extraHeaders) {
        setHeader(spec.headers, name, value);
    }
    if (method == QLatin1String("GET")) {
        spec.method = "GET";
    } else if (method == QLatin1String("POST")) {
        spec.method = "POST";
        // A POST without a body sends an empty JSON object rather than nothing.
        const std::string text = compactJson(options.body.value_or(Json::object()));
        // QByteArray copies the bytes, so the request does not depend on text, which is gone at
        // the end of this block.
        spec.body = QByteArray(text.data(), static_cast<qsizetype>(text.size()));
    } else {
        // Thrown before the exchange starts, so an unsupported method sends nothing.
        throw TamselApiException(texts::unsupportedApiMethod());
    }

    HttpFailureMessages messages{texts::serviceTimedOut(), texts::noInternetConnection(),
                                 texts::networkErrorPrefix()};
    const HttpResponse response =
        co_await httpExchangeForUser(m_network.get(), std::move(spec), std::move(messages));

    co_return decodeApiEnvelope(response);
}

// The token stays empty, so this request carries no Authorization header.
QCoro::Task<Json> TamselApiClient::registerDevice(QString deviceId) {
    ApiRequestOptions options;
    options.body = Json{{"device_id", deviceId.toStdString()}, {"platform", "windows"}};
    co_return co_await _request(QStringLiteral("POST"), QStringLiteral("/api/app/register-device"),
                                std::move(options));
}

QCoro::Task<void> TamselApiClient::updateDeviceId(QString token, QString deviceId) {
    const QString id = deviceId.trimmed();
    // A blank id ends the call without a request, which the caller cannot tell from success.
    if (id.isEmpty()) {
        co_return;
    }
    ApiRequestOptions options;
    options.body = Json{{"device_id", id.toStdString()}, {"platform", "windows"}};
    options.token = token;
    // The envelope is dropped, but a refused or failed request still throws to the caller.
    co_await _request(QStringLiteral("POST"), QStringLiteral("/api/app/device"),
                      std::move(options));
}

QCoro::Task<void> TamselApiClient::sendDeviceStats(QString token, QString appVersion,
                                                   QString deviceId, QString vpnStatus) {
    ApiRequestOptions options;
    options.body = Json{{"platform", "windows"},
                        {"device_id", deviceId.toStdString()},
                        {"vpn_status", vpnStatus.toStdString()},
                        {"app_version", appVersion.toStdString()},
                        {"timestamp", utcIsoTimestampNow().toStdString()}};
    options.token = token;
    try {
        // The request must be awaited inside the try: its exception is rethrown at the co_await,
        // and that is where the handler can catch it.
        co_await _request(QStringLiteral("POST"), QStringLiteral("/api/app/device-stats"),
                          std::move(options));
    } catch (const std::exception&) {
        // Statistics are best effort.
    }
}

// The order of the keys is their priority, and an unusable value does not end the search. With
// "url" holding only spaces and "config" holding {"a":1}, the blank text is passed over and the
// object comes back as JSON text. Numbers, arrays, null and empty objects are skipped as well.
QString vpnConfigValueFromEnvelope(const Json& envelope) {
    for (const char* key : {"subscription_url", "subscription", "url", "link", "vpn_url",
                            "vpn_link", "config", "xray_config", "vpn_config"}) {
        const Json* member = jsonMember(envelope, key);
        if (!member) {
            continue;
        }
        if (member->is_string()) {
            const QString text =
                QString::fromStdString(member->get_ref<const std::string&>()).trimmed();
            if (!text.isEmpty()) {
                return text;
            }
        } else if (member->is_object() && !member->empty()) {
            return QString::fromStdString(compactJson(*member));
        }
    }
    return {};
}

QCoro::Task<QString> TamselApiClient::fetchVpnConfig(QString token) {
    ApiRequestOptions options;
    options.token = token;
    const Json envelope = co_await _request(
        QStringLiteral("GET"), QStringLiteral("/api/app/vpn/config"), std::move(options));
    co_return vpnConfigValueFromEnvelope(envelope);
}

QCoro::Task<ServerCatalogSnapshot> TamselApiClient::fetchServerCatalog(QString appVersion) {
    ApiRequestOptions options;
    options.timeout = 4s;
    const QString version = appVersion.trimmed();
    // A blank version leaves the header out instead of sending it empty.
    if (!version.isEmpty()) {
        options.extraHeaders.append({QByteArray("X-App-Version"), version.toUtf8()});
    }
    const Json envelope = co_await _request(
        QStringLiteral("GET"), QStringLiteral("/api/app/server-catalog"), std::move(options));
    // The request is awaited before this try, so its own failures keep their messages and only a
    // catalog of the wrong shape gets this one.
    try {
        co_return ServerCatalogSnapshot::fromEnvelope(envelope);
    } catch (const ServerCatalogFormatError&) {
        throw TamselApiException(texts::catalogMalformed());
    }
}

QCoro::Task<std::optional<AppUpdateInfo>> TamselApiClient::fetchWindowsUpdateInfo() {
    // Mirrors are asked one after another in list order, each with its own limit. Two that never
    // answer can therefore hold back the third by 20 s.
    for (const QUrl& url : m_updateManifestUrls) {
        HttpRequestSpec spec;
        spec.url = url;
        spec.headers = {{"Accept", "application/json"}};
        spec.limit = 10s;
        // Stays empty both when the exchange throws and when the manifest is not usable, so either
        // case moves on to the next mirror.
        std::optional<AppUpdateInfo> info;
        try {
            const HttpResponse response = co_await httpExchange(m_network.get(), std::move(spec));
            info = decodeUpdateManifest(response);
        } catch (const std::exception&) {
            // An unreachable or slow mirror is skipped silently.
        }
        if (info) {
            co_return info;
        }
    }
    co_return std::nullopt;
}

QString utcIsoTimestampNow() {
    return utcTimestamp(std::chrono::system_clock::now());
}

} // namespace brannox
