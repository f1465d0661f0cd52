// The event loop as the program's handlers meet it: every handler runs
// guarded, so that no exception crosses Qt (EAbort ends it silently, any
// other goes to the exception dialog); messages are processed on request;
// waits are bounded.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

namespace platform::vcl {

// Debug builds stop when controls are made or shown off the main thread:
// neither Qt's widgets nor the model may be touched from another.
void AssertMainThread();

// Runs a handler for the event loop; never throws.
void Guarded(const std::function<void()>& handler) noexcept;
// True while a handler runs (Guarded is on the stack): what it frees must
// not pull a widget from under Qt's own dispatch.
bool InHandler();
// Inside a catch block: passes the exception being handled to the
// application's handler (the exception dialog), unless it is an EAbort.
void HandleCurrentException() noexcept;

// Runs the work from the event loop once no handler is under way: at the
// loop's next turn when none is, else after the outermost handler returns
// (work asked for inside a modal form's loop waits for the form's caller
// to end). Work of an application that ended before it ran is dropped.
void AfterHandlers(std::function<void()> work);

// Lets Qt deliver what is pending and the timers fire what is due.
void ProcessMessages();

// True once pred holds: tests it first, then alternates ProcessMessages and
// Sleep(1) until it holds or limitMs have passed on the clock, when it
// gives up (logged) and returns false.
bool WaitUntil(const std::function<bool()>& pred, uint32_t limitMs);

}  // namespace platform::vcl
