/*
 * Keeps the last plate of each camera under one mutex and judges its age when it is read, so an
 * expired plate stays stored but is no longer given out.
 */
#include "services/video_plates.h"

#include "data/clock.h"

#include <cmath>

void TVideoPlates::Set(int ACamera, const QString& APlate) {
    if (ACamera < 1 || ACamera > kCameras) {
        return;
    }
    std::lock_guard lock(FMutex);
    VideoData[static_cast<size_t>(ACamera - 1)] = {APlate, CurrentClock().NowValue()};
}

QString TVideoPlates::Get(int ACamera) const {
    if (ACamera < 1 || ACamera > kCameras) {
        return {};
    }
    TVideoData data;
    {
        std::lock_guard lock(FMutex);
        data = VideoData[static_cast<size_t>(ACamera - 1)];
    }
    if (data.autoNumber.isEmpty()) {
        return {};
    }
    const auto elapsedMs = static_cast<qint64>(
        std::llround((CurrentClock().NowValue() - data.timeEvent) * date_time::kMsPerDay));
    // Whole seconds are compared: 299999 ms gives 299 and returns the plate, 300000 ms gives 300
    // and does not.
    return elapsedMs / 1000 < kPlateLifeSeconds ? data.autoNumber : QString();
}

void TVideoPlates::Clear() {
    std::lock_guard lock(FMutex);
    VideoData = {};
}

TVideoPlates& VideoPlates() {
    static TVideoPlates plates;
    return plates;
}

QString GetVideoAutoNumber(int ACamera) {
    return VideoPlates().Get(ACamera);
}
