#pragma once

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>

#include <optional>

namespace brannox::world::worldtest {

struct ProgramRun {
    int exitCode = -1;
    bool finished = false; // false: still running at the time limit (then killed)
    QByteArray out;
    QByteArray err;
};

// Runs a program to its end (or kills it at the limit), reading both streams.
ProgramRun runProgram(const QString& program, const QStringList& arguments, int limitMs = 10000,
                      const std::optional<QProcessEnvironment>& environment = std::nullopt);

struct HttpResult {
    int status = 0; // 0: no HTTP answer (refused, dropped, timed out)
    QString error;  // the network error text when there was no answer
    QByteArray body;
    QByteArray contentType;
    qint64 elapsedMs = 0;
};

// One HTTP exchange on a local event loop (tests only), headers sent in the given order.
HttpResult httpRequest(const QByteArray& method, const QString& url,
                       const QList<QPair<QByteArray, QByteArray>>& headers = {},
                       const QByteArray& body = {}, int limitMs = 10000);

// The headers the client sends to its API.
QList<QPair<QByteArray, QByteArray>> apiHeaders(const QByteArray& token = {});
// The headers a client sends with a subscription request.
QList<QPair<QByteArray, QByteArray>> subscriptionHeaders();

// Whether a TCP connection to 127.0.0.1:port succeeds.
bool tcpConnects(quint16 port);

} // namespace brannox::world::worldtest
