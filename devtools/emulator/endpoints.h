#pragma once

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QString>

namespace brannox::world {

// Each service of the emulated world listens on its own 127.0.0.1 port, so that services whose
// hosts differ in reality differ here too.
enum class Service {
    Api,
    Subscription,
    Mirror1,
    Mirror2,
    Telegram,
    Youtube,
    Shop,
    IpEcho1,
    IpEcho2,
    Control
};

using HeaderList = QList<QPair<QByteArray, QByteArray>>;

// One request the client is expected to send: where, how, and what must (not) come with it.
struct Endpoint {
    Service service;
    QByteArray method;
    QString path;     // exact, or a prefix when it ends with '/'
    QString name;     // scenario and log name
    bool bearerToken; // true: "Authorization: Bearer <token>" required; false: no Authorization
    HeaderList requiredHeaders; // an empty value: the header must be present with any value
};

const QList<Endpoint>& endpointTable();

struct RequestMatch {
    const Endpoint* endpoint = nullptr; // null: nothing here answers this request
    QString unexpected;                 // why the request is not what the client should send
};

// Matches a request to its endpoint and checks the headers the client must send. A request that
// matches no endpoint, uses another method or lacks a required header is unexpected.
RequestMatch matchRequest(Service service, const QByteArray& method, const QString& path,
                          const HeaderList& headers);

QByteArray headerValue(const HeaderList& headers, const QByteArray& name);
bool hasHeader(const HeaderList& headers, const QByteArray& name);

} // namespace brannox::world
