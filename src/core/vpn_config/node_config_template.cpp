#include "vpn_config/node_config_template.h"

#include "vpn_config/windows_normalization.h"

#include <algorithm>

namespace brannox::vpn_config {

namespace {

// The length of the longest string value or member name in the tree.
std::size_t longestText(const Json& value) {
    if (value.is_string()) {
        return value.get_ref<const std::string&>().size();
    }
    std::size_t longest = 0;
    if (value.is_object()) {
        for (auto it = value.begin(); it != value.end(); ++it) {
            longest = std::max({longest, it.key().size(), longestText(it.value())});
        }
    } else if (value.is_array()) {
        for (const Json& element : value) {
            longest = std::max(longest, longestText(element));
        }
    }
    return longest;
}

} // namespace

NodeConfigTemplate::NodeConfigTemplate(Json subscription) {
    // A run of 'Z' longer than every text of the subscription cannot be part of it, and the
    // writer never produces 'Z' in an escape, so each occurrence of the quoted run in the
    // written configuration is exactly one node-tag slot.
    const std::string placeholder(longestText(subscription) + 1, 'Z');
    _normalizeSingBoxForWindows(subscription, placeholder);
    const std::string text = indentedJson(subscription);
    const std::string slot = '"' + placeholder + '"';

    std::size_t start = 0;
    for (std::size_t found = text.find(slot); found != std::string::npos;
         found = text.find(slot, start)) {
        m_pieces.append(
            QString::fromUtf8(text.data() + start, static_cast<qsizetype>(found - start)));
        start = found + slot.size();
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
