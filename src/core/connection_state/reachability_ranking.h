#pragma once

#include <QCoro/QCoroTask>
#include <QList>

#include <utility>
#include <vector>

namespace brannox {

namespace detail {
// A probe that throws answers "unreachable".
template <typename Candidate, typename Probe>
QCoro::Task<bool> probeOrUnreachable(Probe probe, Candidate candidate) {
    try {
        co_return co_await probe(candidate);
    } catch (...) {
        co_return false;
    }
}
} // namespace detail

// Reachable candidates first, each group in its given order. Every probe (candidate → pending
// flag) runs at the same time and all are awaited; when none answers, or there are fewer than
// two candidates (then nothing is probed), the order stays.
template <typename Candidate, typename Probe>
QCoro::Task<QList<Candidate>> rankReachableCandidates(QList<Candidate> candidates, Probe probe) {
    if (candidates.size() < 2) {
        co_return candidates;
    }
    std::vector<QCoro::Task<bool>> probes;
    probes.reserve(static_cast<std::size_t>(candidates.size()));
    for (const Candidate& candidate : candidates) {
        // Tasks start at once; awaiting them one after another below only collects answers.
        probes.push_back(detail::probeOrUnreachable(probe, candidate));
    }
    QList<Candidate> reachable;
    QList<Candidate> unreachable;
    for (qsizetype i = 0; i < candidates.size(); ++i) {
        const bool answered = co_await std::move(probes[static_cast<std::size_t>(i)]);
        (answered ? reachable : unreachable).append(candidates[i]);
    }
    if (reachable.isEmpty()) {
        co_return candidates;
    }
    reachable.append(unreachable);
    co_return reachable;
}

} // namespace brannox
