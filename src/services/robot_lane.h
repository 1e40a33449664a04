#pragma once

#include <QString>

// The two posts of the robot lane as the local HTTP server and the video
// timer see them: the robot post (the cashier's post, which runs the robot
// programs) and the barrier post of the automatic payment lane. Either may
// be missing. The station implements it over its post frames.
class TRobotLane {
public:
    virtual ~TRobotLane() = default;

    // The robot post exists and is on line. Any thread.
    virtual bool IsRobotOnline() const = 0;
    virtual bool HasBarrierPost() const = 0;
    // The barrier post exists and is on line. Any thread.
    virtual bool IsBarrierOnline() const = 0;
    // Queues the robot program (1..4) on the robot post. Any thread.
    virtual void SendRobotProgram(int AProgram) = 0;
    // The plate given by hand that the barrier post puts into its orders in
    // place of the camera's. Any thread.
    virtual void SetBarrierManualPlate(const QString& APlate) = 0;
    // The camera's plate for the barrier post's orders. Main thread.
    virtual void SetBarrierCameraPlate(const QString& APlate) = 0;
};
