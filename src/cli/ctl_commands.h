#pragma once

#include <QByteArray>

#include <functional>
#include <optional>

// The work of brannoxctl's commands on bytes already read, so it stays free of file handling.
namespace brannox::ctl {

// The candidates of a subscription (filtered by the catalog text when one is given) as one JSON
// array of {"tag","server","serverPort","configJson"}, two-space indented, with a final newline,
// handed to `write` piece by piece: one candidate is written and dropped before the next, so
// a subscription of many nodes never has all its configuration texts in memory. Throws what
// candidate building or catalog reading throws, always before the first piece.
void writePreparedCandidatesJson(const QByteArray& subscription,
                                 const std::optional<QByteArray>& catalog,
                                 const std::function<void(const QByteArray&)>& write);

// The catalog (an API answer or a cache) as the client caches it, with a final newline.
QByteArray catalogCacheText(const QByteArray& catalog);

} // namespace brannox::ctl
