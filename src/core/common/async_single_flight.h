#pragma once

#include "common/shared_result.h"

#include <QCoro/QCoroTask>

#include <cstdint>
#include <memory>
#include <optional>

namespace brannox {

// Lets concurrent callers share one running operation: while it runs, run() hands every caller
// the same outcome and does not start the given operation. The slot is emptied before any caller
// sees the outcome, so a caller that reacts by calling run() again starts a fresh operation.
template <typename T> class AsyncSingleFlight {
    struct Slot {
        std::optional<SharedResult<T>> inFlight;
        std::uint64_t currentId = 0;
        std::uint64_t nextId = 0;
    };

public:
    // operation: a callable taking no arguments and returning QCoro::Task<T>.
    template <typename Operation> SharedResult<T> run(Operation operation) {
        if (m_slot->inFlight) {
            return *m_slot->inFlight;
        }
        const std::uint64_t id = ++m_slot->nextId;
        m_slot->currentId = id;
        auto result = SharedResult<T>::share(guarded(std::move(operation), m_slot, id));
        // An operation that finished without suspending has nothing left to share.
        if (!result.isFinished()) {
            m_slot->inFlight = result;
        }
        return result;
    }

    bool isRunning() const { return m_slot->inFlight.has_value(); }

private:
    template <typename Operation>
    static QCoro::Task<T> guarded(Operation operation, std::weak_ptr<Slot> slot, std::uint64_t id) {
        std::exception_ptr error;
        std::optional<std::conditional_t<std::is_void_v<T>, int, T>> value;
        try {
            if constexpr (std::is_void_v<T>) {
                co_await operation();
            } else {
                value.emplace(co_await operation());
            }
        } catch (...) {
            error = std::current_exception();
        }
        if (auto held = slot.lock(); held && held->currentId == id) {
            held->inFlight.reset();
            held->currentId = 0;
        }
        if (error) {
            std::rethrow_exception(error);
        }
        if constexpr (!std::is_void_v<T>) {
            co_return std::move(*value);
        }
    }

    std::shared_ptr<Slot> m_slot = std::make_shared<Slot>();
};

} // namespace brannox
