/*
 * Runs one HTTP request as a coroutine and returns the complete answer, or throws a failure sorted
 * into timeout, socket or client. httpExchange lets the reply's signals, a timer and a size cap
 * compete to set one shared Ending, which decides what happens after the wait. httpExchangeForUser
 * wraps it and swaps the failure kind for the caller's message. decodeResponseText is a separate,
 * later step, because the exchange returns raw bytes along with the Content-Type that tells how to
 * read them.
 */
#include "api/http_exchange.h"

#include "common/errors.h"
#include "common/shared_result.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QPointer>
#include <QStringDecoder>
#include <QTimer>

#include <memory>

namespace brannox {

namespace {

enum class Charset { utf8, latin1, ascii };

// Only the first charset parameter counts, since every path after its name is read returns. For
// text/html; Charset="UTF-8" the parameter is split at the equals sign, lowercased and stripped of
// its quotes, which gives utf8.
Charset charsetOf(const QByteArray& contentType) {
    const QList<QByteArray> parts = contentType.split(';');
    const QByteArray mediaType = parts.value(0).trimmed().toLower();
    for (qsizetype i = 1; i < parts.size(); ++i) {
        const QByteArray parameter = parts[i].trimmed();
        const qsizetype equals = parameter.indexOf('=');
        if (equals < 0 || parameter.left(equals).trimmed().toLower() != "charset") {
            continue;
        }
        QByteArray name = parameter.mid(equals + 1).trimmed().toLower();
        if (name.size() >= 2 && name.startsWith('"') && name.endsWith('"')) {
            name = name.mid(1, name.size() - 2);
        }
        if (name == "utf-8" || name == "utf8") {
            return Charset::utf8;
        }
        if (name == "iso-8859-1" || name == "latin1" || name == "latin-1" || name == "l1" ||
            name == "iso_8859-1" || name == "iso-ir-100" || name == "cp819" || name == "ibm819" ||
            name == "csisolatin1") {
            return Charset::latin1;
        }
        if (name == "us-ascii" || name == "ascii" || name == "ansi_x3.4-1968" ||
            name == "iso646-us" || name == "us" || name == "csascii") {
            return Charset::ascii;
        }
        return Charset::latin1; // a charset the client does not know
    }
    return mediaType == "application/json" ? Charset::utf8 : Charset::latin1;
}

// Errors not listed here, such as a failed TLS handshake, become client failures, whose error text
// the user sees after a prefix.
bool isSocketError(QNetworkReply::NetworkError error) {
    switch (error) {
    case QNetworkReply::ConnectionRefusedError:
    case QNetworkReply::RemoteHostClosedError:
    case QNetworkReply::HostNotFoundError:
    case QNetworkReply::TemporaryNetworkFailureError:
    case QNetworkReply::NetworkSessionFailedError:
    case QNetworkReply::UnknownNetworkError:
    case QNetworkReply::ProxyConnectionRefusedError:
    case QNetworkReply::ProxyConnectionClosedError:
    case QNetworkReply::ProxyNotFoundError:
    case QNetworkReply::ProxyTimeoutError:
        return true;
    default:
        return false;
    }
}

} // namespace

// The message is stored as UTF-8 and message() reads it back as UTF-8, so non-ASCII text survives
// the trip through what().
HttpFailure::HttpFailure(HttpFailureKind kind, const QString& message)
    : std::runtime_error(message.toStdString()), m_kind(kind) {}

QCoro::Task<HttpResponse> httpExchange(QNetworkAccessManager* network, HttpRequestSpec spec) {
    QNetworkRequest request(spec.url);
    // Every exchange stands alone: no cookie is stored from an answer or sent with a request.
    request.setAttribute(QNetworkRequest::CookieLoadControlAttribute, QNetworkRequest::Manual);
    request.setAttribute(QNetworkRequest::CookieSaveControlAttribute, QNetworkRequest::Manual);
    for (const auto& [name, value] : spec.headers) {
        request.setRawHeader(name, value);
    }
    // A body that is set but empty still takes the overload with data; only an absent one sends
    // the request without it.
    QNetworkReply* reply = spec.body ? network->sendCustomRequest(request, spec.method, *spec.body)
                                     : network->sendCustomRequest(request, spec.method);
    // The reply is deleted later, never inside one of its own signals.
    std::unique_ptr<QNetworkReply, void (*)(QNetworkReply*)> owner(
        reply, [](QNetworkReply* r) { r->deleteLater(); });

    enum class Ending { finished, timedOut, tooLarge };
    Completer<Ending> ending;
    QTimer timer;
    timer.setSingleShot(true);
    // A coarse timer may fire up to 5 % early, cutting off an answer still within its limit.
    timer.setTimerType(Qt::PreciseTimer);
    // Completing resumes the waiting coroutine at once, and its caller may go on to destroy the
    // manager and with it the reply: the reply is looked at again only if it still exists.
    const auto end = [ending, guarded = QPointer<QNetworkReply>(reply)](Ending why) {
        Completer<Ending> done = ending; // copies share one outcome
        // The outcome is set before the abort because abort itself emits finished. In the other
        // order the finished handler would get in first, and a timeout would pass for a completed
        // exchange.
        if (done.complete(why) && guarded) {
            guarded->abort();
        }
    };
    QObject::connect(&timer, &QTimer::timeout, reply, [end]() mutable { end(Ending::timedOut); });
    const qint64 cap = spec.maxBodyBytes;
    // A missing Content-Length reads as 0 and never trips the first test, so the second one covers
    // answers that do not announce their size. Nothing is read from the reply until the wait is
    // over, so bytesAvailable counts the whole body received so far.
    const auto overCap = [reply, cap] {
        return reply->header(QNetworkRequest::ContentLengthHeader).toLongLong() > cap ||
               reply->bytesAvailable() > cap;
    };
    // Checking as soon as the headers are in refuses an announced oversized body without
    // downloading it.
    QObject::connect(reply, &QNetworkReply::metaDataChanged, reply, [end, overCap]() mutable {
        if (overCap()) {
            end(Ending::tooLarge);
        }
    });
    QObject::connect(reply, &QNetworkReply::readyRead, reply, [end, overCap]() mutable {
        if (overCap()) {
            end(Ending::tooLarge);
        }
    });
    // Completes directly instead of through end, since a finished reply has nothing left to abort.
    QObject::connect(reply, &QNetworkReply::finished, reply,
                     [ending]() mutable { ending.complete(Ending::finished); });
    // Started only after the handlers are connected; the limit covers everything up to the
    // finished signal, not just the wait for the headers.
    timer.start(spec.limit);
    const Ending result = co_await ending.result();
    timer.stop();

    switch (result) {
    case Ending::timedOut:
        throw HttpFailure(
            HttpFailureKind::timeout,
            QStringLiteral("no complete response within %1 ms").arg(spec.limit.count()));
    case Ending::tooLarge:
        throw HttpFailure(HttpFailureKind::client,
                          QStringLiteral("response body exceeds %1 bytes").arg(cap));
    case Ending::finished:
        break;
    }
    // The attribute is invalid when no HTTP status ever arrived. The resulting 0 is treated as a
    // failure below, even if the reply reports no error.
    const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    const int statusCode = status.isValid() ? status.toInt() : 0;
    const auto error = reply->error();
    // QNetworkReply flags 4xx and 5xx answers as content, protocol or server errors (codes from
    // 201 on); those are answers here. Codes below 200 are transport failures, also when they cut
    // off a body after the status arrived.
    const bool transportFailure =
        error != QNetworkReply::NoError && error < QNetworkReply::ContentAccessDenied;
    // A connection closed by the server after status 200 (error 2) fails here, while a 404 (error
    // 203) goes on as an answer.
    if (statusCode == 0 || transportFailure) {
        throw HttpFailure(isSocketError(error) ? HttpFailureKind::socket : HttpFailureKind::client,
                          reply->errorString());
    }
    HttpResponse response;
    response.status = statusCode;
    response.body = reply->readAll();
    // The cap is tested again on the bytes actually read, so an oversized body is refused
    // whichever signal ended the wait. A body of exactly cap bytes passes.
    if (response.body.size() > cap) {
        throw HttpFailure(HttpFailureKind::client,
                          QStringLiteral("response body exceeds %1 bytes").arg(cap));
    }
    response.contentType = reply->rawHeader("Content-Type");
    co_return response;
}

QCoro::Task<HttpResponse> httpExchangeForUser(QNetworkAccessManager* network, HttpRequestSpec spec,
                                              HttpFailureMessages messages) {
    // Carries the failure out of the catch block, so the user-facing exception is thrown after the
    // handler has ended. It is set whenever the switch is reached, because the try block otherwise
    // returns or lets another exception type through.
    std::optional<HttpFailure> failure;
    try {
        co_return co_await httpExchange(network, std::move(spec));
    } catch (const HttpFailure& e) {
        failure = e;
    }
    switch (failure->kind()) {
    case HttpFailureKind::timeout:
        throw TamselApiException(messages.timeout);
    case HttpFailureKind::socket:
        throw TamselApiException(messages.socket);
    case HttpFailureKind::client:
        break;
    }
    throw TamselApiException(messages.clientPrefix + failure->message());
}

QString decodeResponseText(const QByteArray& body, const QByteArray& contentType) {
    switch (charsetOf(contentType)) {
    case Charset::latin1:
        // This cannot fail: each of the 256 byte values is a Latin-1 character.
        return QString::fromLatin1(body);
    case Charset::ascii:
        for (const char byte : body) {
            // The cast matters where char is signed: there byte 0xE9 is -23 and would never
            // compare above 127. Without this check fromLatin1 would accept such bytes.
            if (static_cast<unsigned char>(byte) > 127) {
                throw BodyFormatError("body is not US-ASCII text");
            }
        }
        return QString::fromLatin1(body);
    case Charset::utf8:
        break;
    }
    // Stateless makes a sequence cut off at the end of the body an error, instead of keeping its
    // bytes for a next call that never comes.
    QStringDecoder decoder(QStringConverter::Utf8, QStringConverter::Flag::Stateless);
    // decode returns a lazy object, and the conversion to QString does the work. With auto here,
    // hasError would be asked before anything was decoded.
    QString text = decoder.decode(body);
    if (decoder.hasError()) {
        throw BodyFormatError("body is not valid UTF-8 text");
    }
    return text;
}

} // namespace brannox
