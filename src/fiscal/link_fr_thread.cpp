/*
 * Runs the exchange with the serial register on a thread of its own. The Run methods, callable
 * from other threads, only put requests or receipts into queues under FMutex. The thread's loop
 * sends the head request, waits for its checked reply and hands it to HandleReplyLocked, which
 * updates the shared state and queues the next step of a longer exchange. Receipts wait in a queue
 * of their own and are worked off one at a time. Their outcomes are collected under the lock and
 * emitted after it is released.
 */
#include "fiscal/link_fr_thread.h"

#include "data/clock.h"
#include "data/config.h"
#include "data/text_logs.h"
#include "fiscal/fr_replies.h"

#include <QDeadlineTimer>
#include <QSerialPort>

namespace {

// Caps a single wait on the port, so that a stop request is noticed within about this time even
// when the reply timeout is long.
constexpr int kWaitSliceMs = 50;

QString Hex2(quint8 AValue) {
    return QStringLiteral("%1").arg(AValue, 2, 16, QLatin1Char('0')).toUpper();
}

void Debug(const QString& AText) {
    Logs().WriteDebugLog(AText);
}

} // namespace

// The settings not assigned here, such as the baud rate and the timeouts, keep the values they
// have in a fresh TLinkFRSettings.
TLinkFRSettings LinkFRSettingsFromConfig(const TConfigData& AConfig) {
    TLinkFRSettings settings;
    settings.PortName = AConfig.ComPortFR;
    settings.NalogFR = AConfig.NalogFR;
    settings.NDS = AConfig.NDS;
    settings.UseAutomatic = AConfig.UseAutomaticFR >= 1;
    settings.AddressFR = AConfig.AddressFR;
    settings.PlaceFR = AConfig.PlaceFR;
    settings.NumberAutomatFR = AConfig.NumberAutomatFR;
    return settings;
}

TLinkFRThread::TLinkFRThread(const TLinkFRSettings& ASettings, TFRState& AState, QObject* AParent)
    : QThread(AParent), FSettings(ASettings), FState(AState) {
    // Counting from creation gives the register the full OfflineAfterMs to answer before run
    // declares it offline.
    FTimeLastRx = NowMs();
    FTimeLastReq = FTimeLastRx;
}

// The thread uses the members and the shared TFRState, so it must have ended before they go. The
// TFRState in turn has to outlive this object.
TLinkFRThread::~TLinkFRThread() {
    Stop();
}

void TLinkFRThread::Stop() {
    {
        std::lock_guard lock(FStopMutex);
        // Set under the mutex so that the change cannot slip in between the sleeper's check of the
        // flag and its wait, which would lose the wake-up. The lock is released before wait(),
        // because the link thread needs it to leave its sleep.
        FStop = true;
    }
    FStopWake.notify_all();
    wait();
}

qint64 TLinkFRThread::NowMs() const {
    return CurrentClock().MonotonicMs();
}

// Returns true as soon as a stop is requested and false when the time has passed. A zero or
// negative time still checks the flag.
bool TLinkFRThread::SleepUnlessStopped(qint64 AMs) {
    std::unique_lock lock(FStopMutex);
    return FStopWake.wait_for(lock, std::chrono::milliseconds(qMax<qint64>(AMs, 0)),
                              [this] { return FStop.load(); });
}

// --- Queue (any thread) ---------------------------------------------------

bool TLinkFRThread::QueueLocked(quint8 ACmd, const QByteArray& AData, bool AFront) {
    // A full queue is dropped as a whole and the new request then goes into the empty one.
    if (FQueue.size() >= kQueueSize) {
        FQueue.clear();
        StartTx = 0;
        EndTx = 0;
        Logs().WriteLinkLog(QStringLiteral("Overflow Fr Tx"));
        if (FCheckStep != 0) {
            // The receipt's next step went with the queue: it cannot go on.
            AbandonReceiptLocked(0);
        }
    }
    TRequest request;
    // The id lets Pass tell whether the head is still the request it sent, even when another one
    // with the same command has taken its place.
    request.Id = FNextId++;
    request.Cmd = ACmd;
    request.Frame = fr::BuildFrame(ACmd, AData);
    if (AFront) {
        FQueue.push_front(request);
    } else {
        FQueue.push_back(request);
    }
    // StartTx and EndTx run modulo kQueueSize and feed the trace lines; the order of sending comes
    // from FQueue alone.
    EndTx = (EndTx + 1) % kQueueSize;
    return true;
}

int TLinkFRThread::Queue(quint8 ACmd, const QByteArray& AData) {
    std::lock_guard lock(FMutex);
    return QueueLocked(ACmd, AData) ? 1 : 0;
}

int TLinkFRThread::RunGetStateFR() {
    return Queue(fr::cmdGetState);
}

int TLinkFRThread::RunGetSmenState() {
    return Queue(fr::cmdSmenaState);
}

int TLinkFRThread::RunGetFNStateFR() {
    return Queue(fr::cmdGetFNState);
}

// Queues only the first half of the exchange. The reply to it makes HandleReplyLocked queue
// cmdSmenaOpen; closing works the same way with cmdSmenaClose.
int TLinkFRThread::RunSmenOpen() {
    return Queue(fr::cmdSmenaOpenBegin, QByteArray(1, '\x01'));
}

int TLinkFRThread::RunSmenClose(bool APrintReport) {
    // The register takes 0 to print the closing report, 1 not to.
    return Queue(fr::cmdSmenaCloseBegin, QByteArray(1, APrintReport ? '\x00' : '\x01'));
}

int TLinkFRThread::RunCancel() {
    return Queue(fr::cmdCancel);
}

int TLinkFRThread::RunGetMoney() {
    return Queue(fr::cmdGetMoney);
}

int TLinkFRThread::RunSetTime(const QDateTime& ADateTime) {
    const QDate date = ADateTime.date();
    const QTime time = ADateTime.time();
    return Queue(fr::cmdSetTime, fr::SetTimeData(date.year(), date.month(), date.day(), time.hour(),
                                                 time.minute()));
}

// Takes hundredths and returns 1 when the receipt is queued, which does not yet mean printed: that
// comes later with ReceiptFinished. The sum must match exactly, so a price of 15000 and a count of
// 2 need 30000. A full receipt queue refuses the new receipt and keeps the waiting ones, unlike
// the request queue.
int TLinkFRThread::RunCheck(int ACheckType, qint64 APrice, int ACount, qint64 ASumma,
                            int APaymentType, const QString& AText, const QString& AEmail) {
    if (APrice <= 0 || ACount <= 0 || ASumma != APrice * ACount) {
        return 0;
    }
    std::lock_guard lock(FMutex);
    if (FReceipts.size() >= kReceiptQueueSize) {
        return 0;
    }
    fr::TCheckData check;
    check.CheckType = ACheckType;
    check.Price = APrice;
    check.Count = ACount;
    check.Summa = ASumma;
    check.PaymentType = APaymentType;
    check.Text = AText;
    check.Email = AEmail;
    FReceipts.push_back(check);
    return 1;
}

int TLinkFRThread::RunReturn(int ACheckType, qint64 ASumma, int APaymentType, const QString& AFIO,
                             const QString& AINN, const QString& ADescr) {
    if (ASumma <= 0) {
        return 0;
    }
    std::lock_guard lock(FMutex);
    if (FReceipts.size() >= kReceiptQueueSize) {
        return 0;
    }
    fr::TCheckData check;
    check.CheckType = ACheckType;
    check.Price = ASumma;
    check.Summa = ASumma;
    check.PaymentType = APaymentType;
    check.FIO = AFIO;
    check.INN = AINN;
    check.Descr = ADescr;
    // This flag makes StartNextReceiptLocked choose the correction steps, which send the name, INN
    // and description instead of an item.
    check.Correction = true;
    FReceipts.push_back(check);
    return 1;
}

int TLinkFRThread::ReceiptsPending() const {
    std::lock_guard lock(FMutex);
    // A receipt leaves FReceipts when its first step is queued, so the one in progress is added
    // separately.
    return static_cast<int>(FReceipts.size()) + (FCheckStep != 0 ? 1 : 0);
}

qint32 TLinkFRThread::CheckStep() const {
    std::lock_guard lock(FMutex);
    return FCheckStep;
}

// --- Receipt steps (link thread, under FMutex) ----------------------------

bool TLinkFRThread::IsReceiptStep(quint8 ACmd) {
    switch (ACmd) {
    case fr::cmdCheckOpen:
    case fr::cmdCheckItem:
    case fr::cmdCheckPayment:
    case fr::cmdAutomat:
    case fr::cmdCheckClose:
    case fr::cmdCorrectionOpen:
    case fr::cmdCorrectionData:
    case fr::cmdCorrectionClose:
        return true;
    default:
        return false;
    }
}

// FCheckStep is 0 when no receipt is in progress. A sale goes through steps 1 to 4, or to 5 with
// the automat data; a correction through 10 to 12. The opening request goes to the back of the
// queue, so requests made earlier, such as opening the shift, are sent first.
void TLinkFRThread::StartNextReceiptLocked() {
    if (FCheckStep != 0 || FReceipts.empty()) {
        return;
    }
    FCheck = FReceipts.front();
    FReceipts.pop_front();
    const bool correction = FCheck.Correction;
    FCheckStep = correction ? 10 : 1;
    QueueLocked(correction ? fr::cmdCorrectionOpen : fr::cmdCheckOpen, {});
}

void TLinkFRThread::AbandonReceiptLocked(quint8 AErrorCode) {
    Debug(QStringLiteral("FR check canceled: step ") + QString::number(FCheckStep) +
          QStringLiteral(" summa ") + QString::number(FCheck.Summa) + QStringLiteral(" err ") +
          Hex2(AErrorCode));
    // The outcome takes the sum before FCheck is reset. The step is also set to 0 before the
    // cancel is queued, so an overflow there cannot abandon the same receipt again.
    FOutcomes.push_back({false, FCheck.Summa, AErrorCode});
    FCheckStep = 0;
    FCheck = {};
    // The register may hold the receipt open: cancel it before anything else.
    QueueLocked(fr::cmdCancel, {}, true);
}

void TLinkFRThread::FinishReceiptLocked() {
    FOutcomes.push_back({true, FCheck.Summa, 0});
    FCheckStep = 0;
    FCheck = {};
}

void TLinkFRThread::HandleReplyLocked(quint8 ACmd, const fr::TReply& AReply) {
    const QByteArray& data = AReply.Data;
    if (AReply.Result != 0) {
        if (ACmd == fr::cmdCancel) {
            // Nothing was open to cancel: not an error of the register.
            return;
        }
        const quint8 code = fr::ErrorCodeOfReply(data);
        // The code stays until the next refusal replaces it; successful replies do not reset it
        // here.
        FState.Update([code](TFRSmenaState& s) { s.LastErrorCode = code; });
        if (IsReceiptStep(ACmd) && FCheckStep != 0) {
            AbandonReceiptLocked(code);
        }
        return;
    }
    // Multi-request exchanges go on at the head of the queue, so that no
    // other request comes between their steps.
    switch (ACmd) {
    case fr::cmdGetState:
        if (const std::optional<quint32> flags = fr::StateFlagsOfReply(data)) {
            // The online bit is added to whatever flags the register sent, so any readable state
            // answer marks it as connected.
            const quint32 state = *flags | TFRState::kOnline;
            FState.Update([state](TFRSmenaState& s) { s.StateFR = state; });
            FTimeLastRx = NowMs();
        }
        break;
    case fr::cmdSmenaState:
        if (const std::optional<fr::TSmenaReply> smena = fr::SmenaOfReply(data)) {
            const bool open = smena->Open;
            const qint32 number = smena->Number;
            const qint32 count = smena->Count;
            FState.Update([=](TFRSmenaState& s) {
                s.IsSmenaOpen = open;
                // The same two fields of the answer describe the current shift when it is open and
                // the last one when it is closed. An open shift leaves IsSmenaExpired alone, as
                // this answer does not tell its age.
                if (open) {
                    s.SmenaNumber = number;
                    s.LastCheckNumber = count;
                } else {
                    s.LastSmenaNumber = number;
                    s.LastSmenaCheckCount = count;
                    s.IsSmenaExpired = false;
                }
            });
        }
        break;
    case fr::cmdSmenaOpenBegin:
        FState.Update([](TFRSmenaState& s) { s.IsStartSessionOpening = true; });
        QueueLocked(fr::cmdSmenaOpen, {}, true);
        break;
    case fr::cmdSmenaOpen:
        if (const std::optional<bool> opened = fr::SmenaOpenedOfReply(data)) {
            const bool open = *opened;
            FState.Update([open](TFRSmenaState& s) {
                s.IsSmenaOpen = open;
                s.IsSmenaExpired = false;
                s.IsStartSessionOpening = false;
            });
        }
        break;
    case fr::cmdSmenaCloseBegin:
        FState.Update([](TFRSmenaState& s) { s.IsStartSessionClosing = true; });
        QueueLocked(fr::cmdSmenaClose, {}, true);
        break;
    case fr::cmdSmenaClose:
        FState.Update([](TFRSmenaState& s) {
            s.IsSmenaOpen = false;
            s.IsSmenaExpired = false;
            s.IsStartSessionClosing = false;
        });
        break;
    case fr::cmdCheckOpen:
        // Each step moves on only from the step that sent it. A late reply for a receipt abandoned
        // meanwhile finds FCheckStep at 0 and starts nothing.
        if (FCheckStep == 1) {
            QueueLocked(fr::cmdCheckItem, fr::ItemData(FCheck, FSettings.NDS), true);
            FCheckStep = 2;
        }
        break;
    case fr::cmdCheckItem:
        if (FCheckStep == 2) {
            QueueLocked(fr::cmdCheckPayment, fr::PaymentData(FCheck, FSettings.NalogFR), true);
            FCheckStep = 3;
        }
        break;
    case fr::cmdCheckPayment:
        if (FCheckStep == 3) {
            // With the automat data the order is payment (3), automat (4), close (5); without it
            // the close is already step 4. That is why the reply to cmdCheckClose accepts both 4
            // and 5.
            if (FSettings.UseAutomatic) {
                QueueLocked(fr::cmdAutomat,
                            fr::AutomatData(FSettings.AddressFR, FSettings.PlaceFR,
                                            FSettings.NumberAutomatFR),
                            true);
            } else {
                QueueLocked(fr::cmdCheckClose, fr::CloseData(FCheck), true);
            }
            FCheckStep = 4;
        }
        break;
    case fr::cmdAutomat:
        if (FCheckStep == 4) {
            QueueLocked(fr::cmdCheckClose, fr::CloseData(FCheck), true);
            FCheckStep = 5;
        }
        break;
    case fr::cmdCheckClose:
        if (FCheckStep == 4 || FCheckStep == 5) {
            FinishReceiptLocked();
        }
        break;
    case fr::cmdCorrectionOpen:
        if (FCheckStep == 10) {
            // The local calendar date is taken as midnight UTC, so the seconds are a whole
            // multiple of 86400 whatever the station's time zone.
            const QDateTime dayStart(CurrentClock().Now().date(), QTime(0, 0), Qt::UTC);
            QueueLocked(
                fr::cmdCorrectionData,
                fr::CorrectionData(FCheck, static_cast<quint32>(dayStart.toSecsSinceEpoch())),
                true);
            FCheckStep = 11;
        }
        break;
    case fr::cmdCorrectionData:
        if (FCheckStep == 11) {
            QueueLocked(fr::cmdCorrectionClose, fr::CloseData(FCheck), true);
            FCheckStep = 12;
        }
        break;
    case fr::cmdCorrectionClose:
        if (FCheckStep == 12) {
            FinishReceiptLocked();
        }
        break;
    case fr::cmdGetMoney:
        if (const std::optional<fr::TMoneyReply> money = fr::MoneyOfReply(data)) {
            const qint64 cash = money->Cash;
            const qint64 beznal = money->Beznal;
            FState.Update([=](TFRSmenaState& s) {
                s.MoneySumma = cash;
                s.BeznalSumma = beznal;
            });
            // Together with the state answer this is what keeps the register online; other replies
            // do not renew the time.
            FTimeLastRx = NowMs();
        }
        break;
    default:
        break;
    }
}

// The list is swapped out under the lock and emitted without it, because a directly connected slot
// may call RunCheck or ReceiptsPending, which take FMutex themselves.
void TLinkFRThread::EmitOutcomes() {
    std::vector<TOutcome> outcomes;
    {
        std::lock_guard lock(FMutex);
        outcomes.swap(FOutcomes);
    }
    for (const TOutcome& outcome : outcomes) {
        emit ReceiptFinished(outcome.Printed, outcome.Summa, outcome.ErrorCode);
    }
}

// --- Port (link thread) ---------------------------------------------------

void TLinkFRThread::OpenPort() {
    auto* port = new QSerialPort();
    port->setPortName(FSettings.PortName);
    port->setBaudRate(FSettings.BaudRate);
    port->setDataBits(QSerialPort::Data8);
    port->setParity(QSerialPort::NoParity);
    port->setStopBits(QSerialPort::OneStop);
    port->setFlowControl(QSerialPort::NoFlowControl);
    if (FSettings.PortName.isEmpty() || !port->open(QIODevice::ReadWrite)) {
        delete port;
        return;
    }
    ComPortLink = port;
}

void TLinkFRThread::ClosePort() {
    if (ComPortLink) {
        ComPortLink->close();
        delete ComPortLink;
        ComPortLink = nullptr;
    }
}

// Reads until the line has been quiet for DrainQuietMs. A reply does not name the command it
// answers, so a stale one could not be told apart later.
void TLinkFRThread::DrainLateBytes() {
    // A reply that came after its request was given up must not pass for
    // the answer to the next one: whatever is on the line now is dropped.
    while (!Stopping()) {
        if (ComPortLink->bytesAvailable() == 0 &&
            !ComPortLink->waitForReadyRead(FSettings.DrainQuietMs)) {
            break;
        }
        const QByteArray late = ComPortLink->readAll();
        if (!late.isEmpty()) {
            Debug(QStringLiteral("FR late Rx dropped: ") + fr::DotHex(late));
        }
    }
    ComPortLink->clear(QSerialPort::AllDirections);
    FCollector.Clear();
}

// The deadline covers the whole reply and is not extended by arriving chunks. Returns Complete
// with AReply filled, BadCrc, or Incomplete on timeout or stop; AReply is untouched in the last
// two cases.
fr::TReplyCollector::TStatus TLinkFRThread::WaitReply(fr::TReply* AReply) {
    const QDeadlineTimer deadline(FSettings.ReplyTimeoutMs);
    while (!Stopping()) {
        const qint64 left = deadline.remainingTime();
        if (left <= 0) {
            break;
        }
        if (ComPortLink->bytesAvailable() == 0 &&
            !ComPortLink->waitForReadyRead(static_cast<int>(qMin<qint64>(left, kWaitSliceMs)))) {
            if (ComPortLink->error() != QSerialPort::TimeoutError &&
                ComPortLink->error() != QSerialPort::NoError) {
                ComPortLink->clearError();
                // A port in error may return from the wait at once; the pause keeps the loop from
                // spinning until the deadline.
                SleepUnlessStopped(qMin<qint64>(left, kWaitSliceMs));
            }
            continue;
        }
        QString trace;
        const auto status = FCollector.Add(ComPortLink->readAll(), &trace);
        if (!trace.isEmpty()) {
            for (const QString& line : trace.split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
                Debug(line);
            }
        }
        if (status == fr::TReplyCollector::Complete) {
            *AReply = FCollector.Reply();
            return status;
        }
        if (status == fr::TReplyCollector::BadCrc) {
            return status;
        }
    }
    // A half-received frame must not be joined with the bytes of the next reply.
    FCollector.Clear();
    return fr::TReplyCollector::Incomplete;
}

void TLinkFRThread::run() {
    OpenPort();
    while (!Stopping()) {
        if (SleepUnlessStopped(FSettings.LoopPauseMs)) {
            break;
        }
        if (!ComPortLink) {
            if (SleepUnlessStopped(FSettings.PortRetryMs)) {
                break;
            }
            OpenPort();
        } else {
            Pass();
        }
        // Done on every turn, even without a port, since an overflow caused by another thread can
        // also abandon a receipt.
        EmitOutcomes();
        // Compares with the last state or money answer, so an open port with a silent register
        // goes offline too.
        if (NowMs() - FTimeLastRx >= FSettings.OfflineAfterMs) {
            FState.Update([](TFRSmenaState& s) { s.StateFR = 0; });
        }
    }
    ClosePort();
}

// Performs at most one exchange. FMutex is held while the request is chosen and while the reply is
// handled, but not during the port traffic, so callers of the Run methods do not wait for the
// register.
void TLinkFRThread::Pass() {
    TRequest request;
    {
        std::lock_guard lock(FMutex);
        StartNextReceiptLocked();
        if (FQueue.empty() && NowMs() - FTimeLastReq >= FSettings.PollIntervalMs) {
            Debug(QStringLiteral("FR Req ") + QString::number(StartTx) + QStringLiteral("/") +
                  QString::number(EndTx));
            // Four polls make a round: 0 asks for cmdGetFNState, 2 for the shift, 1 and 3 for the
            // state. Polling happens only with an empty queue, so it never delays a real request.
            const int turn = ReqStateCounter % 4;
            QueueLocked(turn == 0 ? fr::cmdGetFNState
                                  : (turn == 2 ? fr::cmdSmenaState : fr::cmdGetState),
                        {});
            ++ReqStateCounter;
            FTimeLastReq = NowMs();
        }
        if (FQueue.empty()) {
            return;
        }
        // Works on a copy and leaves the request at the head, so that an unanswered one is sent
        // again on the next pass.
        request = FQueue.front();
        ActiveCommand = request.Cmd;
        Debug(QStringLiteral("FR (") + Hex2(request.Cmd) + QStringLiteral("/") +
              QString::number(ReqStateCounter) + QStringLiteral(") Tx: ") +
              fr::DotHex(request.Frame) + QStringLiteral(" :") +
              QString::number(request.Frame.size()) + QStringLiteral(" S/E: ") +
              QString::number(StartTx) + QStringLiteral("/") + QString::number(EndTx));
    }
    DrainLateBytes();
    ComPortLink->write(request.Frame);
    ComPortLink->waitForBytesWritten(FSettings.ReplyTimeoutMs);
    FTimeLastReq = NowMs();
    fr::TReply reply;
    const auto status = WaitReply(&reply);

    std::lock_guard lock(FMutex);
    ActiveCommand = 0;
    // The queue may have been emptied meanwhile (overflow): only the request
    // that was sent is taken off.
    const bool stillHead = !FQueue.empty() && FQueue.front().Id == request.Id;
    if (status == fr::TReplyCollector::Complete) {
        if (stillHead) {
            // Removed before the reply is handled, because the handler puts the next step at the
            // head of the queue.
            FQueue.pop_front();
            StartTx = (StartTx + 1) % kQueueSize;
        }
        HandleReplyLocked(request.Cmd, reply);
        return;
    }
    Debug(QStringLiteral(" >> FR Tx not answered"));
    if (!stillHead) {
        return;
    }
    // A bad CRC counts like silence. With MaxAttempts 3 the request is sent three times and then
    // dropped.
    if (++FQueue.front().Attempts < FSettings.MaxAttempts) {
        return;
    }
    FQueue.pop_front();
    StartTx = (StartTx + 1) % kQueueSize;
    if (IsReceiptStep(request.Cmd) && FCheckStep != 0) {
        // Code 0 marks that the register gave no error code of its own.
        AbandonReceiptLocked(0);
    }
}
