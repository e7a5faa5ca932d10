#pragma once

#include <QString>

namespace brannox {

// The Russian country name of a node tag (Germany, Finland, Sweden, Poland), or the tag itself.
// A two-letter code counts only between the ends of the tag, hyphens, underscores or white
// space: "DE-Reality" and "reality-de" are Germany, "denmark" is not.
QString _nodeTitle(const QString& tag);

// The progress text of an attempt on this node: "Подключаемся к Германии…" for the first attempt
// of a connection, "Пробуем Германию…" for the ones after it.
QString _nodeConnectionStage(const QString& tag, bool reconnecting);

} // namespace brannox
