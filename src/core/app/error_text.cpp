#include "app/error_text.h"

#include "common/errors.h"
#include "common/user_texts.h"

#include <QRegularExpression>

#include <array>
#include <utility>

namespace brannox {

namespace {

struct KnownFailure {
    const char16_t* fragment; // matched in the error text, not shown
    QString (*result)();      // nullptr keeps the text itself
};

// Checked in order; the first fragment found decides. The fragments are pieces of the messages
// the errors carry, so they follow those messages' wording.
constexpr std::array<KnownFailure, 11> knownFailures{{
    {u"sing-box уже запущен", &texts::anotherVpnRunning},
    {u"Другой VPN уже подключён", nullptr},
    {u"администратора", &texts::runAsAdministrator},
    {u"Локальный TUN", &texts::localTunnelNotCreated},
    {u"внешний IP", &texts::externalIpUnchanged},
    {u"Telegram", &texts::telegramNotAnswering},
    {u"YouTube", &texts::youtubeNotAnswering},
    {u"Wildberries", &texts::russianSitesNotAnswering},
    {u"конфиг", &texts::vpnConfigUnavailable},
    {u"config", &texts::vpnConfigUnavailable},
    {u"sing-box", &texts::vpnClientNotStarted},
}};

} // namespace

QString diagnosticErrorText(const QString& lastError) {
    const QString text = lastError.trimmed();
    const QString none = texts::noError();
    if (text.isEmpty() || text == none) {
        return none;
    }
    for (const auto& failure : knownFailures) {
        if (text.contains(QString::fromUtf16(failure.fragment))) {
            return failure.result ? failure.result() : text;
        }
    }
    static const QRegularExpression leadingLabel(QStringLiteral("^[^:]{1,40}:\\s*"));
    const auto label = leadingLabel.match(text);
    const QString rest = label.hasMatch() ? text.mid(label.capturedEnd()) : text;
    return rest.isEmpty() ? texts::genericConnectionError() : rest;
}

QString friendlyErrorText(const std::exception& error) {
    return diagnosticErrorText(errorText(error));
}

} // namespace brannox
