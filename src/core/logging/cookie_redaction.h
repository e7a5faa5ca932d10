#pragma once

#include "logging/redaction_spans.h"

#include <QList>
#include <QString>

namespace brannox::redaction {

// Adds the value of every cookie of the Cookie and Set-Cookie headers in the text, Set-Cookie's
// attributes left out. False when the expression engine gave up.
bool collectCookies(const QString& text, QList<Span>& spans);

} // namespace brannox::redaction
