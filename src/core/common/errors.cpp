/*
 * Builds the error objects so that what() can hand out a plain pointer: the UTF-8 form is made in
 * the constructor and kept by the exception itself.
 */
#include "common/errors.h"

#include "common/user_texts.h"

namespace brannox {

// m_utf8 is made from m_message, not from the moved-from parameter, which relies on m_message
// being declared first.
TamselApiException::TamselApiException(QString message)
    : m_message(std::move(message)), m_utf8(m_message.toUtf8()) {}

AdminRightsRequiredException::AdminRightsRequiredException()
    : LocalStartRefusal(texts::adminRightsRequired()) {}

TunnelOwnedElsewhereException::TunnelOwnedElsewhereException()
    : LocalStartRefusal(texts::tunnelOwnedElsewhere()) {}

ForeignVpnActiveException::ForeignVpnActiveException(QString name)
    : m_name(std::move(name)), m_utf8(message().toUtf8()) {}

QString ForeignVpnActiveException::message() const {
    return texts::foreignVpnActive(m_name);
}

IllegalStateError::IllegalStateError(const QString& message)
    : std::logic_error(message.toUtf8().toStdString()) {}

QString errorText(const std::exception& error) {
    return QString::fromUtf8(error.what());
}

QString errorText(const std::exception_ptr& error) {
    if (!error) {
        return {};
    }
    try {
        // Rethrowing is the standard way to reach the object behind an exception_ptr.
        std::rethrow_exception(error);
    } catch (const std::exception& e) {
        return errorText(e);
    } catch (...) {
        return QStringLiteral("unknown error");
    }
}

} // namespace brannox
