/*
 * Runs a background thread that turns queued station events and the card register into HTTP
 * requests, one per cycle, and acts on the answers. After a start pause, each cycle picks a
 * request, sends it, judges the answer by the rules of the configured server type, and reports the
 * outcome to the queue, so taken events are either done or handed back. Cloud cards go to a
 * handler on the owner's thread, while cards from a page answer are merged into the local
 * register. Counters, last error and status text are shared with other threads under FStateMutex;
 * the stop flag has its own mutex. The page position and batch count belong to the cycle alone and
 * take no lock.
 */
#include "services/connect_thread.h"

#include "data/clock.h"
#include "data/config.h"
#include "data/database/data_block.h"
#include "data/text_logs.h"
#include "services/json_text.h"
#include "services/server_answers.h"
#include "services/server_event_text.h"
#include "services/server_events.h"
#include "services/server_log_mask.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QTimeZone>
#include <cmath>
#include <exception>

using server_answers::MemberText;
using server_answers::ParseObject;
using server_answers::WholeSecondsBetween;

namespace {

void DebugLog(const QString& AText) {
    Logs().WriteDebugLog(AText);
}

QString Trimmed(QString AUrl) {
    while (AUrl.endsWith(QLatin1Char('/'))) {
        AUrl.chop(1);
    }
    return AUrl;
}

// The body lines of a balance change ("name=value", CR LF between them) as
// form fields.
TFormFields FieldsFromLines(const QString& ALines) {
    TFormFields fields;
    for (const QString& line : ALines.split(QStringLiteral("\r\n"), Qt::SkipEmptyParts)) {
        // The split is at the first "=", so a value may contain more of them: "a=b=c" gives the
        // name "a" and the value "b=c". A line without "=" or with nothing before it is dropped.
        const qsizetype equals = line.indexOf(QLatin1Char('='));
        if (equals > 0) {
            fields.append({line.left(equals), line.mid(equals + 1)});
        }
    }
    return fields;
}

// The reverse of FieldsFromLines, used for the log only; the values appear here without URL
// encoding.
QString BodyLines(const TFormFields& AFields) {
    QStringList lines;
    for (const auto& [name, value] : AFields) {
        lines << name + QLatin1Char('=') + value;
    }
    return lines.join(QStringLiteral("\r\n"));
}

// "host[:port]" of a variant-2 service with `ADefaultPort` when none given.
QString HostWithPort(const QString& AHost, int ADefaultPort) {
    const QString host = Trimmed(AHost.trimmed());
    // A colon anywhere in the host counts as a port already given, and a default of 0 adds none.
    // With 7100, "host/" becomes "host:7100" and "host:80" stays as it is.
    if (ADefaultPort > 0 && !host.contains(QLatin1Char(':'))) {
        return host + QLatin1Char(':') + QString::number(ADefaultPort);
    }
    return host;
}

// Every value, numbers and flags included, is written as a JSON string.
QString CardJson(const TRFIDCard& ACard) {
    return TJsonObjectText()
        .String("card_number", QString::number(ACard.Number))
        .String("id_card", QString::number(ACard.DB_Id))
        .String("name", ACard.Name)
        .String("phone", ACard.Phone)
        .String("email", ACard.Email)
        .String("summa", QString::number(ACard.Summa))
        .String("use_type", QString::number(ACard.UseType))
        .String("bonus", QString::number(ACard.Bonus))
        .String("is_active", QString::number(ACard.IsActive))
        .String("created_at", ServerTimeText(ACard.CreateTime))
        .String("update_time", ServerTimeText(ACard.UpdateTime))
        .Text();
}

} // namespace

TConnectThread::TConnectThread(TConnectTimings ATimings, QObject* AParent)
    : QThread(AParent), FTimings(ATimings), FQueue(ATimings.Backoff) {
    // The lock covers only the assignment and is released before the log is written, so readers of
    // the status text do not wait for the log.
    FHttp.OnStatus = [this](const QString& AText) {
        {
            std::lock_guard lock(FStateMutex);
            FCurrentStatusStr = AText;
        }
        DebugLog(QStringLiteral("IdHTTPFileTransferStatus: ") + AText);
    };
    InstallServerEventQueue(&FQueue);
}

// The queue is unregistered first and the thread joined next, both before the members are
// destroyed, because the running thread still uses FQueue, FHttp and the mutexes.
TConnectThread::~TConnectThread() {
    RemoveServerEventQueue(&FQueue);
    Stop();
}

// The flag is set under the mutex so that WaitStop cannot check it, miss the notification and then
// sleep its full pause. Abort covers the other place where the thread may be blocked, a transfer.
// Calling this again, as the destructor does after an explicit stop, finds the thread finished and
// returns.
void TConnectThread::Stop() {
    {
        std::lock_guard lock(FStopMutex);
        FStopping = true;
    }
    FStopCondition.notify_all();
    FHttp.Abort();
    wait();
}

// Returns true as soon as a stop is requested and false when the pause ran out. The predicate
// ignores spurious wake-ups and also catches a stop requested before the wait began. A negative
// pause counts as 0.
bool TConnectThread::WaitStop(qint64 AMs) {
    std::unique_lock lock(FStopMutex);
    FStopCondition.wait_for(lock, std::chrono::milliseconds(std::max<qint64>(0, AMs)),
                            [this] { return FStopping; });
    return FStopping;
}

// Returns a copy made under the lock, so the counts and the last error belong to the same moment.
TServerLinkCounters TConnectThread::Counters() const {
    std::lock_guard lock(FStateMutex);
    return FCounters;
}

QString TConnectThread::LastErrorResponse() const {
    std::lock_guard lock(FStateMutex);
    return FLastErrorResponse;
}

QString TConnectThread::CurrentStatusStr() const {
    std::lock_guard lock(FStateMutex);
    return FCurrentStatusStr;
}

// FStateMutex is not recursive, so this and the other state setters must not be called while it is
// held.
void TConnectThread::SetLastError(const QString& AError) {
    std::lock_guard lock(FStateMutex);
    FCounters.LastError = AError;
}

void TConnectThread::SetLastErrorResponse(const QString& AAnswer) {
    std::lock_guard lock(FStateMutex);
    FLastErrorResponse = AAnswer;
}

// Send raises CountAll before the transfer and this runs after it, so CountAll is ahead of the two
// results while a request is under way.
void TConnectThread::CountResult(bool ASuccess) {
    std::lock_guard lock(FStateMutex);
    if (ASuccess) {
        ++FCounters.CountSuccess;
        FCounters.TimeLastSuccess = CurrentClock().NowValue();
    } else {
        ++FCounters.CountFault;
    }
}

// A stop during the start pause ends the thread before anything is sent. After that pause at least
// one cycle runs, since the stop flag is looked at between cycles.
void TConnectThread::run() {
    QueueStartEvent();
    if (WaitStop(FTimings.StartPauseMs)) {
        return;
    }
    do {
        Cycle();
    } while (!WaitStop(FTimings.CyclePauseMs));
}

void TConnectThread::QueueStartEvent() {
    const auto config = Config.Snapshot();
    // The start event is queued only for server type 1 with sending switched on; otherwise the
    // thread starts without one.
    if (config->SendDataToServer < 1 || config->ServerType != 1) {
        return;
    }
    TServerData data = MakeServerEvent(kStartEventPostId, soLinkStarted);
    data.data1 = 1;
    QueueServerEvent(data);
}

// Exceptions are caught here because one that leaves run() would end the whole program. The
// request is declared outside the first block so that the second handler can still reach its taken
// events and hand them back as failed.
void TConnectThread::Cycle() {
    std::optional<TRequest> request;
    try {
        request = GetDataForServer();
    } catch (const std::exception&) {
        SetLastError(QStringLiteral("NoResource"));
        return;
    }
    if (!request) {
        return;
    }
    try {
        Send(*request);
    } catch (const std::exception&) {
        SetLastError(QStringLiteral("Error"));
        if (request->Taken) {
            FQueue.Finish(*request->Taken, false, CurrentClock().MonotonicMs());
        }
    }
}

// Chooses at most one request for this cycle: queued events come first, then a card page if one is
// due. An empty result means the cycle sends nothing.
std::optional<TConnectThread::TRequest> TConnectThread::GetDataForServer() {
    const int serverType = Config->ServerType;
    if (serverType != 1 && serverType != 2) {
        return std::nullopt; // events wait; no service to send them to
    }
    const qint64 nowMs = CurrentClock().MonotonicMs();
    // Without this turn a steady flow of batches would keep card pages from ever going out. When
    // the count reaches 10 it is reset and the queue is passed over once; if no page is due, the
    // turn stays empty and the queue is asked again in the next cycle.
    if (EventSentCount > 9) {
        // Ten batches in a row: this turn belongs to the card page.
        EventSentCount = 0;
    } else if (std::optional<TTakenEvents> taken = FQueue.TakeNext(nowMs)) {
        std::optional<TRequest> request = EventRequest(*taken);
        if (request) {
            return request;
        }
        // No request could be built from these events, so they are reported as failed here; Send,
        // which otherwise finishes them, is never reached.
        FQueue.Finish(*taken, false, nowMs);
        return std::nullopt;
    }
    // A negative time means no page has been built yet, so the first is due at once. Later ones
    // need more than CardPagePauseMs on the monotonic clock, which changes to the wall clock do
    // not disturb.
    if (serverType == 1 && (TimeTxRFIDMs < 0 || nowMs - TimeTxRFIDMs > FTimings.CardPagePauseMs)) {
        return CardPageRequest();
    }
    return std::nullopt;
}

// Builds the URL and body for what the queue handed out. An empty result means the settings offer
// no destination for this kind, and the caller must then finish the events itself.
std::optional<TConnectThread::TRequest> TConnectThread::EventRequest(const TTakenEvents& ATaken) {
    const auto config = Config.Snapshot();
    TRequest request;
    request.Kind = ATaken.Kind;
    request.Taken = ATaken;
    switch (ATaken.Kind) {
    case TServerRequestKind::Batch: {
        // The queued texts are joined unchanged, so each must already be valid JSON: two objects
        // become "[{...},{...}]".
        const QString data =
            QLatin1Char('[') + ATaken.Texts.join(QLatin1Char(',')) + QLatin1Char(']');
        // Only batches are counted towards the card page's turn; card questions and balance
        // changes are not.
        ++EventSentCount;
        if (config->ServerType == 1) {
            request.Url = Trimmed(HostUrl) + QStringLiteral("/api/v1/events/");
            request.Fields = {{QStringLiteral("washing_key"), config->ServerStationCode},
                              {QStringLiteral("format"), QStringLiteral("json")},
                              {QStringLiteral("data"), data}};
        } else {
            if (config->ServerEventsHost.trimmed().isEmpty()) {
                SetLastError(QStringLiteral("NoResource"));
                return std::nullopt;
            }
            request.Url = QStringLiteral("http://") + HostWithPort(config->ServerEventsHost, 7100) +
                          QStringLiteral("/carwash/events/");
            request.Fields = {{QStringLiteral("clientShortId"), config->ServerClientCode},
                              {QStringLiteral("pointShortId"), config->ServerStationCode},
                              {QStringLiteral("format"), QStringLiteral("json")},
                              {QStringLiteral("data"), data}};
        }
        return request;
    }
    case TServerRequestKind::CardAsk:
    case TServerRequestKind::CardChange:
        if (config->ServerType != 2 || config->ServerCardsHost.trimmed().isEmpty()) {
            SetLastError(QStringLiteral("NoResource"));
            return std::nullopt;
        }
        if (ATaken.Kind == TServerRequestKind::CardAsk) {
            // The first text of a card question is the card number. It is kept in the request
            // because HandleCardAsk needs it when the answer arrives.
            request.CardNumber = ATaken.Texts.value(0);
            request.IsGet = true;
            request.Url = QStringLiteral("https://") + HostWithPort(config->ServerCardsHost, 0) +
                          QStringLiteral("/carwash/card/get/?usn=") +
                          THttpClient::Escape(request.CardNumber) + QStringLiteral("&clientid=") +
                          THttpClient::Escape(config->ServerClientCode) +
                          QStringLiteral("&pointid=") +
                          THttpClient::Escape(config->ServerStationCode) +
                          QStringLiteral("&postid=") + QString::number(ATaken.PostId);
        } else {
            request.Url = QStringLiteral("https://") + HostWithPort(config->ServerCardsHost, 0) +
                          QStringLiteral("/carwash/card/update/") + config->ServerCardUpdateKey;
            // The first text of a balance change holds the whole body as "name=value" lines.
            request.Fields = FieldsFromLines(ATaken.Texts.value(0));
        }
        return request;
    case TServerRequestKind::CardPage:
        break;
    }
    return std::nullopt;
}

// Takes the next slice of the register, starting over after the last one, and builds its upload.
// Without a data block there is no page.
std::optional<TConnectThread::TRequest> TConnectThread::CardPageRequest() {
    if (!FDataBlock) {
        return std::nullopt;
    }
    const TArrRFIDCard cards = FDataBlock->GetRFIDForServer();
    const int count = int(cards.size());
    const int size = kDataLengthForServer;
    int page = 0;
    if (count > size) {
        // Rounds up: 450 cards at 200 a page give (450 + 199) / 200 = 3 pages. The position starts
        // at 0, so the pages sent are 1, 2, 0, 1 and so on. If the register shrinks below the next
        // page, the position also returns to 0.
        const int pages = (count + size - 1) / size;
        page = ClientPageRFIDLastTx + 1 < pages ? ClientPageRFIDLastTx + 1 : 0;
    }
    // Both bounds are capped at the card count: page 2 of 450 cards covers 400 to 449. An empty
    // register gives 0 and 0, and a page with an empty list is still sent.
    const int first = std::min(page * size, count);
    const int last = std::min(size * (page + 1), count);
    QStringList list;
    for (int i = first; i < last; ++i) {
        list << CardJson(cards[i]);
    }
    const QDateTime now = CurrentClock().Now();
    // The "page" and "page_size" members carry fixed constants, whichever slice is in the list;
    // "cards_count" is the whole register and "count" this slice. Both times come from one clock
    // reading.
    const QString object =
        TJsonObjectText()
            .String("time", now.toString(QStringLiteral("yyyy-MM-dd hh:mm:ss")))
            .String("time_utc", now.toUTC().toString(QStringLiteral("yyyy-MM-dd hh:mm:ss")))
            .String("version", Version)
            .String("cards_count", QString::number(count))
            .String("page", QString::number(kPageReqRFID))
            .String("page_size", QString::number(kPageLengthReqRFID))
            .String("count", QString::number(last - first))
            .Raw("list", QLatin1Char('[') + list.join(QLatin1Char(',')) + QLatin1Char(']'))
            .Text();
    // Position and time move on when the page is built, not when it is accepted, so a failed page
    // is not repeated at once but comes up again on the next round.
    ClientPageRFIDLastTx = page;
    TimeTxRFIDMs = CurrentClock().MonotonicMs();

    TRequest request;
    request.Kind = TServerRequestKind::CardPage;
    request.Url = Trimmed(HostUrl) + QStringLiteral("/api/v1/rfid_cards/");
    request.Fields = {{QStringLiteral("washing_key"), Config->ServerStationCode},
                      {QStringLiteral("format"), QStringLiteral("json")},
                      {QStringLiteral("data"), object}};
    return request;
}

// Performs one request from log entry to result. Each normal way out finishes the taken events; if
// something throws, Cycle does it. A card page has none to finish.
void TConnectThread::Send(TRequest& ARequest) {
    DebugLog(QStringLiteral("GetDataForServer: [%1|%2] type: %3")
                 .arg(FQueue.StartTx())
                 .arg(FQueue.EndTx())
                 .arg(int(ARequest.Kind)));
    {
        std::lock_guard lock(FStateMutex);
        ++FCounters.CountAll;
    }
    // The CA file is read from the settings for each request, so a changed setting is used from
    // the next one on.
    FHttp.SetSettings(THttpSettings{Config->ServerCaFile});
    THttpResult result;
    if (ARequest.IsGet) {
        DebugLog(QStringLiteral("URL GET: ") + MaskServerSecrets(ARequest.Url));
        result = FHttp.Get(ARequest.Url);
    } else {
        DebugLog(QStringLiteral("URL: ") + MaskServerSecrets(ARequest.Url));
        DebugLog(QStringLiteral("Post URLEncode: ") +
                 MaskServerSecrets(BodyLines(ARequest.Fields)));
        result = FHttp.Post(ARequest.Url, ARequest.Fields);
    }
    // Read after the transfer, so the queue is told when the request ended, not when it began.
    const qint64 nowMs = CurrentClock().MonotonicMs();
    if (result.Aborted) {
        // Shutting down: the events stay queued, nothing is counted.
        if (ARequest.Taken) {
            FQueue.Finish(*ARequest.Taken, false, nowMs);
        }
        return;
    }
    bool success = false;
    if (!result.Answered) {
        // No answer at all: no connection, a time-out, a TLS failure.
        DebugLog(QStringLiteral("Except: ") + result.Error);
        if (ARequest.Kind == TServerRequestKind::CardChange) {
            DebugLog(QStringLiteral("Except URL: ") + HostUrl + QStringLiteral("card/update/"));
        }
        SetLastError(QStringLiteral("Error"));
    } else {
        // An HTTP error status leaves the answer empty.
        const QByteArray answer = result.Status >= 400 ? QByteArray() : result.Body;
        DebugLog(QStringLiteral("Response: ") + QString::fromUtf8(answer));
        success = HandleAnswer(ARequest, answer, result.Connected);
    }
    CountResult(success);
    if (ARequest.Taken) {
        FQueue.Finish(*ARequest.Taken, success, nowMs);
    }
}

// Decides whether the service accepted the request; the result drives both the counters and the
// queue. A card question has its own rule and is checked before the rules of the two server types.
bool TConnectThread::HandleAnswer(const TRequest& ARequest, const QByteArray& AAnswer,
                                  bool AConnected) {
    const QString answerText = QString::fromUtf8(AAnswer);
    bool isObject = false;
    const QJsonObject json = ParseObject(AAnswer, &isObject);
    const int serverType = Config->ServerType;
    // Keeps the raw answer for LastErrorResponse; the last error text is left alone.
    auto fail = [&] {
        SetLastErrorResponse(answerText);
        DebugLog(QStringLiteral("Sending ERROR!!!!!"));
        return false;
    };
    auto ok = [] {
        DebugLog(QStringLiteral("Sending Ok"));
        return true;
    };
    if (ARequest.Kind == TServerRequestKind::CardAsk) {
        return HandleCardAsk(ARequest, json, AConnected && isObject) ? ok() : fail();
    }
    if (serverType == 1) {
        const bool statusOk = isObject && json.value(QStringLiteral("status")).toString() ==
                                              QStringLiteral("success");
        if (ARequest.Kind == TServerRequestKind::CardPage) {
            // Cards are merged only when the service reports success, so a refused page leaves the
            // register untouched.
            if (statusOk) {
                MergeCards(json);
            }
            return statusOk && AConnected ? ok() : fail();
        }
        if (statusOk) {
            return ok();
        }
        // Both ways out keep the answer and count as a failure; they differ only in that an empty
        // answer also writes the error line to the log.
        if (AAnswer.isEmpty()) {
            return fail();
        }
        SetLastErrorResponse(answerText);
        return false;
    }
    // Server type 2 reports its result in the body: the answer must be a JSON object whose
    // "errcode" reads "200".
    const QString errcode = MemberText(json, "errcode");
    const QString errmes = MemberText(json, "errmes");
    DebugLog(QStringLiteral("Response: ResCode:") + errcode + QStringLiteral(" ResErr:") + errmes);
    return AConnected && isObject && errcode == QStringLiteral("200") ? ok() : fail();
}

bool TConnectThread::HandleCardAsk(const TRequest& ARequest, const QJsonObject& AJson,
                                   bool AAnswered) {
    const TRFIDCard card = server_answers::CardOfCardAsk(AJson, ARequest.CardNumber);
    DebugLog(QStringLiteral("Response: Card:") + MemberText(AJson, "cardId") +
             QStringLiteral(" Summa:") + QString::number(card.Summa) + QStringLiteral(" Bonus:") +
             QString::number(card.Bonus) + QStringLiteral(" IsActive:") +
             QString::number(card.IsActive));
    // The card was read and logged above even for a failed answer, but from here on only an
    // accepted one counts.
    if (!AAnswered) {
        return false;
    }
    // A card that is not active still counts as a handled answer, but the handler is not called
    // for it.
    if (card.IsActive == 1 && FCloudCardHandler) {
        const int localPostId = ARequest.Taken ? ARequest.Taken->LocalPostId : -1;
        // The handler and the card are copied into the call, because it runs later in the event
        // loop of the thread owning this object. If the object is destroyed first, Qt drops the
        // call.
        QMetaObject::invokeMethod(
            this, [handler = FCloudCardHandler, localPostId, card] { handler(localPostId, card); },
            Qt::QueuedConnection);
    }
    return true;
}

// Adds cards the station does not have and replaces those the service changed later. Each card is
// handled on its own, so one that is skipped does not hold up the rest.
void TConnectThread::MergeCards(const QJsonObject& AJson) {
    if (!FDataBlock) {
        return;
    }
    const server_answers::TCardPage page = server_answers::ReadCardPage(AJson);
    for (const server_answers::TServiceCard& entry : page.Cards) {
        const QString& text = entry.NumberText;
        TRFIDCard received = entry.Card;
        TRFIDCard local;
        if (FDataBlock->FindRFIDCardByNumber(text, local) <= 0) {
            if (FDataBlock->AddRFIDCardDB(received, text) > 0) {
                Logs().WriteLinkLog(QStringLiteral("RFID card add: ") + text);
            }
            continue;
        }
        // Only a copy the service changed more recently than the station
        // (by more than 30 s) replaces the station's; without both service
        // dates nobody can tell which copy is newer.
        if (page.ServiceNow == 0 || entry.UpdatedAt == 0) {
            continue;
        }
        const TDateTime now = CurrentClock().NowValue();
        // Two ages in seconds are compared, each measured on its own side's clock, so a difference
        // between the clocks does not matter. With a local change 300 s ago, a service change 100
        // s ago wins (100 < 270), while one 280 s ago does not.
        const qint64 a = WholeSecondsBetween(now, local.UpdateTime);
        const qint64 b = WholeSecondsBetween(entry.UpdatedAt, page.ServiceNow);
        if (!(b < a - 30)) {
            continue;
        }
        // The received card takes over the local row's id, so the update reaches the existing row.
        received.DB_Id = local.DB_Id;
        // The service's change is restated on the station's clock as b seconds before now. On the
        // next merge both ages are then about equal, and the same change is not applied again.
        received.UpdateTime = now - double(b) / date_time::kSecondsPerDay;
        // The local copy read above is passed along as the expected state. If the update does not
        // go through, the card is logged and skipped.
        if (FDataBlock->UpdateRFIDCardIfUnchangedDB(received, local) <= 0) {
            Logs().WriteLinkLog(QStringLiteral("RFID card changed meanwhile, not updated: ") +
                                text);
        }
    }
}
