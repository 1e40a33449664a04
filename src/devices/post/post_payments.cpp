// The post's money: hooks, shared helpers, the test-mode log.
#include "devices/post/post_payments.h"

#include "data/card_number.h"
#include "data/clock.h"
#include "data/config.h"
#include "data/database/data_block.h"
#include "data/database/log_event_types.h"
#include "data/dos_date_time.h"
#include "devices/post/frame_device.h"

#include <QMetaObject>

// FReturnCounter is declared before FCommand and so is built first, which makes the reference
// handed to FCommand valid. InFlightSteps() also runs during construction, when FInFlightLive,
// declared last, is not yet set.
TPostPayments::TPostPayments(TFrameDevice& APost, QObject* AParent)
    : QObject(AParent), FPost(APost), FReturnCounter(APost, TFrameDevice::kCountersVersion),
      FCommand(APost, FReturnCounter, 0x3F, InFlightSteps()) {
    TPostHooks& hooks = FPost.Hooks;
    // The card is acted on once the reply handler has returned: it may look
    // the card up, book and open dialogs.
    hooks.ProduceRFIDCard = [this](bool AMode) {
        Defer([this, AMode] { ProduceRFIDCard(AMode); });
    };
    hooks.UpdateTransaction = [this](int ANewState) { UpdateTransaction(ANewState); };
    hooks.CheckActiveTransaction = [this] { CheckActiveTransaction(); };
    hooks.NewCheckProduce = [this] { NewCheckProduce(); };
    hooks.CheckReply = [this](const quint8* AData, int AOkPos) { CheckReply(AData, AOkPos); };
    hooks.RobotOrder = [this] { RobotOrder(); };
    hooks.LogTestMode = [this](quint8 AMode) { LogTestMode(AMode); };
    hooks.CommandAcknowledged = [this](const quint8* ACommand, int ALen) {
        CommandAcknowledged(ACommand, ALen);
    };
    // This hook and the two below return an answer to the post, so they run in place and cannot be
    // deferred.
    hooks.BeginCash = [this](int AOper, qint32 ASumma) { return BeginCash(AOper, ASumma); };
    hooks.TakeHandOver = [this](qint32 ASumma, int AFromDevId) {
        return TakeHandOver(ASumma, AFromDevId);
    };
    hooks.ReturnCountAwaited = [this] { return FReturnCounter.ReadingAwaited(); };
}

// The hooks capture this object, so they are cleared before it goes and the post, which must
// outlive it, cannot call into freed memory. Work still queued by Defer is dropped by Qt together
// with its receiver.
TPostPayments::~TPostPayments() {
    TPostHooks& hooks = FPost.Hooks;
    hooks.ProduceRFIDCard = nullptr;
    hooks.UpdateTransaction = nullptr;
    hooks.CheckActiveTransaction = nullptr;
    hooks.NewCheckProduce = nullptr;
    hooks.CheckReply = nullptr;
    hooks.RobotOrder = nullptr;
    hooks.LogTestMode = nullptr;
    hooks.CommandAcknowledged = nullptr;
    hooks.BeginCash = nullptr;
    hooks.TakeHandOver = nullptr;
    hooks.ReturnCountAwaited = nullptr;
}

// The queued connection makes the work wait for the event loop of this object's thread even when
// the caller is already on that thread, so it does not run inside the hook that asked for it.
void TPostPayments::Defer(std::function<void()> AWork) {
    QMetaObject::invokeMethod(this, std::move(AWork), Qt::QueuedConnection);
}

TDateTime TPostPayments::Now() const {
    return CurrentClock().NowValue();
}

qint64 TPostPayments::MsSince(TDateTime AWhen) const {
    // Times are in days, so a difference of 0.25 gives 21600000 ms. A field still at 0 gives a
    // huge age and therefore passes the "long enough ago" tests.
    return qRound64((Now() - AWhen) * date_time::kMsPerDay);
}

QString TPostPayments::CardText() const {
    return FormatCardNumber(FPost.CardNumber, Config->SpecRFID == 1);
}

bool TPostPayments::ServerEventAllowed(qint32* AServerId) const {
    bool ok = false;
    const qint32 id = FPost.DeviceConfig.ConfigServerId.trimmed().toInt(&ok);
    // The id is handed out even when the result is false; text that is not a number gives 0.
    if (AServerId) {
        *AServerId = id;
    }
    return ok && Config->SendDataToServer >= 1;
}

bool TPostPayments::IsCloudCardMode() const {
    const auto config = Config.Snapshot();
    bool ok = false;
    FPost.DeviceConfig.ConfigServerId.trimmed().toInt(&ok);
    return ok && config->SendDataToServer == 1 && config->ServerType == 2;
}

// The event is taken by value, so stamping the post id and time leaves the caller's copy alone. An
// id that is not a number becomes 0 here, which is why BookCheck asks ServerEventAllowed first.
void TPostPayments::QueueServerEvent(TPostServerEvent AEvent) {
    bool ok = false;
    AEvent.postId = FPost.DeviceConfig.ConfigServerId.trimmed().toInt(&ok);
    AEvent.globalId = DosDateTime(CurrentClock().Now());
    if (FPost.Hooks.QueueServerEvent) {
        FPost.Hooks.QueueServerEvent(AEvent);
    }
}

void TPostPayments::PostLog(const QString& AText) const {
    FPost.AddToLog(CurrentClock().Now().toString(QStringLiteral("HH:mm.ss ")) + AText);
}

bool TPostPayments::DatabaseOpen() const {
    return FDataBlock && FDataBlock->IsConnected();
}

void TPostPayments::EventLog(int AEventType, const QString& AMemo, int AParam1) {
    // With the database closed the entry is dropped, not kept for later.
    if (DatabaseOpen()) {
        FDataBlock->AddLogDB(AEventType, AMemo, AParam1, 0);
    }
}

void TPostPayments::LogTestMode(quint8 ANewTestModeState) {
    const QString where = QStringLiteral(" пост: ") + QString::number(FPost.Id + 1) +
                          QStringLiteral(" адрес: ") + QString::number(FPost.NetAddr);
    QString text;
    int type = letTestModeOn;
    switch (ANewTestModeState) {
    case 0:
        type = letTestModeOff;
        text = QStringLiteral("Отмена ТЕСТ") + where;
        break;
    case 1:
        text = QStringLiteral("Уст ТЕСТ (ПОЛНЫЙ!)") + where;
        break;
    case 2:
        text = QStringLiteral("Уст ТЕСТ (хол. вода)") + where;
        break;
    default:
        // A mode above 2 is logged as switched on, with the post's place as the whole text.
        text = where;
        break;
    }
    const int id = FPost.Id;
    // The text and id are captured by value, so the later write does not read the post's fields
    // outside the frame lock.
    Defer([this, type, text, id] { EventLog(type, text, id); });
}
