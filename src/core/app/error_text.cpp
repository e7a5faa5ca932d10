#include "app/error_text.h"

#include "common/errors.h"

#include <QRegularExpression>

#include <array>
#include <utility>

namespace brannox {

namespace {

struct KnownFailure {
    const char16_t* fragment;
    const char16_t* result; // nullptr keeps the text itself
};

// Checked in order; the first fragment found decides.
constexpr std::array<KnownFailure, 11> knownFailures{{
    {u"sing-box уже запущен", u"другой VPN уже запущен"},
    {u"Другой VPN уже подключён", nullptr},
    {u"администратора", u"запустите Brannox VPN от имени администратора"},
    {u"Локальный TUN", u"Windows не создала локальный туннель Brannox"},
    {u"внешний IP", u"VPN не изменил внешний IP"},
    {u"Telegram", u"Telegram не отвечает"},
    {u"YouTube", u"YouTube не отвечает"},
    {u"Wildberries", u"российские сайты не отвечают"},
    {u"конфиг", u"VPN-конфигурация недоступна"},
    {u"config", u"VPN-конфигурация недоступна"},
    {u"sing-box", u"VPN-клиент не запустился"},
}};

} // namespace

QString diagnosticErrorText(const QString& lastError) {
    const QString text = lastError.trimmed();
    const QString none = QStringLiteral("нет");
    if (text.isEmpty() || text == none) {
        return none;
    }
    for (const auto& failure : knownFailures) {
        if (text.contains(QString::fromUtf16(failure.fragment))) {
            return failure.result ? QString::fromUtf16(failure.result) : text;
        }
    }
    static const QRegularExpression leadingLabel(QStringLiteral("^[^:]{1,40}:\\s*"));
    const auto label = leadingLabel.match(text);
    const QString rest = label.hasMatch() ? text.mid(label.capturedEnd()) : text;
    return rest.isEmpty() ? QStringLiteral("ошибка подключения") : rest;
}

QString friendlyErrorText(const std::exception& error) {
    return diagnosticErrorText(errorText(error));
}

} // namespace brannox
