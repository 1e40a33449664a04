#pragma once

#include "data/date_time.h"

#include <QString>
#include <array>
#include <mutex>

// The plate a camera recognised last and when it was taken over.
struct TVideoData {
    QString autoNumber;
    TDateTime timeEvent = 0;
};

// The last recognised plate of each of the three cameras (1 at the cashier's
// desk, 2 at the automatic payment lane's terminal, 3 at the wash robot).
// The video timer writes them on the main thread; the cashier window, the
// local HTTP server's connection threads and the video timer read them.
class TVideoPlates {
public:
    static constexpr int kCameras = 3;
    // A plate is given out for fewer than this many whole seconds.
    static constexpr qint64 kPlateLifeSeconds = 300;

    // Takes the plate over for the camera (1..3) with the current time.
    void Set(int ACamera, const QString& APlate);
    // The camera's plate while it is fresh; empty for a camera outside 1..3,
    // no plate or an expired one.
    QString Get(int ACamera) const;
    void Clear();

private:
    mutable std::mutex FMutex;
    std::array<TVideoData, kCameras> VideoData;
};

// The process-wide plates.
TVideoPlates& VideoPlates();

// The plate of camera `ACamera` recognised less than 300 s ago, else empty.
QString GetVideoAutoNumber(int ACamera);
