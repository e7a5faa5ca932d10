/*
 * Turns the server list of an API answer or of the local cache into a filtered snapshot, and
 * writes a snapshot back as cache text. Both sources end in fromEnvelope, which passes each object
 * through tryParse and keeps the first entry of each name. Cached entries therefore meet the same
 * rules as fresh ones, including the test for retired nodes. A wrong overall shape throws, while a
 * bad single entry is just skipped.
 */
#include "server_catalog/server_catalog.h"

#include "common/json_parse.h"

namespace brannox {

namespace {

QString memberText(const Json& object, std::string_view key) {
    return QString::fromStdString(jsonMemberText(object, key));
}

// The member when it is present and not null.
const Json* presentMember(const Json& object, std::string_view key) {
    const Json* member = jsonMember(object, key);
    return member && !member->is_null() ? member : nullptr;
}

// The first present, non-null member of the keys, read as text and trimmed; otherwise the
// fallback as it is.
QString firstPresentText(const Json& object, std::initializer_list<std::string_view> keys,
                         const QString& fallback) {
    for (const auto key : keys) {
        if (const Json* member = presentMember(object, key)) {
            // A present but blank member still decides: with "name" blank and "tag" set to "DE-1"
            // the result is empty, not "DE-1".
            return QString::fromStdString(jsonTextForm(*member)).trimmed();
        }
    }
    return fallback;
}

// An object without the member counts as active. Otherwise false, a numeric 0 and the text "false"
// in any letter case mean inactive; other values leave the entry in.
bool isInactive(const Json& object) {
    const Json* active = jsonMember(object, "active");
    if (!active) {
        return false;
    }
    if (active->is_boolean()) {
        return !active->get<bool>();
    }
    if (active->is_number()) {
        return active->get<double>() == 0.0;
    }
    return QString::fromStdString(jsonTextForm(*active)).toLower() == QLatin1String("false");
}

} // namespace

bool _isRetiredNodeTag(const QString& tag) {
    const QString lower = tag.toLower();
    return lower == QLatin1String("nl") || lower.startsWith(QLatin1String("nl-")) ||
           lower.contains(QLatin1String("nl-reality")) || lower.contains(QLatin1String("nether"));
}

std::optional<ServerCatalogEntry> ServerCatalogEntry::tryParse(const Json& object) {
    if (!object.is_object() || isInactive(object)) {
        return std::nullopt;
    }
    const QString code = memberText(object, "code").trimmed();
    // The fallbacks build on each other: code feeds country code and name, and name feeds title
    // and detail. An object holding only the code "de" gets the country code "DE" and "de" for the
    // other texts.
    const QString countryCode = firstPresentText(object, {"country_code"}, code).toUpper();
    const QString name = firstPresentText(object, {"name", "tag"}, code);
    const QString title = firstPresentText(object, {"title"}, name);
    const QString detail = firstPresentText(object, {"detail"}, name);
    const Json* position = jsonMember(object, "view_position");
    const qint64 viewPosition = position ? asInt(*position, 0) : 0;

    // Title falls back to name only when it is missing or null, so a blank title still drops the
    // entry here. The retired test looks at the name, not at the code.
    if (name.isEmpty() || title.isEmpty() || _isRetiredNodeTag(name)) {
        return std::nullopt;
    }
    // The code takes the name only here, after the country code was derived. An object with just
    // the name "DE-Reality" gets that as its code but an empty country code.
    return ServerCatalogEntry{
        code.isEmpty() ? name : code,     countryCode,  name, title,
        detail.isEmpty() ? name : detail, viewPosition,
    };
}

Json ServerCatalogEntry::toJson() const {
    Json object = Json::object();
    object["code"] = code.toStdString();
    object["country_code"] = countryCode.toStdString();
    object["name"] = name.toStdString();
    object["title"] = title.toStdString();
    object["detail"] = detail.toStdString();
    object["view_position"] = viewPosition;
    // An entry has no active flag of its own; tryParse turns inactive objects away, so true is
    // what lets it be read back.
    object["active"] = true;
    return object;
}

ServerCatalogSnapshot ServerCatalogSnapshot::fromEnvelope(const Json& envelope) {
    const Json* servers = jsonMember(envelope, "servers");
    if (!servers || !servers->is_array()) {
        throw ServerCatalogFormatError("server catalog has no servers array");
    }
    ServerCatalogSnapshot snapshot;
    QSet<QString> takenNames;
    for (const Json& element : *servers) {
        if (!element.is_object()) {
            continue;
        }
        auto entry = ServerCatalogEntry::tryParse(element);
        if (!entry) {
            continue;
        }
        // Only an entry that parsed claims its name, so an inactive "DE-1" does not hide an active
        // "de-1" further down the list.
        const QString lowerName = entry->name.toLower();
        if (takenNames.contains(lowerName)) {
            continue;
        }
        takenNames.insert(lowerName);
        snapshot.servers.append(std::move(*entry));
    }
    snapshot.catalogRevision = memberText(envelope, "catalog_revision").trimmed();
    snapshot.generatedAt = memberText(envelope, "generated_at").trimmed();
    return snapshot;
}

ServerCatalogSnapshot ServerCatalogSnapshot::fromCache(std::string_view text) {
    const Json decoded = parseJsonText(text);
    if (!decoded.is_object()) {
        throw ServerCatalogFormatError("invalid cached server catalog");
    }
    return fromEnvelope(decoded);
}

ServerCatalogSnapshot ServerCatalogSnapshot::fromCache(const QString& text) {
    // The string view borrows these bytes, so they are held in a local until the inner call
    // returns.
    const QByteArray utf8 = text.toUtf8();
    return fromCache(std::string_view(utf8.constData(), static_cast<size_t>(utf8.size())));
}

// Uses the member names that fromEnvelope reads. An empty snapshot still writes an empty "servers"
// array, because reading throws without one.
QString ServerCatalogSnapshot::encodeCache() const {
    Json list = Json::array();
    for (const auto& entry : servers) {
        list.push_back(entry.toJson());
    }
    Json object = Json::object();
    object["servers"] = std::move(list);
    object["catalog_revision"] = catalogRevision.toStdString();
    object["generated_at"] = generatedAt.toStdString();
    return QString::fromStdString(compactJson(object));
}

QSet<QString> ServerCatalogSnapshot::normalizedNodeTags() const {
    QSet<QString> tags;
    tags.reserve(servers.size());
    for (const auto& entry : servers) {
        // Lower-cased the same way as the duplicate check in fromEnvelope, so entries of a
        // snapshot read there do not collapse in this set.
        tags.insert(entry.name.toLower());
    }
    return tags;
}

} // namespace brannox
