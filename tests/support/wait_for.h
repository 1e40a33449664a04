#pragma once

#include <functional>

// Runs the event loop until `done` holds or `timeoutMs` passed; the final
// value of `done`.
bool WaitFor(const std::function<bool()>& done, int timeoutMs = 10000);
