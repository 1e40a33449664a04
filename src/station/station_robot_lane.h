#pragma once

#include "services/robot_lane.h"

class TFrameDevice;

// The robot lane over the station's post frames. The link state is read
// under the frame's lock; what changes a frame (a queued program, a plate)
// is handed to the main thread, which owns the frames.
class TStationRobotLane : public TRobotLane {
public:
    // Either post may be missing (null).
    void SetPosts(TFrameDevice* ARobotPost, TFrameDevice* ABarrierPost);

    bool IsRobotOnline() const override;
    bool HasBarrierPost() const override { return FBarrierPost != nullptr; }
    bool IsBarrierOnline() const override;
    void SendRobotProgram(int AProgram) override;
    void SetBarrierManualPlate(const QString& APlate) override;
    void SetBarrierCameraPlate(const QString& APlate) override;

private:
    TFrameDevice* FRobotPost = nullptr;
    TFrameDevice* FBarrierPost = nullptr;
};
