/*
 * Gives the tests a way to act on the system from outside: run a program, send one HTTP request,
 * or probe a port on the loopback address. Those three calls block until they have an answer or
 * reach a limit, and report failure in the returned value. The header builders only assemble
 * lists, in the order httpRequest then sets them on its request.
 */
#include "world_test_support.h"

#include <QElapsedTimer>
#include <QEventLoop>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QProcess>
#include <QTcpSocket>
#include <QTimer>

namespace brannox::world::worldtest {

ProgramRun runProgram(const QString& program, const QStringList& arguments, int limitMs,
                      const std::optional<QProcessEnvironment>& environment) {
    QProcess process;
    if (environment) {
        process.setProcessEnvironment(*environment);
    }
    process.start(program, arguments);
    ProgramRun run;
    if (!process.waitForStarted(5000)) {
        // A program that does not start yields the defaults: not finished, exit code -1, both
        // streams empty.
        return run;
    }
    run.finished = process.waitForFinished(limitMs);
    if (!run.finished) {
        process.kill();
        // Waiting again after the kill lets the exit status and the remaining output be read from
        // an ended process.
        process.waitForFinished(5000);
    }
    // A crash or the kill above gives -1, since exitCode means nothing then.
    run.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    run.out = process.readAllStandardOutput();
    run.err = process.readAllStandardError();
    return run;
}

HttpResult httpRequest(const QByteArray& method, const QString& url,
                       const QList<QPair<QByteArray, QByteArray>>& headers, const QByteArray& body,
                       int limitMs) {
    QNetworkAccessManager manager;
    QNetworkRequest request{QUrl(url)};
    for (const auto& [name, value] : headers) {
        request.setRawHeader(name, value);
    }
    QElapsedTimer clock;
    clock.start();
    QNetworkReply* reply = manager.sendCustomRequest(request, method, body);
    QEventLoop loop;
    QTimer limit;
    limit.setSingleShot(true);
    QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    // abort also emits finished, so a time-out leaves the loop by the same path as an answer.
    QObject::connect(&limit, &QTimer::timeout, reply, &QNetworkReply::abort);
    limit.start(limitMs);
    // Had the reply finished already, its signal would be gone and nothing would quit the loop.
    if (!reply->isFinished()) {
        loop.exec();
    }
    HttpResult result;
    result.elapsedMs = clock.elapsed();
    result.status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    // An aborted reply is closed, and reading a closed device yields only a warning.
    result.body = reply->isOpen() ? reply->readAll() : QByteArray();
    result.contentType = reply->rawHeader("Content-Type");
    if (result.status == 0) {
        result.error = reply->errorString();
    }
    delete reply;
    return result;
}

QList<QPair<QByteArray, QByteArray>> apiHeaders(const QByteArray& token) {
    QList<QPair<QByteArray, QByteArray>> headers{{"Accept", "application/json"},
                                                 {"X-App-Platform", "windows"}};
    if (!token.isEmpty()) {
        headers.append({"Authorization", "Bearer " + token});
    }
    return headers;
}

QList<QPair<QByteArray, QByteArray>> subscriptionHeaders() {
    return {{"Accept", "application/json,*/*"},
            {"User-Agent", "sfa"},
            {"x-hwid", "0f8e2a6c-4b1d-4e3a-9c7b-5d2e8f0a1b3c"},
            {"x-device-os", "windows"},
            {"x-device-model", "Windows PC"},
            {"x-ver-os", "10.0.22631"}};
}

bool tcpConnects(quint16 port) {
    QTcpSocket socket;
    socket.connectToHost(QHostAddress::LocalHost, port);
    return socket.waitForConnected(3000);
}

} // namespace brannox::world::worldtest
