#pragma once

#include "common/errors.h"

#include <QString>

#include <QCoro/QCoroTask>

#include <exception>
#include <optional>
#include <type_traits>
#include <utility>

namespace brannox::testing {

// How a task ended: its value, or the failure's text form. QCoro::waitFor never returns for a
// task that fails (its loop is left only on success), so a failing task must be run through here.
template <typename T> struct TaskOutcome {
    std::optional<std::conditional_t<std::is_void_v<T>, bool, T>> value;
    QString error;
    std::exception_ptr failure;

    bool failed() const { return failure != nullptr; }
};

namespace detail {
template <typename T> QCoro::Task<TaskOutcome<T>> captureOutcome(QCoro::Task<T> task) {
    TaskOutcome<T> outcome;
    try {
        if constexpr (std::is_void_v<T>) {
            co_await task;
            outcome.value = true;
        } else {
            outcome.value = co_await task;
        }
    } catch (const std::exception& e) {
        outcome.failure = std::current_exception();
        outcome.error = errorText(e);
    } catch (...) {
        outcome.failure = std::current_exception();
    }
    co_return outcome;
}
} // namespace detail

// Runs the task to its end on a nested event loop, whether it succeeds or fails.
template <typename T> TaskOutcome<T> runToEnd(QCoro::Task<T> task) {
    return QCoro::waitFor(detail::captureOutcome(std::move(task)));
}

// The failure's text of a task run to its end ("" when it succeeded).
template <typename T> QString failureText(QCoro::Task<T> task) {
    return runToEnd(std::move(task)).error;
}

} // namespace brannox::testing
