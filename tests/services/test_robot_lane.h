#pragma once

#include "services/robot_lane.h"

#include <QList>
#include <QStringList>
#include <atomic>
#include <mutex>

// The robot lane as a test sets it up: which posts exist and are on line;
// records the programs sent to the robot and the plates given to the
// barrier post.
class TTestRobotLane : public TRobotLane {
public:
    std::atomic<bool> RobotOnline{true};
    std::atomic<bool> BarrierExists{true};
    std::atomic<bool> BarrierOnline{true};

    bool IsRobotOnline() const override { return RobotOnline; }
    bool HasBarrierPost() const override { return BarrierExists; }
    bool IsBarrierOnline() const override { return BarrierExists && BarrierOnline; }
    void SendRobotProgram(int AProgram) override {
        std::lock_guard lock(FMutex);
        FPrograms.append(AProgram);
    }
    void SetBarrierManualPlate(const QString& APlate) override {
        std::lock_guard lock(FMutex);
        FManualPlates.append(APlate);
    }
    void SetBarrierCameraPlate(const QString& APlate) override {
        std::lock_guard lock(FMutex);
        FCameraPlate = APlate;
    }

    QList<int> Programs() const {
        std::lock_guard lock(FMutex);
        return FPrograms;
    }
    QStringList ManualPlates() const {
        std::lock_guard lock(FMutex);
        return FManualPlates;
    }
    QString CameraPlate() const {
        std::lock_guard lock(FMutex);
        return FCameraPlate;
    }

private:
    mutable std::mutex FMutex;
    QList<int> FPrograms;
    QStringList FManualPlates;
    QString FCameraPlate;
};
