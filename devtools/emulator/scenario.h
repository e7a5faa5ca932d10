#pragma once

#include "common/json.h"
#include "world/world_paths.h"

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QString>

#include <optional>

namespace brannox::world {

// One planned answer of the emulator.
struct PlannedResponse {
    int status = 200;
    std::optional<QByteArray> contentType = QByteArray("application/json; charset=utf-8");
    QByteArray body;
    QList<QPair<QByteArray, QByteArray>> headers; // further response headers
    int delayMs = 0;
    bool drop = false; // close the connection without answering
};

// A normal answer: JSON with its usual Content-Type, or raw bytes with the given type.
PlannedResponse jsonResponse(const Json& body, int status = 200);
PlannedResponse rawResponse(const QByteArray& body, const QByteArray& contentType,
                            int status = 200);

// Scenario files (emulator/scenarios/<endpoint>.json) change one endpoint's answers. Members, all
// optional: "status", "delayMs", "drop", "body" ("default", "json", "html", "malformed", "empty",
// "list", "huge", "text", "base64"), "json", "text", "base64", "merge" (members set on the default
// JSON body), "append" (elements appended to its list members), "omit" (members removed from it),
// "contentType" (text, or null for no header), "headers" (object), "hugeBytes", "times" (the number
// of requests it applies to; absent: all). Reads the scenario for one request and uses up one of
// its "times".
std::optional<Json> takeScenario(const WorldPaths& paths, const QString& endpoint);

// Applies a scenario to the endpoint's default answer (whose body is defaultBody when it is JSON).
PlannedResponse applyScenario(const Json& scenario, PlannedResponse response,
                              const std::optional<Json>& defaultBody);

} // namespace brannox::world
