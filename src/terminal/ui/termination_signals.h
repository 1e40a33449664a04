#pragma once

#include <functional>

class QObject;

// Runs `handler` in the owner's thread when the process is asked to end
// (SIGTERM or SIGINT), as a click on the window's close button would. The
// handler lives as long as `owner`.
void InstallTerminationHandler(QObject* owner, std::function<void()> handler);
