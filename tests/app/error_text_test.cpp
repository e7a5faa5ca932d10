/*
 * Checks how raw error text becomes the short text shown to the user. Known phrases are tried
 * first, in a fixed order, and give a fixed wording; text that matches none of them loses a short
 * label before its first colon. The order of the rules is part of the result, so moving one can
 * change what a row gives.
 */
#include "app/error_text.h"
#include "common/errors.h"

#include <gtest/gtest.h>

namespace brannox {
namespace {

TEST(DiagnosticErrorTextTest, ClassificationInRuleOrder) {
    // Text that matches a rule may still carry a label, as the rows starting with "DE-Reality"
    // show. Only the first label is removed, so "one: two: three" keeps "two: three". When nothing
    // follows the label, a general connection error is given in place of an empty text.
    const std::pair<const char*, const char*> rows[] = {
        {"", "нет"},
        {"   ", "нет"},
        {"нет", "нет"},
        {" нет \n", "нет"},
        {"DE-Reality: Другой sing-box уже запущен. Отключите другой VPN перед подключением.",
         "другой VPN уже запущен"},
        {"Другой VPN уже подключён (WireGuard). Отключите его перед запуском Brannox VPN.",
         "Другой VPN уже подключён (WireGuard). Отключите его перед запуском Brannox VPN."},
        {"  Запустите Brannox VPN от имени администратора для системного TUN  ",
         "запустите Brannox VPN от имени администратора"},
        {"Локальный TUN Brannox не создан", "Windows не создала локальный туннель Brannox"},
        {"VPN подключился, но внешний IP не изменился", "VPN не изменил внешний IP"},
        {"FI-Reality: Telegram не открылся через VPN", "Telegram не отвечает"},
        {"YouTube не открылся", "YouTube не отвечает"},
        {"Wildberries не открылся без VPN", "российские сайты не отвечают"},
        {"VPN-конфиг пока не выдан", "VPN-конфигурация недоступна"},
        {"bad config json", "VPN-конфигурация недоступна"},
        {"sing-box завершился сразу после запуска (код 1)", "VPN-клиент не запустился"},
        // An earlier rule wins over a later one.
        {"sing-box config: Telegram", "Telegram не отвечает"},
        // Case matters.
        {"TELEGRAM: down", "down"},
        {"DE-Reality: VPN-сервер запустился, но не передаёт трафик",
         "VPN-сервер запустился, но не передаёт трафик"},
        {"one: two: three", "two: three"},
        {"no label here", "no label here"},
        {"DE-Reality:", "ошибка подключения"},
        {"DE-Reality:   ", "ошибка подключения"},
        // A label longer than 40 characters is not a label.
        {"aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa: msg",
         "aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa: msg"},
        {"aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa: msg", "msg"},
    };
    for (const auto& [input, expected] : rows) {
        // The rows hold Cyrillic as UTF-8 bytes, so both sides need fromUtf8; Latin-1 would turn
        // each letter into two characters.
        EXPECT_EQ(diagnosticErrorText(QString::fromUtf8(input)), QString::fromUtf8(expected))
            << input;
    }
}

// An error of the program's own type keeps its full sentence, including the name in brackets. The
// text of a standard exception goes through the same label removal as above.
TEST(DiagnosticErrorTextTest, FriendlyTextOfAnError) {
    EXPECT_EQ(friendlyErrorText(ForeignVpnActiveException(QStringLiteral("OpenVPN"))),
              QStringLiteral(
                  "Другой VPN уже подключён (OpenVPN). Отключите его перед запуском Brannox VPN."));
    EXPECT_EQ(friendlyErrorText(std::runtime_error("DE-Reality: connection refused")),
              QStringLiteral("connection refused"));
}

} // namespace
} // namespace brannox
