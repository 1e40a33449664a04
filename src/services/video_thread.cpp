/*
 * Polls on its own thread, mixing camera state and plate event requests, and leaves the latest
 * text of each kind for another thread to collect. A request clears the stored answer of its own
 * kind, then stores the new text and raises a flag that TakeAnswers lowers. One mutex guards the
 * flag, the answers, the step, the status text and the camera states; a second one serves the stop
 * signal. Parsing is left to the caller, which reports a camera's state back through
 * SetCameraState.
 */
#include "services/video_thread.h"

#include "data/clock.h"
#include "data/text_helpers.h"
#include "data/text_logs.h"
#include "services/video_answers.h"

#include <QUrl>
#include <chrono>
#include <cmath>

namespace {

// The encoded form is pure ASCII, so fromLatin1 loses nothing. A "&" in a value becomes "%26" and
// cannot start another parameter.
QString Encoded(const QString& AValue) {
    return QString::fromLatin1(QUrl::toPercentEncoding(AValue));
}

} // namespace

// The request clock starts at construction, so the first request waits for the poll period from
// here as well as for the start pause.
TVideoThread::TVideoThread(TVideoSettings ASettings, TVideoTimings ATimings, QObject* AParent)
    : QThread(AParent), FSettings(std::move(ASettings)), FTimings(ATimings),
      FSessionGUIDStr(CreateGUIDString().remove(QLatin1Char('{')).remove(QLatin1Char('}'))),
      TimeLastRequestMs(CurrentClock().MonotonicMs()) {
    const TDateTime now = CurrentClock().NowValue();
    for (TVideoState& state : CameraState) {
        state = {0, now};
    }
    THttpSettings http;
    http.ReadTimeoutMs = FTimings.ReadTimeoutMs;
    http.ConnectTimeoutMs = FTimings.ReadTimeoutMs;
    FHttp.SetSettings(http);
    FHttp.OnStatus = [this](const QString& AStatus) {
        Logs().WriteDebugLog(QStringLiteral("IdHTTPFileTransferStatus: ") + AStatus);
        std::lock_guard lock(FMutex);
        FCurrentStatusStr = AStatus;
    };
}

TVideoThread::~TVideoThread() {
    Stop();
}

void TVideoThread::Stop() {
    {
        // Set under the lock so that the change cannot fall between the waiter's test and its
        // sleep, which would lose the wake-up.
        std::lock_guard lock(FStopMutex);
        FStopping = true;
    }
    FStopCondition.notify_all();
    FHttp.Abort();
    wait();
}

// True means a stop was asked for, false that the whole pause went by. A stop set before the call
// returns at once.
bool TVideoThread::WaitStop(qint64 AMs) {
    std::unique_lock lock(FStopMutex);
    return FStopCondition.wait_for(lock, std::chrono::milliseconds(AMs),
                                   [this] { return FStopping; });
}

void TVideoThread::run() {
    const int timeout = FSettings.Timeout <= 0 ? 10 : FSettings.Timeout;
    Logs().WriteDebugLog(QStringLiteral("video Timeout: ") + QString::number(timeout) +
                         QStringLiteral(" [0000]"));
    if (WaitStop(FTimings.StartPauseMs)) {
        return;
    }
    // With a timeout of 10, 10999 ms divides to 10 and is passed over; 11000 ms gives 11 and
    // sends.
    while (!WaitStop(FTimings.PassPauseMs)) {
        // More than `timeout` whole seconds since the last request.
        if ((CurrentClock().MonotonicMs() - TimeLastRequestMs) / 1000 <= timeout) {
            continue;
        }
        Request();
        // Taken after the request, so a slow answer also puts off the next one.
        TimeLastRequestMs = CurrentClock().MonotonicMs();
    }
}

QString TVideoThread::Address(const QString& APath, const QString& AFirstName,
                              const QString& AFirstValue, bool AForLog) const {
    return FSettings.VideoServiceUrl + APath + QLatin1Char('?') + AFirstName + QLatin1Char('=') +
           Encoded(AFirstValue) + QStringLiteral("&user=") + Encoded(FSettings.UserName) +
           QStringLiteral("&password=") +
           (AForLog ? QStringLiteral("***") : Encoded(FSettings.Password));
}

void TVideoThread::Request() {
    int step = 0;
    {
        std::lock_guard lock(FMutex);
        step = ++FCurrentStep;
    }
    // Ages the states before the request, so a camera goes off line even when the service no
    // longer answers.
    UpdateCameraState();
    const bool stateRequest = step % 4 == 1;
    QString address;
    QString shown;
    if (stateRequest) {
        const QString& camera = FSettings.CameraIds[static_cast<size_t>(CurrentCameraIndex - 1)];
        address =
            Address(QStringLiteral("/rsapi/camerastate"), QStringLiteral("id"), camera, false);
        shown = Address(QStringLiteral("/rsapi/camerastate"), QStringLiteral("id"), camera, true);
        // Goes 1, 2, 3, 1 and moves on before the result is known, so a failing camera does not
        // hold up the others.
        CurrentCameraIndex = CurrentCameraIndex % 3 + 1;
        // The lock ends with this branch; held across the blocking request it would stall the
        // readers. Clearing now keeps an old answer from being handed out after a failed request.
        std::lock_guard lock(FMutex);
        FAnswers.ResultStrState.clear();
    } else {
        address = Address(QStringLiteral("/rsapi/getcurrentevents"), QStringLiteral("sessionid"),
                          FSessionGUIDStr, false);
        shown = Address(QStringLiteral("/rsapi/getcurrentevents"), QStringLiteral("sessionid"),
                        FSessionGUIDStr, true);
        std::lock_guard lock(FMutex);
        FAnswers.ResultStrEvent.clear();
    }
    Logs().WriteDebugLog(QStringLiteral("video req: ") + shown + QStringLiteral(" [4000]"));
    const THttpResult result = FHttp.Get(address);
    if (!result.Answered || result.Status >= 400) {
        Logs().WriteDebugLog(QStringLiteral("video ask error: ") + QString::fromUtf8(result.Body) +
                             QStringLiteral(" [4002]"));
        return;
    }
    if (result.Body.isEmpty()) {
        return;
    }
    const QString answer = VideoAnswerText(result.Body);
    Logs().WriteDebugLog(QStringLiteral("video ask: ") + answer + QStringLiteral(" [4001]"));
    std::lock_guard lock(FMutex);
    (stateRequest ? FAnswers.ResultStrState : FAnswers.ResultStrEvent) = answer;
    FEventVideoReceived = true;
}

std::optional<TVideoAnswers> TVideoThread::TakeAnswers() {
    std::lock_guard lock(FMutex);
    if (!FEventVideoReceived) {
        return std::nullopt;
    }
    FEventVideoReceived = false;
    // Both texts are copied, so a new state answer can bring along events that were already taken.
    return FAnswers;
}

int TVideoThread::GetCameraIndexByGUID(const QString& AGUID) const {
    for (size_t i = 0; i < FSettings.CameraIds.size(); ++i) {
        if (FSettings.CameraIds[i] == AGUID) {
            return static_cast<int>(i) + 1;
        }
    }
    return 0;
}

void TVideoThread::SetCameraState(int ACamera, qint32 AState) {
    if (ACamera < 1 || ACamera > 3) {
        return;
    }
    std::lock_guard lock(FMutex);
    CameraState[static_cast<size_t>(ACamera - 1)] = {AState, CurrentClock().NowValue()};
}

TVideoStateArray TVideoThread::CameraStates() const {
    std::lock_guard lock(FMutex);
    return CameraState;
}

void TVideoThread::UpdateCameraState() {
    const TDateTime now = CurrentClock().NowValue();
    std::lock_guard lock(FMutex);
    for (TVideoState& camera : CameraState) {
        // Only state 1 ages: 30999 ms gives 30 and stays on line, 31000 ms gives 31 and goes off.
        const auto elapsedMs =
            static_cast<qint64>(std::llround((now - camera.timeState) * date_time::kMsPerDay));
        if (camera.state == 1 && elapsedMs / 1000 > kStateLifeSeconds) {
            camera.state = 0;
        }
    }
}

int TVideoThread::CurrentStep() const {
    std::lock_guard lock(FMutex);
    return FCurrentStep;
}

QString TVideoThread::CurrentStatusStr() const {
    std::lock_guard lock(FMutex);
    return FCurrentStatusStr;
}
