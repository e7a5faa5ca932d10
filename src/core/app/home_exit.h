#pragma once

#include "app/tamsel_home_state.h"

#include <QCoro/QCoroTask>

#include <chrono>

namespace brannox {

// The application's exit path (exit request, window closed, session end): the controller's exit
// request (any attempt cancels itself, sing-box is stopped silently and its routes cleaned), then
// the work it started without waiting is given up to `bound` to end, then the controller is
// released. Every such piece of work has a time limit of its own, so the bound is only a last
// guard. True when everything had ended; otherwise the controller stays until its work ends or the
// process does.
// With `leaveTunnel` a tunnel the controller took over and did not start stays up (the headless
// client asked to connect where a tunnel already runs); anything it started is still stopped.
QCoro::Task<bool> exitHome(HomeStateHandle home,
                           std::chrono::milliseconds bound = std::chrono::seconds(15),
                           bool leaveTunnel = false);

} // namespace brannox
