/*
 * Turns a connection's elapsed microseconds into clock text for status reports, dropping any
 * fraction of a second.
 */
#include "engine/vpn_engine_status.h"

namespace brannox {

QString _durationText(std::optional<std::chrono::microseconds> elapsed) {
    if (!elapsed) {
        return QStringLiteral("00:00:00");
    }
    const qint64 us = elapsed->count();
    // 3,661,000,000 us gives 1 hour, 61 - 60 = 1 minute and 3661 - 61 * 60 = 1 second: "01:01:01".
    const qint64 hours = us / 3600000000LL;
    const qint64 minutes = us / 60000000LL - hours * 60;
    const qint64 seconds = us / 1000000LL - (us / 60000000LL) * 60;
    const auto two = [](qint64 value) {
        return QStringLiteral("%1").arg(value, 2, 10, QLatin1Char('0'));
    };
    return two(hours) + QLatin1Char(':') + two(minutes) + QLatin1Char(':') + two(seconds);
}

} // namespace brannox
