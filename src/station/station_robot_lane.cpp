/*
 * Answers questions about the robot and barrier posts and passes work to them. Link state is read
 * directly under the post's mutex, while programs and plates go through OnPostThread(), so the
 * post's fields are written on its own thread. A missing post reads as offline and ignores what is
 * sent to it.
 */
#include "station/station_robot_lane.h"

#include "devices/post/frame_device.h"

#include <QMetaObject>
#include <QThread>
#include <mutex>

namespace {

bool IsOnline(const TFrameDevice* APost) {
    if (!APost) {
        return false;
    }
    std::lock_guard lock(APost->Mutex());
    return APost->IsOnline();
}

// Runs `AWork` on the post's thread: at once when called there, else queued.
template <typename F> void OnPostThread(TFrameDevice* APost, F AWork) {
    if (QThread::currentThread() == APost->thread()) {
        AWork();
    } else {
        QMetaObject::invokeMethod(APost, std::move(AWork), Qt::QueuedConnection);
    }
}

} // namespace

void TStationRobotLane::SetPosts(TFrameDevice* ARobotPost, TFrameDevice* ABarrierPost) {
    FRobotPost = ARobotPost;
    FBarrierPost = ABarrierPost;
}

bool TStationRobotLane::IsRobotOnline() const {
    return IsOnline(FRobotPost);
}

bool TStationRobotLane::IsBarrierOnline() const {
    return IsOnline(FBarrierPost);
}

void TStationRobotLane::SendRobotProgram(int AProgram) {
    if (TFrameDevice* post = FRobotPost) {
        OnPostThread(post, [post, AProgram] { post->SendRobotProgram(AProgram); });
    }
}

void TStationRobotLane::SetBarrierManualPlate(const QString& APlate) {
    if (TFrameDevice* post = FBarrierPost) {
        // The plate is captured by value, since a queued call can run after the caller's string is
        // gone.
        OnPostThread(post, [post, APlate] { post->AutoNumberManual = APlate; });
    }
}

void TStationRobotLane::SetBarrierCameraPlate(const QString& APlate) {
    if (TFrameDevice* post = FBarrierPost) {
        OnPostThread(post, [post, APlate] { post->AutoNumber = APlate; });
    }
}
