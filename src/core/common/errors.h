#pragma once

#include <QByteArray>
#include <QString>

#include <exception>
#include <stdexcept>

namespace brannox {

// An error whose message is Russian text fit to show to the user. Its text form is that message
// alone, so the error classification can read it without stripping a prefix.
class TamselApiException : public std::exception {
public:
    explicit TamselApiException(QString message);

    const QString& message() const noexcept { return m_message; }
    const char* what() const noexcept override { return m_utf8.constData(); }

private:
    QString m_message;
    QByteArray m_utf8;
};

// The local TUN interface did not come up; the connect flow retries the same node once on it.
class LocalTunnelStartupException : public TamselApiException {
public:
    using TamselApiException::TamselApiException;
};

// A refusal of this machine, not of a server: no other node would change it, so a start ends
// at once. Never retried.
class LocalStartRefusal : public TamselApiException {
public:
    using TamselApiException::TamselApiException;
};

// The client runs without administrator rights, which the system TUN needs.
class AdminRightsRequiredException : public LocalStartRefusal {
public:
    AdminRightsRequiredException();
};

// Another client (another Windows user's window, or a command-line run) owns the tunnel.
class TunnelOwnedElsewhereException : public LocalStartRefusal {
public:
    TunnelOwnedElsewhereException();
};

// Another VPN's network adapter is connected. Never retried.
class ForeignVpnActiveException : public std::exception {
public:
    explicit ForeignVpnActiveException(QString name);

    const QString& name() const noexcept { return m_name; }
    QString message() const;
    const char* what() const noexcept override { return m_utf8.constData(); }

private:
    QString m_name;
    QByteArray m_utf8;
};

// The user cancelled, stopped or exited, or a newer start superseded this one. Never shown.
class ConnectionCancelledException : public std::exception {
public:
    const char* what() const noexcept override { return "connection cancelled"; }
};

// A refused state transition: a programming or sequencing error, not a user-facing message.
class IllegalStateError : public std::logic_error {
public:
    explicit IllegalStateError(const QString& message);
};

// The text form of any error: the message for the client's own errors, what() otherwise.
// Every error type here keeps UTF-8 in what(), so one rule serves all of them.
QString errorText(const std::exception& error);
QString errorText(const std::exception_ptr& error);

} // namespace brannox
