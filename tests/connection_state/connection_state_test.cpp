/*
 * Checks the connection state machine against a full table of its six states and six operations,
 * 36 rows in all. For each row machineIn() drives a new machine to the starting state, apply()
 * performs the operation, and the test compares the refusal, if one is due, and the state
 * afterwards. A refusal is an IllegalStateError that leaves the state as it was. A last test ties
 * the two spellings of the state names together, the upper-case one being what the refusal
 * messages contain.
 */
#include "common/errors.h"
#include "connection_state/connection_state.h"

#include <gtest/gtest.h>

#include <functional>
#include <optional>

namespace brannox {
namespace {

using S = VpnConnectionState;

// Reaches each state through the machine's own operations; a new machine is already disconnected.
VpnConnectionStateMachine machineIn(S state) {
    VpnConnectionStateMachine machine;
    switch (state) {
    case S::disconnected:
        break;
    case S::connecting:
        machine.beginConnect();
        break;
    case S::reconnecting:
        machine.beginConnect(true);
        break;
    case S::connected:
        // markConnected() is refused unless a connection is under way, so beginConnect() has to
        // come first.
        machine.beginConnect();
        machine.markConnected();
        break;
    case S::disconnecting:
        // Disconnecting may begin from any state, even from disconnected, so no connection is
        // needed.
        machine.beginDisconnect();
        break;
    case S::error:
        machine.markError();
        break;
    }
    // Catches a broken set-up here; otherwise the row would test its operation from the wrong
    // state.
    EXPECT_EQ(machine.state(), state);
    return machine;
}

enum class Op {
    beginConnect,
    // Stands for beginConnect(true); in the table it differs from beginConnect only in the state
    // it leads to, reconnecting in place of connecting.
    beginReconnect,
    markConnected,
    beginDisconnect,
    markDisconnected,
    markError
};

void apply(VpnConnectionStateMachine& machine, Op op) {
    switch (op) {
    case Op::beginConnect:
        return machine.beginConnect();
    case Op::beginReconnect:
        return machine.beginConnect(true);
    case Op::markConnected:
        return machine.markConnected();
    case Op::beginDisconnect:
        return machine.beginDisconnect();
    case Op::markDisconnected:
        return machine.markDisconnected();
    case Op::markError:
        return machine.markError();
    }
}

struct Row {
    S from;
    Op op;
    S to;                         // the state afterwards (unchanged when refused)
    // Empty means the operation is accepted.
    std::optional<QString> error; // the refusal's exact message
};

// Both prefixes must be defined above the table: objects at namespace scope are initialized in the
// order of their definition within a file, and the rows append a state name to them.
const QString inProgress = QStringLiteral("VPN transition already in progress: ");
const QString cannotConnect = QStringLiteral("VPN cannot become connected from ");

// Every (state, operation) pair.
const Row rows[] = {
    {S::disconnected, Op::beginConnect, S::connecting, {}},
    {S::disconnected, Op::beginReconnect, S::reconnecting, {}},
    {S::disconnected, Op::markConnected, S::disconnected,
     cannotConnect + QLatin1String("DISCONNECTED")},
    {S::disconnected, Op::beginDisconnect, S::disconnecting, {}},
    {S::disconnected, Op::markDisconnected, S::disconnected, {}},
    {S::disconnected, Op::markError, S::error, {}},

    {S::connecting, Op::beginConnect, S::connecting, inProgress + QLatin1String("CONNECTING")},
    {S::connecting, Op::beginReconnect, S::connecting, inProgress + QLatin1String("CONNECTING")},
    {S::connecting, Op::markConnected, S::connected, {}},
    {S::connecting, Op::beginDisconnect, S::disconnecting, {}},
    {S::connecting, Op::markDisconnected, S::disconnected, {}},
    {S::connecting, Op::markError, S::error, {}},

    {S::reconnecting, Op::beginConnect, S::reconnecting,
     inProgress + QLatin1String("RECONNECTING")},
    {S::reconnecting, Op::beginReconnect, S::reconnecting,
     inProgress + QLatin1String("RECONNECTING")},
    {S::reconnecting, Op::markConnected, S::connected, {}},
    {S::reconnecting, Op::beginDisconnect, S::disconnecting, {}},
    {S::reconnecting, Op::markDisconnected, S::disconnected, {}},
    {S::reconnecting, Op::markError, S::error, {}},

    {S::connected, Op::beginConnect, S::connected, inProgress + QLatin1String("CONNECTED")},
    {S::connected, Op::beginReconnect, S::connected, inProgress + QLatin1String("CONNECTED")},
    {S::connected, Op::markConnected, S::connected, cannotConnect + QLatin1String("CONNECTED")},
    {S::connected, Op::beginDisconnect, S::disconnecting, {}},
    {S::connected, Op::markDisconnected, S::disconnected, {}},
    {S::connected, Op::markError, S::error, {}},

    {S::disconnecting, Op::beginConnect, S::disconnecting,
     inProgress + QLatin1String("DISCONNECTING")},
    {S::disconnecting, Op::beginReconnect, S::disconnecting,
     inProgress + QLatin1String("DISCONNECTING")},
    {S::disconnecting, Op::markConnected, S::disconnecting,
     cannotConnect + QLatin1String("DISCONNECTING")},
    {S::disconnecting, Op::beginDisconnect, S::disconnecting, {}},
    {S::disconnecting, Op::markDisconnected, S::disconnected, {}},
    {S::disconnecting, Op::markError, S::error, {}},

    {S::error, Op::beginConnect, S::connecting, {}},
    {S::error, Op::beginReconnect, S::reconnecting, {}},
    {S::error, Op::markConnected, S::error, cannotConnect + QLatin1String("ERROR")},
    {S::error, Op::beginDisconnect, S::disconnecting, {}},
    {S::error, Op::markDisconnected, S::disconnected, {}},
    {S::error, Op::markError, S::error, {}},
};

TEST(VpnConnectionStateMachineTest, EveryStateAndOperation) {
    for (const auto& row : rows) {
        // Names a failing row by its state and the number of the operation: "connected op 2" is
        // markConnected on a connected machine.
        SCOPED_TRACE(stateName(row.from).toStdString() + " op " +
                     std::to_string(static_cast<int>(row.op)));
        auto machine = machineIn(row.from);
        try {
            apply(machine, row.op);
            // Reached only when nothing was thrown, so an expected refusal that did not come fails
            // here.
            EXPECT_FALSE(row.error.has_value()) << "expected a refusal";
        } catch (const IllegalStateError& e) {
            // Has to stop the test, since the next line reads the optional.
            ASSERT_TRUE(row.error.has_value()) << e.what();
            EXPECT_EQ(errorText(e), *row.error);
        }
        // Checked on both paths: a refused operation must not have moved the machine.
        EXPECT_EQ(machine.state(), row.to);
    }
}

TEST(VpnConnectionStateMachineTest, NamesOfEveryState) {
    const std::pair<S, const char*> names[] = {
        {S::disconnected, "disconnected"},   {S::connecting, "connecting"},
        {S::reconnecting, "reconnecting"},   {S::connected, "connected"},
        {S::disconnecting, "disconnecting"}, {S::error, "error"},
    };
    for (const auto& [state, name] : names) {
        EXPECT_EQ(stateName(state), QLatin1String(name));
        EXPECT_EQ(wireName(state), QString::fromLatin1(name).toUpper());
    }
}

} // namespace
} // namespace brannox
