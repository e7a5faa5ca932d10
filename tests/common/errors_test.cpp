/*
 * Checks the text errorText gives for the project's exceptions, a standard one and a thrown value
 * that is no exception at all. It also checks that a handler for TamselApiException catches a
 * local tunnel failure with its message intact.
 */
#include "common/errors.h"

#include <gtest/gtest.h>

namespace brannox {
namespace {

TEST(ErrorsTest, TextFormIsTheMessageAlone) {
    struct Row {
        // An exception_ptr can hold a thrown object of whatever type, so the int 42 fits in the
        // same table. It has no what() to read, hence "unknown error".
        std::exception_ptr error;
        QString expected;
    };
    const Row rows[] = {
        {std::make_exception_ptr(TamselApiException(QStringLiteral("Сервер Brannox недоступен"))),
         QStringLiteral("Сервер Brannox недоступен")},
        {std::make_exception_ptr(
             LocalTunnelStartupException(QStringLiteral("Локальный TUN не поднялся"))),
         QStringLiteral("Локальный TUN не поднялся")},
        {std::make_exception_ptr(ForeignVpnActiveException(QStringLiteral("WireGuard"))),
         QStringLiteral("Другой VPN уже подключён (WireGuard). Отключите его перед запуском "
                        "Brannox VPN.")},
        {std::make_exception_ptr(std::runtime_error("plain failure")),
         QStringLiteral("plain failure")},
        {std::make_exception_ptr(42), QStringLiteral("unknown error")},
    };
    for (const auto& row : rows) {
        EXPECT_EQ(errorText(row.error), row.expected);
    }
}

TEST(ErrorsTest, LocalTunnelFailureIsAnApiException) {
    try {
        throw LocalTunnelStartupException(QStringLiteral("x"));
    } catch (const TamselApiException& e) {
        EXPECT_EQ(e.message(), QStringLiteral("x"));
        return;
    }
    FAIL() << "not caught as TamselApiException";
}

} // namespace
} // namespace brannox
