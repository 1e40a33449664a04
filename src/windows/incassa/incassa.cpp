/*
 * Runs a cash collection in stages joined by timers. StartCounting asks the devices for their
 * counters, and TimerSmenaTimer later turns whatever has arrived into a snapshot. If
 * StartCollection was called before that, the same tick goes on to CarryOut, which books the
 * snapshot, queues the server events and sends the clearing commands. Acknowledgements or the
 * reset timer then lead to SettleResets, which books the outcome for each device. The snapshot and
 * the pending-reset table carry the state between stages, so the order of booking, clearing and
 * settling must be kept.
 */
#include "windows/incassa/incassa.h"

#include "bus/frame_template.h"
#include "data/clock.h"
#include "data/config.h"
#include "data/database/log_event_types.h"
#include "data/text_logs.h"
#include "devices/exchange/frame_ext_device.h"
#include "devices/post/frame_device.h"
#include "devices/vacuum/frame_dust_device.h"
#include "services/server_events.h"
#include "station/station.h"

#include <mutex>

namespace {

// Command codes of the collection.
constexpr quint8 kCmdNoneCleared = 130;
constexpr quint8 kCmdCleared = 131;
constexpr quint8 kCmdResetCounters = 132;
constexpr quint8 kCmdCounters = 133;
constexpr quint8 kCmdCounters134 = 134;
constexpr quint8 kCmdCounters135 = 135;
constexpr quint8 kCmdAcceptorCounters = 138;
constexpr quint8 kCmdCars = 193;
constexpr quint8 kPriority = 1;
// Wash posts above this version count cars.
constexpr int kPostCarsVersion = 97;
constexpr int kExchOldBelow = 76;

// The trailing space matters, as callers append the zero-based index directly. The first post with
// the sums 500 and 9000 is logged as "Инкассация Пост: 0: -1-500-2-9000", although its caption
// says "Пост 1".
QString LogPlace(const TIncassaDevice& ADevice) {
    switch (ADevice.Kind) {
    case TShiftDeviceKind::Post:
        return QStringLiteral("Инкассация Пост: ");
    case TShiftDeviceKind::Exchange:
        return QStringLiteral("Инкассация Размен: ");
    case TShiftDeviceKind::Dust:
        return QStringLiteral("Инкассация Пылесос: ");
    }
    return {};
}

// "-1-500-2-9000": the sums of a device as the collection found them, or
// the age in seconds of a reply too old to count.
QString DeviceNote(const TIncassaDevice& ADevice) {
    // Each half picks its tag by its own freshness, so the two can differ: a cleared reply 45 s
    // old beside a fresh non-cleared sum of 9000 gives "-10-45-2-9000".
    QString note = ADevice.ClearedFresh
                       ? QStringLiteral("-1-") + QString::number(ADevice.SummaCleared)
                       : QStringLiteral("-10-") + QString::number(ADevice.ClearedAgeSec);
    note += ADevice.NoneClearedFresh
                ? QStringLiteral("-2-") + QString::number(ADevice.SummaNoneCleared)
                : QStringLiteral("-20-") + QString::number(ADevice.NoneClearedAgeSec);
    return note;
}

// The snapshot adds sums up in 64 bits, while the booking and event fields they are copied to take
// an int.
int Int32(qint64 AValue) {
    return ClampToInt32(AValue);
}

} // namespace

TIncassa::TIncassa(TStation& AStation, QObject* AParent) : QObject(AParent), FStation(AStation) {
    FTimerSmena.setSingleShot(true);
    FTimerRefresh.setSingleShot(true);
    FTimerResets.setSingleShot(true);
    connect(&FTimerSmena, &QTimer::timeout, this, &TIncassa::TimerSmenaTimer);
    connect(&FTimerRefresh, &QTimer::timeout, this, &TIncassa::StartCounting);
    connect(&FTimerResets, &QTimer::timeout, this, &TIncassa::SettleResets);
    // The frame lists are read once, here, so the station must already hold its frames when this
    // object is built. Passing `this` as the context ends the connections when it is destroyed.
    const auto watch = [this](const QList<TFrameTemplate*>& AFrames) {
        for (TFrameTemplate* frame : AFrames) {
            // Queued: the acknowledgement arrives inside the reply handling,
            // which must not wait for the database.
            connect(
                frame, &TFrameTemplate::CommandAccepted, this,
                [this, frame](quint8 ACode) { OnCommandAccepted(frame, ACode); },
                Qt::QueuedConnection);
        }
    };
    watch(FStation.DevFrames());
    watch(FStation.ExtDevFrames());
    watch(FStation.DustDevFrames());
}

// A timer that is already running keeps its interval; the new values apply from its next start.
void TIncassa::SetTimings(const TTimings& ATimings) {
    FTimings = ATimings;
}

void TIncassa::SendCounterRequest() {
    for (TFrameTemplate* frame : FStation.DevFrames()) {
        auto* post = static_cast<TFrameDevice*>(frame);
        // Read once, so that both version tests below work on the same value even if a reply
        // updates it meanwhile.
        const int version = post->DevVersion.load();
        if (version >= kIncassaPostNewVersion) {
            post->SendCommand(kCmdCounters, kPriority);
        } else {
            post->SendCommand(kCmdNoneCleared, kPriority);
            post->SendCommand(kCmdCleared, kPriority);
            post->SendCommand(kCmdAcceptorCounters, kPriority);
        }
        // Strictly above: version 97 is not asked for cars, 98 is.
        if (version > kPostCarsVersion) {
            {
                // The inner block limits the lock to the flag, so the mutex is released again
                // before SendCommand is called.
                std::lock_guard lock(post->Mutex());
                post->IsDevCarRequested = false;
            }
            post->SendCommand(kCmdCars, kPriority);
        }
    }
    for (TFrameTemplate* frame : FStation.ExtDevFrames()) {
        // Version 75 gets five separate requests, 76 a single one. The row layout is chosen
        // separately, by kIncassaExchNewVersion in ExchangeRow.
        if (frame->DevVersion.load() < kExchOldBelow) {
            for (const quint8 code : {kCmdNoneCleared, kCmdCleared, kCmdAcceptorCounters,
                                      kCmdCounters134, kCmdCounters135}) {
                frame->SendCommand(code, kPriority);
            }
        } else {
            frame->SendCommand(kCmdCounters, kPriority);
        }
    }
    for (TFrameTemplate* frame : FStation.DustDevFrames()) {
        frame->SendCommand(kCmdNoneCleared, kPriority);
        frame->SendCommand(kCmdCleared, kPriority);
    }
}

// Starting a running timer restarts it, so a second request postpones the reading instead of
// adding another one.
void TIncassa::StartCounting() {
    SendCounterRequest();
    FTimerSmena.start(FTimings.CountingMs);
}

bool TIncassa::StartCollection() {
    // IsBusy does not cover a plain count. A collection confirmed during one restarts the wait and
    // uses the new reading.
    if (IsBusy()) {
        return false;
    }
    FIsFullClear = true;
    if (TDataBlock* data = FStation.DataBlock()) {
        data->AddLogDB(letCountersCleared, QStringLiteral("Инкассация"));
    }
    StartCounting();
    return true;
}

TDateTime TIncassa::LastIncassaTime() {
    TDataBlock* data = FStation.DataBlock();
    if (!data) {
        return 0;
    }
    const TArrSmen last = data->GetLastIncassa();
    return last.isEmpty() ? 0 : last.first().TimeEnd;
}

// This is public and may be called without the timer having fired. Stopping the timer keeps a
// waiting tick from reading, and perhaps collecting, once more.
void TIncassa::TimerSmenaTimer() {
    FTimerSmena.stop();
    TDataBlock* data = FStation.DataBlock();
    // The grid calls this for each post and exchange terminal while it holds that frame's mutex,
    // so a slow query also delays whoever waits for the frame. The two return amounts are only
    // needed to satisfy the call.
    const TIncassaSumsSource sums = [data](int ADevId) {
        TIncassaStationSums result;
        if (!data) {
            return result;
        }
        int returnMoney = 0;
        int returnCard = 0;
        data->IncassaMoneyDB(ADevId, result.SummaCompMoney, result.SummaDevMoney, result.SummaCard,
                             returnMoney, returnCard, result.TimeLastReset);
        return result;
    };
    FSnapshot = BuildIncassaSnapshot(FStation.DevFrames(), FStation.ExtDevFrames(),
                                     FStation.DustDevFrames(), sums, CurrentClock().NowValue());
    FHasSnapshot = true;
    // Must follow the snapshot, which supplies the start time. With no reset on record that time
    // is the moment of the reading.
    FCardTopUps = data ? data->GetMoneyAddRFIDDB(FSnapshot.EarliestReset) : 0;
    emit Refreshed();
    if (FIsFullClear) {
        CarryOut();
    }
}

// Only reads the snapshot and the station, so the booking matches what Refreshed just announced.
// Devices with stale replies are listed too, with their age in the log text.
TIncassaBooking TIncassa::MakeBooking() const {
    TIncassaBooking booking;
    booking.SmenaId = FStation.SmenaId();
    booking.SummaCleared = Int32(FSnapshot.SummaCleared);
    booking.FreshCount = FSnapshot.FreshCount;
    booking.DataJson = FSnapshot.DataJson;
    booking.CardTopUps = FCardTopUps;
    for (const TIncassaDevice& device : FSnapshot.Devices) {
        TIncassaDeviceEntry entry;
        entry.DevId = device.DevId;
        entry.LogText = LogPlace(device) + QString::number(device.Index) + QStringLiteral(": ") +
                        DeviceNote(device);
        entry.NoneClearedFresh = device.NoneClearedFresh;
        entry.SummaNoneCleared = Int32(device.SummaNoneCleared);
        booking.Devices.append(entry);
    }
    return booking;
}

void TIncassa::CarryOut() {
    const TIncassaBooking booking = MakeBooking();
    Logs().WriteDebugLog(QStringLiteral("Incassa: ") + QString::number(booking.SmenaId));
    TDataBlock* data = FStation.DataBlock();
    const TIncassaBookingResult result =
        data ? data->BookIncassaDB(booking) : TIncassaBookingResult{};
    // Lowered before the result is examined, so that a failed booking leaves the collection ready
    // to be started again.
    FIsFullClear = false;
    if (!result.Ok) {
        Logs().WriteDebugLog(QStringLiteral("Incassa: booking failed, nothing changed"));
        emit CollectionFailed(
            QStringLiteral("Инкассация не выполнена: ошибка записи в базу данных.\n"
                           "Смена не закрыта, счетчики не обнулены. Повторите инкассацию."));
        return;
    }
    // Without a closed shift there is nothing to report to the server, and SettleResets later
    // takes no sums back.
    if (result.ClosedSmenaId > 0) {
        Logs().WriteDebugLog(QStringLiteral("End smena: ") + QString::number(booking.SummaCleared) +
                             QStringLiteral(" / RFID-summa: ") +
                             QString::number(booking.CardTopUps));
        QueueServerEvents();
    }
    FClosedSmenaId = result.ClosedSmenaId;
    // Set before the signal, so that a listener asking the station already gets the new shift.
    FStation.SetSmenaId(result.NewSmenaId);
    emit CollectionBooked(result.NewSmenaId);
    SendResets();
    // Reads the counters again after the clearing. With the default timings the grid is refreshed
    // 2000 + 20000 = 22000 ms from here.
    FTimerRefresh.start(FTimings.RefreshDelayMs);
}

void TIncassa::QueueServerEvents() {
    if (Config->SendDataToServer <= 0) {
        return;
    }
    // The two layouts differ: the event of a post carries non-cash in data2 and cash in data3, the
    // station event cash in data1 and non-cash in data3. Other server types queue nothing.
    if (Config->ServerType == 2) {
        for (const TIncassaDevice& device : FSnapshot.Devices) {
            if (device.Kind != TShiftDeviceKind::Post || !device.HasServerId) {
                continue;
            }
            TServerData event = MakeServerEvent(device.ServerId, soSmenaClosed);
            event.data1 = 2;
            event.data2 = Int32(device.IncassaSummaBeznal);
            event.data3 = Int32(device.IncassaSummaNal);
            event.globalId += quint32(device.ServerId);
            QueueServerEvent(event);
        }
    } else if (Config->ServerType == 1) {
        TServerData event = MakeServerEvent(0, soSmenaClosed);
        event.data1 = Int32(FSnapshot.SummaNal);
        event.data3 = Int32(FSnapshot.SummaBeznal);
        event.data4 = Int32(FSnapshot.SummaComp);
        event.str1 = FSnapshot.DataJson;
        QueueServerEvent(event);
    }
}

void TIncassa::SendResets() {
    // Acknowledgements are delivered through the event loop, so none is handled before this loop
    // has entered every device. CheckResetsDone therefore cannot finish on a half-filled table.
    FPendingResets.clear();
    for (const TIncassaDevice& device : FSnapshot.Devices) {
        if (!device.Frame) {
            continue;
        }
        FPendingResets.insert(device.Frame, TPendingReset{device, false});
        device.Frame->SendCommand(kCmdResetCounters, kPriority);
    }
    FResetRechecks = 0;
    // With nothing to wait for, the collection is still settled, so that listeners get their
    // closing signals.
    if (FPendingResets.isEmpty()) {
        SettleResets();
        return;
    }
    FTimerResets.start(FTimings.ResetWaitMs);
}

void TIncassa::OnCommandAccepted(TFrameTemplate* AFrame, quint8 ACode) {
    if (ACode != kCmdResetCounters) {
        return;
    }
    const auto found = FPendingResets.find(AFrame);
    // An acknowledgement that comes after the settling finds no entry and changes nothing.
    if (found == FPendingResets.end()) {
        return;
    }
    found->Acknowledged = true;
    CheckResetsDone();
}

// Ends the wait early: with three devices the third acknowledgement settles at once. The timer is
// stopped so that it cannot settle a second time.
void TIncassa::CheckResetsDone() {
    for (const TPendingReset& pending : std::as_const(FPendingResets)) {
        if (!pending.Acknowledged) {
            return;
        }
    }
    FTimerResets.stop();
    SettleResets();
}

void TIncassa::SettleResets() {
    // Withdraw the clearings still waiting in the rings, so that a device
    // named as not cleared is not cleared behind the operator's back. One
    // already on the line may still be answered: wait a little for it.
    bool onTheLine = false;
    for (auto it = FPendingResets.begin(); it != FPendingResets.end(); ++it) {
        if (it->Acknowledged) {
            continue;
        }
        TFrameTemplate* frame = it.key();
        // The ring is examined and changed under the frame's mutex, one frame at a time.
        std::lock_guard lock(frame->Mutex());
        for (int index = 0; index < TFrameTemplate::kTxRingSize; ++index) {
            TBuf& slot = frame->BufferTx[index];
            // The command code is the second byte, so a shorter slot cannot hold a clearing.
            if (slot.Len < 2 || slot.Buf[1] != kCmdResetCounters) {
                continue;
            }
            if (slot.State == 1) {
                onTheLine = true;
            } else {
                frame->ClearTxBuf(index);
            }
        }
    }
    // Ten rechecks of 1000 ms stretch the default wait from 20 to at most about 30 s. After that
    // an unanswered clearing counts as not done.
    if (onTheLine && FResetRechecks < kResetRechecks) {
        ++FResetRechecks;
        FTimerResets.start(kResetRecheckMs);
        return;
    }

    QList<int> resetIds;
    QList<TDataBlock::TUncollectedDevice> uncollected;
    QStringList notReset;
    for (const TIncassaDevice& device : std::as_const(FSnapshot.Devices)) {
        const auto found = FPendingResets.constFind(device.Frame);
        if (found == FPendingResets.cend()) {
            continue;
        }
        if (found->Acknowledged) {
            resetIds.append(device.DevId);
            continue;
        }
        notReset.append(device.Caption);
        const int summa = FClosedSmenaId > 0 ? Int32(device.CollectedSumma) : 0;
        uncollected.append({device.DevId, summa,
                            LogPlace(device) + QString::number(device.Index) +
                                QStringLiteral(": счетчик не обнулен, сумма ") +
                                QString::number(summa) + QStringLiteral(" не инкассирована")});
    }
    // Emptied before the signals below, so IsBusy is already false when a listener reacts to them.
    FPendingResets.clear();
    TDataBlock* data = FStation.DataBlock();
    // A failure here is only logged. The shift is already booked and the devices have been told,
    // so the signals still go out.
    if (!data || !data->BookIncassaResetsDB(FClosedSmenaId, resetIds, uncollected)) {
        Logs().WriteDebugLog(QStringLiteral("Incassa: counter resets could not be booked"));
    }
    emit ResetsSettled(notReset);
    emit FStation.CashCollected();
}
