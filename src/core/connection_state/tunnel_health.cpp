/*
 * Turns single check results into transitions between a working and a lost connection. A
 * transition is reported once: after two failures in a row give lost, a third gives none, and the
 * next pass gives restored.
 */
#include "connection_state/tunnel_health.h"

namespace brannox {

TunnelHealth::Change TunnelHealth::recordCheck(bool passed, const QDateTime& at) {
    m_lastCheckAt = at;
    m_lastCheckPassed = passed;
    if (passed) {
        m_failuresInRow = 0;
        if (m_lost) {
            m_lost = false;
            return Change::restored;
        }
        return Change::none;
    }
    ++m_failuresInRow;
    return m_failuresInRow >= failuresForLoss ? _lose() : Change::none;
}

TunnelHealth::Change TunnelHealth::recordEnded(const QDateTime& at) {
    m_lastCheckAt = at;
    m_lastCheckPassed = false;
    return _lose();
}

TunnelHealth::Change TunnelHealth::_lose() {
    if (m_lost) {
        return Change::none;
    }
    // Counted only on the transition, so one outage adds one loss however many checks fail during
    // it.
    m_lost = true;
    ++m_losses;
    return Change::lost;
}

void TunnelHealth::startConnection() {
    m_lost = false;
    m_failuresInRow = 0;
}

} // namespace brannox
