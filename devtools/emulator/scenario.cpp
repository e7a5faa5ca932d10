/*
 * Builds the emulator's answers and bends them to a scenario file. takeScenario reads the file for
 * one request and counts down its uses; applyScenario then lays the scenario over the endpoint's
 * default answer. The status is settled first because the HTML body prints it, and the content
 * type and extra headers come last so that they override what the body kind chose. Delay and drop
 * are only recorded in the response for the code that sends it.
 */
#include "emulator/scenario.h"

#include "world/world_files.h"

namespace brannox::world {

namespace {

constexpr qsizetype kDefaultHugeBytes = 48 * 1024 * 1024;

// Gives valid JSON of exactly size bytes. The frame takes 18 + 2 bytes, so a size of 100 gets 80
// times 'x'; a size below 20 gives the bare 20-byte frame.
QByteArray hugeBody(qsizetype size) {
    QByteArray body = "{\"ok\":true,\"pad\":\"";
    const QByteArray end = "\"}";
    body.append(std::max<qsizetype>(0, size - body.size() - end.size()), 'x');
    return body + end;
}

QByteArray htmlPage(int status) {
    const QByteArray code = QByteArray::number(status);
    return "<!DOCTYPE html>\n<html><head><title>" + code + "</title></head>\n<body><center><h1>" +
           code + "</h1></center>\n<hr><center>nginx</center></body></html>\n";
}

} // namespace

PlannedResponse jsonResponse(const Json& body, int status) {
    PlannedResponse response;
    response.status = status;
    response.body = QByteArray::fromStdString(compactJson(body));
    return response;
}

PlannedResponse rawResponse(const QByteArray& body, const QByteArray& contentType, int status) {
    PlannedResponse response;
    response.status = status;
    response.body = body;
    response.contentType = contentType;
    return response;
}

// The lock spans reading and counting down, so two holders of it cannot both take the last use.
std::optional<Json> takeScenario(const WorldPaths& paths, const QString& endpoint) {
    WorldLock lock(paths.lockFile());
    const QString file = paths.scenarioFile(endpoint);
    const auto content = readWholeFile(file);
    if (!content) {
        return std::nullopt;
    }
    // Parsing without exceptions turns broken text into a non-object. Such a file counts as no
    // scenario and stays where it is.
    Json scenario = Json::parse(content->toStdString(), nullptr, false);
    if (!scenario.is_object()) {
        return std::nullopt;
    }
    if (const Json* times = jsonMember(scenario, "times")) {
        // With "times" 2 the file is rewritten with 1, and the next request removes it. The
        // scenario still applies to the request that removes it, so a value of 0 also works once.
        const std::int64_t left = asInt(*times) - 1;
        if (left <= 0) {
            removeFile(file);
        } else {
            Json remaining = scenario;
            remaining["times"] = left;
            writeFileAtomically(file, QByteArray::fromStdString(indentedJson(remaining)));
        }
    }
    return scenario;
}

PlannedResponse applyScenario(const Json& scenario, PlannedResponse response,
                              const std::optional<Json>& defaultBody) {
    if (const Json* status = jsonMember(scenario, "status")) {
        response.status = static_cast<int>(asInt(*status, response.status));
    }
    response.delayMs = static_cast<int>(jsonMemberInt(scenario, "delayMs"));
    // Only the JSON value true drops the connection; 1 or "true" does not.
    response.drop = jsonMember(scenario, "drop") && *jsonMember(scenario, "drop") == true;

    // An explicit "body" wins, then "json", then "text". A "base64" or "hugeBytes" member does not
    // select its kind, so it needs "body" beside it. An unknown kind leaves the default body
    // untouched.
    const std::string kind = jsonMember(scenario, "body")   ? jsonMemberText(scenario, "body")
                             : jsonMember(scenario, "json") ? "json"
                             : jsonMember(scenario, "text") ? "text"
                                                            : "default";
    // The edits need a default body that is a JSON object; otherwise they are ignored. They run in
    // a fixed order: merging "servers" as [] and appending [x] gives [x], and "omit" has the last
    // word. A merged member replaces the old one whole.
    if (kind == "default" && defaultBody && defaultBody->is_object()) {
        Json body = *defaultBody;
        if (const Json* merge = jsonMember(scenario, "merge"); merge && merge->is_object()) {
            for (const auto& [key, value] : merge->items()) {
                body[key] = value;
            }
        }
        if (const Json* append = jsonMember(scenario, "append"); append && append->is_object()) {
            for (const auto& [key, values] : append->items()) {
                const auto list = body.find(key);
                // Appending to a member that is absent or not a list does nothing.
                if (list != body.end() && list->is_array() && values.is_array()) {
                    list->insert(list->end(), values.begin(), values.end());
                }
            }
        }
        if (const Json* omit = jsonMember(scenario, "omit"); omit && omit->is_array()) {
            for (const Json& key : *omit) {
                body.erase(jsonTextForm(key));
            }
        }
        response.body = QByteArray::fromStdString(compactJson(body));
    } else if (kind == "json") {
        // With "body" set to "json" but no "json" member, the answer is a JSON null.
        response.body = QByteArray::fromStdString(
            compactJson(jsonMember(scenario, "json") ? *jsonMember(scenario, "json") : Json()));
        response.contentType = QByteArray("application/json; charset=utf-8");
    } else if (kind == "html") {
        response.body = htmlPage(response.status);
        response.contentType = QByteArray("text/html");
    } else if (kind == "malformed") {
        response.body = "{\"ok\":true,\"servers\":[{\"name\":\"DE-Reality\",";
    } else if (kind == "empty") {
        response.body.clear();
    } else if (kind == "list") {
        response.body = "[{\"ok\":true}]";
    } else if (kind == "huge") {
        response.body = hugeBody(
            static_cast<qsizetype>(jsonMemberInt(scenario, "hugeBytes", kDefaultHugeBytes)));
    } else if (kind == "text") {
        // The content type stays that of the default answer, so plain text may still be labelled
        // JSON unless "contentType" is given.
        response.body = QByteArray::fromStdString(jsonMemberText(scenario, "text"));
    } else if (kind == "base64") {
        response.body =
            QByteArray::fromBase64(QByteArray::fromStdString(jsonMemberText(scenario, "base64")));
    }
    if (const Json* contentType = jsonMember(scenario, "contentType")) {
        response.contentType =
            contentType->is_null()
                ? std::nullopt
                : std::optional(QByteArray::fromStdString(jsonTextForm(*contentType)));
    }
    if (const Json* headers = jsonMember(scenario, "headers"); headers && headers->is_object()) {
        for (const auto& [name, value] : headers->items()) {
            response.headers.append(
                {QByteArray::fromStdString(name), QByteArray::fromStdString(jsonTextForm(value))});
        }
    }
    return response;
}

} // namespace brannox::world
