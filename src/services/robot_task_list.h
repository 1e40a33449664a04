#pragma once

#include "data/robot_task.h"

#include <mutex>
#include <optional>

// The robot orders waiting for their car, as the main window's data timer
// last read them (oldest first). Replaced whole on the main thread, read by
// the local HTTP server's connection threads.
class TRobotTaskList {
public:
    void Replace(TArrRobotTasks ATasks);
    TArrRobotTasks Snapshot() const;
    // The first order with that number.
    std::optional<TRobotTask> Find(int ATaskId) const;

private:
    mutable std::mutex FMutex;
    TArrRobotTasks FTasks;
};
