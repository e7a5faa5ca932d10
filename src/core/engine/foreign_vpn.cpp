/*
 * Cuts ipconfig output into one block for each header line and returns the keyword of the first
 * block that has an address, looks like a VPN and is not the client's own. It works on text alone;
 * running the command and acting on a finding are left to the caller.
 */
#include "engine/foreign_vpn.h"

#include <QList>
#include <QRegularExpression>

namespace brannox {

std::optional<QString> connectedForeignVpnInterfaceFromIpconfig(const QString& text,
                                                                const QString& ownAlias) {
    constexpr auto caseless = QRegularExpression::CaseInsensitiveOption;
    // The dotted leaders of ipconfig's property lines contain full stops, which keeps those lines
    // from being taken for headers.
    static const QRegularExpression header(QStringLiteral("^[^\\r\\n.]{1,160}:\\s*$"),
                                           caseless | QRegularExpression::MultilineOption);
    static const QRegularExpression addressLine(QStringLiteral("\\bIPv[46][^\\r\\n]*:\\s*[0-9a-f]"),
                                                caseless);
    // A keyword has to stand between spaces, hyphens, underscores or the ends: "tun0" matches,
    // "fortune" does not.
    static const QRegularExpression vpnName(
        QStringLiteral("(^|[\\s_-])(tun\\d*|vpn|wireguard|wintun|tap|hiddify|happ|incy|sing-tun|"
                       "openvpn|warp)([\\s_-]|$)"),
        caseless);

    const QString own = ownAlias.trimmed().toLower();
    QList<QRegularExpressionMatch> headers;
    for (auto it = header.globalMatch(text); it.hasNext();) {
        headers.append(it.next());
    }
    for (qsizetype i = 0; i < headers.size(); ++i) {
        const qsizetype start = headers[i].capturedStart();
        const qsizetype end = i + 1 < headers.size() ? headers[i + 1].capturedStart() : text.size();
        const QString block = text.mid(start, end - start);
        if (!addressLine.match(block).hasMatch()) {
            continue;
        }
        QString headerText = headers[i].captured().trimmed();
        if (headerText.endsWith(QLatin1Char(':'))) {
            headerText.chop(1);
        }
        // The header goes first; the rest of the block is a fallback, since a renamed adapter may
        // still show its kind in its description.
        auto match = vpnName.match(headerText);
        if (!match.hasMatch()) {
            match = vpnName.match(block);
        }
        if (!match.hasMatch()) {
            continue;
        }
        const QString name = match.captured(2).trimmed();
        if (name.toLower() == own || headerText.toLower().contains(own)) {
            continue;
        }
        return name;
    }
    return std::nullopt;
}

} // namespace brannox
