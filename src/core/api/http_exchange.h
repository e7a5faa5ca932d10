#pragma once

#include <QByteArray>
#include <QList>
#include <QNetworkRequest>
#include <QPair>
#include <QString>

#include <QCoro/QCoroTask>

#include <chrono>
#include <optional>
#include <stdexcept>

class QNetworkAccessManager;

namespace brannox {

// A complete HTTP answer. Error statuses (4xx, 5xx) are answers too, never failures.
struct HttpResponse {
    int status = 0;
    QByteArray body;
    QByteArray contentType;
};

// Why an exchange produced no answer, in the order callers test them.
enum class HttpFailureKind {
    timeout, // the time limit ran out
    socket,  // the connection could not be made or broke (DNS, refused, reset, network down)
    client,  // anything else the HTTP client reports (TLS, redirects, an oversized body, ...)
};

class HttpFailure : public std::runtime_error {
public:
    HttpFailure(HttpFailureKind kind, const QString& message);
    HttpFailureKind kind() const { return m_kind; }
    QString message() const { return QString::fromUtf8(what()); }

private:
    HttpFailureKind m_kind;
};

// A body that is not valid text in the charset its response declares.
class BodyFormatError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Bodies larger than this are refused instead of exhausting memory on a broken or hostile server.
inline constexpr qint64 maxResponseBodyBytes = 32 * 1024 * 1024;

struct HttpRequestSpec {
    QByteArray method = "GET";
    QUrl url;
    QList<QPair<QByteArray, QByteArray>> headers; // sent in this order
    std::optional<QByteArray> body;
    std::chrono::milliseconds limit{10000}; // the whole exchange: status and complete body
    qint64 maxBodyBytes = maxResponseBodyBytes;
};

// One request and its complete answer within the limit; throws HttpFailure otherwise.
QCoro::Task<HttpResponse> httpExchange(QNetworkAccessManager* network, HttpRequestSpec spec);

// The Russian messages one kind of request shows for its failures, tested in this order: the time
// limit, a socket failure, any other client error (its message appended to the prefix).
struct HttpFailureMessages {
    QString timeout;
    QString socket;
    QString clientPrefix;
};

// httpExchange, with a failure turned into a TamselApiException carrying the caller's message.
QCoro::Task<HttpResponse> httpExchangeForUser(QNetworkAccessManager* network, HttpRequestSpec spec,
                                              HttpFailureMessages messages);

// The body as text by the response's Content-Type: a charset parameter naming UTF-8, Latin-1 or
// US-ASCII selects it; application/json without a charset means UTF-8; anything else Latin-1.
// Strict: bytes invalid in that charset throw BodyFormatError.
QString decodeResponseText(const QByteArray& body, const QByteArray& contentType);

} // namespace brannox
