/*
 * Keeps the variable's old bytes and writes them back on destruction, so overlapping objects for
 * one name must end in reverse order.
 */
#include "temp_env.h"

#include <QtGlobal>

namespace brannox::testing {

ScopedEnv::ScopedEnv(const char* name, const std::optional<QString>& value) : m_name(name) {
    // A variable set to empty is remembered as set, and is not unset afterwards.
    if (qEnvironmentVariableIsSet(name)) {
        m_previous = qgetenv(name);
    }
    if (value) {
        qputenv(name, value->toUtf8());
    } else {
        qunsetenv(name);
    }
}

ScopedEnv::~ScopedEnv() {
    if (m_previous) {
        qputenv(m_name.constData(), *m_previous);
    } else {
        qunsetenv(m_name.constData());
    }
}

} // namespace brannox::testing
