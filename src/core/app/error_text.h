#pragma once

#include <QString>

#include <exception>

namespace brannox {

// The short text shown for the last connection error: known failures get a fixed phrase, anything
// else loses one leading "label: " (typically the node tag of an attempt error).
QString diagnosticErrorText(const QString& lastError);

// The user-facing text of any error: the classification of its text form.
QString friendlyErrorText(const std::exception& error);

} // namespace brannox
