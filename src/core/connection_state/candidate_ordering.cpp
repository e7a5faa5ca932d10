/*
 * Compares candidate tags with the server catalog and rearranges candidate lists for connecting.
 * The input lists are never changed: callers must use the returned list. Matching against the
 * catalog ignores case, while promoting or demoting one node needs the exact tag. The functions
 * share no state and can be called in any order.
 */
#include "connection_state/candidate_ordering.h"

#include "server_catalog/server_options.h"

#include <QSet>

#include <algorithm>

namespace brannox {

QList<PreparedVpnCandidate>
filterVpnCandidatesByCatalog(const QList<PreparedVpnCandidate>& candidates,
                             const ServerCatalogSnapshot& catalog) {
    const QSet<QString> nodeTags = catalog.normalizedNodeTags();
    QList<PreparedVpnCandidate> kept;
    for (const auto& candidate : candidates) {
        // Only the tag is lowered here, so the set must already hold lower-case names or nothing
        // would match.
        if (nodeTags.contains(candidate.tag.toLower())) {
            kept.append(candidate);
        }
    }
    return kept;
}

QStringList missingCatalogNodes(const QList<PreparedVpnCandidate>& candidates,
                                const ServerCatalogSnapshot& catalog) {
    QSet<QString> candidateTags;
    for (const auto& candidate : candidates) {
        candidateTags.insert(candidate.tag.toLower());
    }
    QStringList missing;
    for (const auto& entry : catalog.servers) {
        if (!candidateTags.contains(entry.name.toLower())) {
            missing.append(entry.name);
        }
    }
    return missing;
}

QList<PreparedVpnCandidate>
orderVpnCandidatesForConnection(const QList<PreparedVpnCandidate>& candidates,
                                const QString& lastSuccessfulNodeTag,
                                const QString& selectedServerCode) {
    QList<PreparedVpnCandidate> ordered = candidates;
    if (ordered.size() < 2) {
        return ordered;
    }
    QString target = selectedServerCode;
    if (selectedServerCode == autoServerCode) {
        // Without a node that worked before, automatic mode has nothing to prefer and the given
        // order stands.
        if (lastSuccessfulNodeTag.isEmpty()) {
            return ordered;
        }
        target = lastSuccessfulNodeTag;
    }
    const auto found = std::find_if(ordered.cbegin(), ordered.cend(),
                                    [&](const auto& candidate) { return candidate.tag == target; });
    // The end means no candidate has this tag, the beginning that it already leads; both leave the
    // list alone. Otherwise [A, B, C] with target C becomes [C, A, B]. With duplicate tags only
    // the first one moves.
    if (found != ordered.cend() && found != ordered.cbegin()) {
        ordered.move(found - ordered.cbegin(), 0);
    }
    return ordered;
}

QList<PreparedVpnCandidate> moveNodeLast(const QList<PreparedVpnCandidate>& candidates,
                                         const QString& tag) {
    QList<PreparedVpnCandidate> others;
    QList<PreparedVpnCandidate> last;
    for (const PreparedVpnCandidate& candidate : candidates) {
        (candidate.tag == tag ? last : others).append(candidate);
    }
    return others + last;
}

} // namespace brannox
