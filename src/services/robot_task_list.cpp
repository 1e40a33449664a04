/*
 * Holds a task list that is replaced as a whole; one mutex guards every access, and readers get
 * their results by value.
 */
#include "services/robot_task_list.h"

void TRobotTaskList::Replace(TArrRobotTasks ATasks) {
    std::lock_guard lock(FMutex);
    FTasks = std::move(ATasks);
}

TArrRobotTasks TRobotTaskList::Snapshot() const {
    std::lock_guard lock(FMutex);
    return FTasks;
}

std::optional<TRobotTask> TRobotTaskList::Find(int ATaskId) const {
    std::lock_guard lock(FMutex);
    for (const TRobotTask& task : FTasks) {
        if (task.Id == ATaskId) {
            // With duplicate ids the first task wins.
            return task;
        }
    }
    return std::nullopt;
}
