#pragma once

#include <QString>

namespace brannox {

// The text is a JSON object whose "inbounds" and "outbounds" are both lists: a sing-box
// configuration, never downloaded. Anything else, JSON or not, is not.
bool _looksLikeSingBoxJson(const QString& text);

// The trimmed text is a URL whose scheme is http or https (in any letter case).
bool _looksLikeHttpUrl(const QString& text);

} // namespace brannox
