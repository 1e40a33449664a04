/*
 * Connects the polling thread to the plates, the lane and the display from a periodic tick. A tick
 * turns new answers into stored plates and camera states, then reads the plates back through their
 * age limit, passes one to the lane and emits a view when something shown has changed. A plate at
 * camera 3 starts a lookup on the data queue, whose callback sends the robot program. The timer
 * and the thread are started separately, and Stop ends both.
 */
#include "services/video_timer.h"

#include "data/clock.h"
#include "data/database/data_block.h"
#include "data/text_logs.h"
#include "services/robot_lane.h"
#include "services/video_answers.h"
#include "services/video_plates.h"

#include <cmath>

namespace {

// The oldest waiting order for a plate, and whether this lookup took it.
struct TOrderTaken {
    TRobotTask Task;
    // False with a non-zero Task.Id means the order was found but its status change did not
    // succeed, so its program must not be sent.
    bool Taken = false;
};

} // namespace

TVideoTimer::TVideoTimer(TVideoSettings ASettings, TRobotLane* ALane, TDataBlock* AData,
                         TVideoTimings ATimings, QObject* AParent)
    : QObject(AParent), FThread(std::make_unique<TVideoThread>(std::move(ASettings), ATimings)),
      FLane(ALane), FData(AData) {
    FTimer.setInterval(kIntervalMs);
    connect(&FTimer, &QTimer::timeout, this, &TVideoTimer::TimerVideoTimer);
}

TVideoTimer::~TVideoTimer() {
    Stop();
}

void TVideoTimer::StartTimer() {
    FTimer.start();
}

void TVideoTimer::StartThread() {
    if (!FThread->isRunning()) {
        FThread->start();
    }
}

void TVideoTimer::Stop() {
    FTimer.stop();
    FThread->Stop();
}

void TVideoTimer::TimerVideoTimer() {
    if (const std::optional<TVideoAnswers> answers = FThread->TakeAnswers()) {
        TakeOverAnswers(*answers);
    }
    // Built on every tick, with or without a new answer, so an expired plate leaves the view while
    // the service is silent.
    TVideoView view;
    std::array<QString, 3> plates;
    for (int camera = 1; camera <= 3; ++camera) {
        plates[static_cast<size_t>(camera - 1)] = GetVideoAutoNumber(camera);
        const QString& plate = plates[static_cast<size_t>(camera - 1)];
        view.Plates[static_cast<size_t>(camera - 1)] =
            plate.isEmpty() ? QStringLiteral("---") : plate;
    }
    // Gets the plate as stored, empty when there is none, and not the "---" put into the view.
    if (FLane) {
        FLane->SetBarrierCameraPlate(plates[1]);
    }
    // A plate stays fresh for 300 s, so one reading can lead here on some 600 ticks. The status
    // change in the database is what keeps its order from starting again.
    if (!plates[2].isEmpty()) {
        StartOrderFor(plates[2]);
    }
    const TVideoStateArray states = FThread->CameraStates();
    for (size_t i = 0; i < states.size(); ++i) {
        view.Online[i] = states[i].state == 1;
    }
    // FViewShown forces the first signal; a first view equal to the default one would otherwise go
    // unreported.
    if (!FViewShown || view.Plates != FView.Plates || view.Online != FView.Online) {
        FView = view;
        FViewShown = true;
        emit ViewChanged(FView);
    }
}

void TVideoTimer::TakeOverAnswers(const TVideoAnswers& AAnswers) {
    // Without a source or a mark this is 0 and the raw text is not logged. A mark 9999 ms old
    // gives 9 and logs, 10000 ms gives 10 and does not.
    const TDateTime mark = FTestMark ? FTestMark() : 0;
    if (mark != 0 &&
        std::llround((CurrentClock().NowValue() - mark) * date_time::kMsPerDay) / 1000 <
            kTestMarkMs / 1000) {
        Logs().WriteTestLog(AAnswers.ResultStrEvent);
    }
    if (!AAnswers.ResultStrEvent.isEmpty()) {
        for (const TVideoEvent& event : ParseVideoEvents(AAnswers.ResultStrEvent)) {
            // Every camera configured with that identifier takes the plate.
            for (int camera = 1; camera <= 3; ++camera) {
                if (FThread->CameraId(camera) != event.CameraId) {
                    continue;
                }
                Logs().WriteTestLog(QStringLiteral("AutoNumber: ") + event.Plate +
                                    QStringLiteral(" camera:") + QString::number(camera) +
                                    QStringLiteral(" [6000]"));
                VideoPlates().Set(camera, event.Plate);
            }
        }
    }
    if (!AAnswers.ResultStrState.isEmpty()) {
        if (const std::optional<TVideoStateAnswer> state =
                ParseVideoState(AAnswers.ResultStrState)) {
            const int camera = FThread->GetCameraIndexByGUID(state->Id);
            // An identifier of no configured camera gives 0 and is ignored. An off-line answer is
            // stored too, which ends the on-line state without waiting for it to age.
            if (camera > 0) {
                FThread->SetCameraState(camera, IsVideoStateOnline(state->State) ? 1 : 0);
            }
        }
    }
}

void TVideoTimer::StartOrderFor(const QString& APlate) {
    Logs().WriteTestLog(QStringLiteral("Robot AutoNumber: ") + APlate + QStringLiteral(" [6001]"));
    // FOrderAsked allows one lookup at a time, so ticks do not pile up queries while the database
    // is slow.
    if (!FLane || !FLane->IsRobotOnline() || !FData || FOrderAsked) {
        return;
    }
    Logs().WriteTestLog(QStringLiteral("Robot free AutoNumber: ") + APlate +
                        QStringLiteral(" [6002]"));
    // Looked up and taken off the main thread; the order is taken in the
    // database first, so that it starts once even when the local HTTP
    // server starts it at the same moment.
    FOrderAsked = true;
    // A local copy, so the queued work does not read a member that SetDataBlock may change
    // meanwhile.
    TDataBlock* data = FData;
    data->Queue().Query<TOrderTaken>(
        this,
        [data, APlate] {
            TOrderTaken result;
            result.Task = data->GetNewRobotTaskByAutoNumber(APlate);
            result.Taken =
                result.Task.Id != 0 && data->SetStatusRobotTaskIfNew(result.Task.Id, rtsStarted);
            return result;
        },
        [this, APlate](TOrderTaken ATaken) {
            // Reset before the early return, or a lookup that took nothing would block all later
            // ones.
            FOrderAsked = false;
            if (!ATaken.Taken) {
                return;
            }
            Logs().WriteTestLog(QStringLiteral("Robot task AutoNumber: ") + APlate +
                                QStringLiteral(" prog: ") + QString::number(ATaken.Task.ProgramId) +
                                QStringLiteral(" task: ") + QString::number(ATaken.Task.Id) +
                                QStringLiteral(" [6001]"));
            if (FLane) {
                FLane->SendRobotProgram(ATaken.Task.ProgramId);
            }
        });
}
