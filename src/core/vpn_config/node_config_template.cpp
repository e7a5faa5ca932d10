#include "vpn_config/node_config_template.h"

#include "vpn_config/windows_normalization.h"

#include <algorithm>
#include <stdexcept>

namespace brannox::vpn_config {

NodeConfigTemplate::NodeConfigTemplate(Json subscription) {
    // Normalised for two one-letter tags, the written texts have the same length and differ only
    // in the letter between the quotes of each node-tag slot; a text that merely equals a
    // placeholder is written the same way in both and is never taken for a slot.
    Json other = subscription;
    m_removedDnsOutbounds = _normalizeSingBoxForWindows(subscription, "A").removedDnsOutbounds;
    _normalizeSingBoxForWindows(other, "B");
    const std::string text = indentedJson(subscription);
    const std::string otherText = indentedJson(other);
    if (text.size() != otherText.size()) {
        throw std::logic_error("node tag slots do not line up");
    }

    std::size_t start = 0;
    auto [here, there] = std::mismatch(text.begin(), text.end(), otherText.begin());
    while (here != text.end()) {
        const auto slot = static_cast<std::size_t>(here - text.begin()); // the letter
        m_pieces.append(
            QString::fromUtf8(text.data() + start, static_cast<qsizetype>(slot - 1 - start)));
        start = slot + 2; // past the closing quote
        std::tie(here, there) = std::mismatch(here + 1, text.end(), there + 1);
    }
    m_pieces.append(
        QString::fromUtf8(text.data() + start, static_cast<qsizetype>(text.size() - start)));
}

QString NodeConfigTemplate::configFor(const QString& nodeTag) const {
    // The tag written exactly as the JSON writer writes a string value.
    const QString quotedTag = QString::fromStdString(compactJson(Json(nodeTag.toStdString())));
    qsizetype size = quotedTag.size() * (m_pieces.size() - 1);
    for (const auto& piece : m_pieces) {
        size += piece.size();
    }
    QString text;
    text.reserve(size);
    for (qsizetype i = 0; i < m_pieces.size(); ++i) {
        if (i > 0) {
            text += quotedTag;
        }
        text += m_pieces[i];
    }
    return text;
}

} // namespace brannox::vpn_config
