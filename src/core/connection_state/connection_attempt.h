#pragma once

#include "server_catalog/server_options.h"

#include <QList>
#include <QString>

namespace brannox {

// One planned start attempt of the connect flow.
template <typename Candidate> struct ConnectionAttempt {
    Candidate candidate;
    int attemptNumber = 1;     // per node, from 1
    bool reconnecting = false; // not the first attempt of this connection

    bool operator==(const ConnectionAttempt&) const = default;
};

// Automatic mode: one attempt per candidate in the given order, all numbered 1, every one but the
// first reconnecting. A chosen server: two attempts on the first candidate whose tag equals the
// code exactly (the second reconnecting), or none when no tag matches.
template <typename Candidate, typename TagOf>
QList<ConnectionAttempt<Candidate>> buildConnectionAttemptPlan(const QList<Candidate>& candidates,
                                                               const QString& selectedServerCode,
                                                               TagOf tagOf) {
    QList<ConnectionAttempt<Candidate>> plan;
    if (selectedServerCode == autoServerCode) {
        for (qsizetype i = 0; i < candidates.size(); ++i) {
            plan.append(ConnectionAttempt<Candidate>{candidates[i], 1, i > 0});
        }
        return plan;
    }
    for (const Candidate& candidate : candidates) {
        if (tagOf(candidate) == selectedServerCode) {
            plan.append(ConnectionAttempt<Candidate>{candidate, 1, false});
            plan.append(ConnectionAttempt<Candidate>{candidate, 2, true});
            break;
        }
    }
    return plan;
}

} // namespace brannox
