#pragma once

#include "services/video_thread.h"

#include <QObject>
#include <QTimer>
#include <array>
#include <functional>
#include <memory>

class TDataBlock;
class TRobotLane;

// What the plate and camera panels show: per camera the plate ("---" when
// none) and whether the camera is on line.
struct TVideoView {
    std::array<QString, 3> Plates{QStringLiteral("---"), QStringLiteral("---"),
                                  QStringLiteral("---")};
    std::array<bool, 3> Online{};
};

// The main window's video timer with the video client thread it reads:
// every 500 ms it takes the stored answers over (plates per camera, camera
// states), hands the plate of camera 2 to the barrier post and starts the
// oldest waiting robot order for the plate camera 3 sees while the robot
// post is on line. Main thread.
class TVideoTimer : public QObject {
    Q_OBJECT

public:
    static constexpr int kIntervalMs = 500;
    // The raw event answers go to the test log this long after the
    // cashier's "TEST" mark.
    static constexpr qint64 kTestMarkMs = 10000;

    // `ALane` and `AData` may be null.
    TVideoTimer(TVideoSettings ASettings, TRobotLane* ALane, TDataBlock* AData,
                TVideoTimings ATimings = {}, QObject* AParent = nullptr);
    ~TVideoTimer() override;

    // Starts the timer (at creation) and the thread (the start work).
    void StartTimer();
    void StartThread();
    // Stops both; a running request is cut.
    void Stop();

    // The time of the cashier's "TEST" mark (0: none).
    void SetTestMarkSource(std::function<TDateTime()> ASource) { FTestMark = std::move(ASource); }
    // The data module, once it is open.
    void SetDataBlock(TDataBlock* AData) { FData = AData; }
    TVideoThread& Thread() { return *FThread; }
    const TVideoView& View() const { return FView; }

    // One tick of the timer.
    void TimerVideoTimer();

signals:
    void ViewChanged(const TVideoView& AView);

private:
    void TakeOverAnswers(const TVideoAnswers& AAnswers);
    void StartOrderFor(const QString& APlate);

    std::unique_ptr<TVideoThread> FThread;
    TRobotLane* FLane;
    TDataBlock* FData;
    QTimer FTimer;
    TVideoView FView;
    bool FViewShown = false;
    std::function<TDateTime()> FTestMark;
    // An order lookup for camera 3 is on its way.
    bool FOrderAsked = false;
};
