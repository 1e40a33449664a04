#pragma once

#include "data/date_time.h"
#include "services/http_client.h"

#include <QString>
#include <QThread>
#include <array>
#include <condition_variable>
#include <mutex>
#include <optional>

// The video service account and cameras ("video_url", "video_auth_user",
// "video_auth_password", "video_camera_id_1".."3", "video_timeout").
struct TVideoSettings {
    // Scheme, host and port, no trailing path.
    QString VideoServiceUrl;
    QString UserName;
    QString Password;
    std::array<QString, 3> CameraIds;
    // Poll period in seconds; 0 or less means 10.
    int Timeout = 10;
};

// Pauses of the poll loop (tests shorten them).
struct TVideoTimings {
    qint64 StartPauseMs = 10000;
    qint64 PassPauseMs = 200;
    int ReadTimeoutMs = 5000;
};

// One camera's state: 1 recording or ready, 0 not (or no answer yet).
struct TVideoState {
    qint32 state = 0;
    TDateTime timeState = 0;
};
using TVideoStateArray = std::array<TVideoState, 3>;

// The answers the thread stored, handed to the main thread.
struct TVideoAnswers {
    QString ResultStrEvent;
    QString ResultStrState;
};

// Polls the video service: of every four requests one asks the state of the
// next camera, three ask for the current plate events. A request goes out
// when more than the poll period (whole seconds) has passed since the last
// one. The password never reaches a log line, and every query value is
// percent-encoded.
class TVideoThread : public QThread {
    Q_OBJECT

public:
    // A camera counts as off line this long after its last on-line answer.
    static constexpr qint64 kStateLifeSeconds = 30;

    explicit TVideoThread(TVideoSettings ASettings, TVideoTimings ATimings = {},
                          QObject* AParent = nullptr);
    ~TVideoThread() override;

    // Ends the thread promptly (a running request is cut) and waits for it.
    void Stop();

    // The shared event: when it is set, resets it and returns the stored
    // answers (each stays stored until its next request starts).
    std::optional<TVideoAnswers> TakeAnswers();

    // The service's identifier of camera 1..3.
    QString CameraId(int ACamera) const {
        return ACamera >= 1 && ACamera <= 3 ? FSettings.CameraIds[static_cast<size_t>(ACamera - 1)]
                                            : QString();
    }
    // The first camera 1..3 whose identifier equals `AGUID`; 0 when none.
    int GetCameraIndexByGUID(const QString& AGUID) const;
    // A state answer for camera 1..3.
    void SetCameraState(int ACamera, qint32 AState);
    TVideoStateArray CameraStates() const;
    // Cameras on line for more than 30 s without an answer go off line.
    void UpdateCameraState();

    const QString& SessionGUIDStr() const { return FSessionGUIDStr; }
    int CurrentStep() const;
    QString CurrentStatusStr() const;

protected:
    void run() override;

private:
    bool WaitStop(qint64 AMs);
    void Request();
    QString Address(const QString& APath, const QString& AFirstName, const QString& AFirstValue,
                    bool AForLog) const;

    const TVideoSettings FSettings;
    const TVideoTimings FTimings;
    const QString FSessionGUIDStr;
    THttpClient FHttp;

    std::mutex FStopMutex;
    std::condition_variable FStopCondition;
    bool FStopping = false;

    // The thread's own.
    qint64 TimeLastRequestMs = 0;
    int CurrentCameraIndex = 1;

    mutable std::mutex FMutex;
    int FCurrentStep = 0;
    QString FCurrentStatusStr;
    TVideoAnswers FAnswers;
    bool FEventVideoReceived = false;
    TVideoStateArray CameraState{};
};
