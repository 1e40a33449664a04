/*
 * Runs the station's recurring card and database chores: a thread calls one pass after another,
 * and each pass decides by itself which chores are due. Due dates that must survive a restart live
 * as text marks in the database options; the time fields kept in memory only space out the checks,
 * so a new start checks at once. Period payments and daily balances are handed to the data block
 * together with their mark. A condition variable carries the stop request into the pauses between
 * passes.
 */
#include "services/service_thread.h"

#include "data/clock.h"
#include "data/config.h"
#include "data/database/data_block.h"
#include "data/money.h"
#include "data/text_logs.h"
#include "services/cashback_rules.h"

#include <cmath>
#include <exception>

namespace {

// Values of the CashbackType setting; with another value a pass pays no cashback.
enum TCashbackType : int {
    ctByPeriod = 1,
    ctBySumma = 2,
};

// TDateTime counts days, hence the 1440 minutes. The tiny addition saves a result such as
// 4.9999999995 from being floored to 4. If the clock was set back the result is negative, which
// the callers treat as not yet elapsed.
qint64 WholeMinutesBetween(TDateTime AEarlier, TDateTime ALater) {
    return qint64(std::floor((ALater - AEarlier) * 1440.0 + 1e-9));
}

QString CashbackLogText(uint32_t ANumber, int ACredit, int ANewSumma) {
    return QStringLiteral("Начисление кэшбека RFID-карта №") + QString::number(ANumber) +
           QStringLiteral(" на сумму ") + FormatMoney(ACredit) +
           QStringLiteral(" Итого на карте: ") + FormatMoney(ANewSumma);
}

} // namespace

TServiceWork::TServiceWork(TDataBlock& ADataBlock, std::function<bool()> AIsSystemIdle)
    : FDataBlock(ADataBlock), FIsSystemIdle(std::move(AIsSystemIdle)) {}

// An exception in one step skips the later ones until the next pass.
void TServiceWork::Pass() {
    const auto config = Config.Snapshot();
    if (config->UseCashback != 0 && config->CashbackValue >= 1) {
        if (config->CashbackType == ctByPeriod) {
            CashbackByPeriod();
        } else if (config->CashbackType == ctBySumma) {
            CashbackBySumma();
        }
    }
    CompanyCardsDaily();
    Purge();
}

void TServiceWork::CashbackByPeriod() {
    const TDateTime now = CurrentClock().NowValue();
    // Whole minutes are compared with "<=", so 1440 still waits and 1441 goes on. Zero means no
    // payment since the start.
    if (FLastCashbackEvaluation != 0 &&
        WholeMinutesBetween(FLastCashbackEvaluation, now) <= kCashbackEvaluationMinutes) {
        return;
    }
    if (FLastCashbackFailure != 0 &&
        WholeMinutesBetween(FLastCashbackFailure, now) < kCashbackRetryMinutes) {
        return;
    }
    const auto config = Config.Snapshot();
    const QString markText = FDataBlock.GetOption(kLastCashbackOption);
    // Stays empty for a missing or unreadable mark; to CashbackDue both look like no earlier
    // payment.
    std::optional<QDate> lastPaid;
    if (!markText.isEmpty()) {
        const std::optional<QDateTime> mark = ReadCashbackMark(markText);
        if (mark) {
            lastPaid = mark->date();
        } else {
            Logs().WriteDebugLog(QStringLiteral("LAST_CASHBACK unreadable: ") + markText);
        }
    }
    const QDateTime nowTime = date_time::ToQDateTime(now);
    const std::optional<TCashbackDue> due =
        CashbackDue(config->CashbackPeriod, lastPaid, nowTime.date());
    // No time is noted here, so the next pass looks again.
    if (!due) {
        return;
    }
    TArrRFIDCard cards;
    if (FDataBlock.GetRFIDForCashbackPeriod(date_time::FromQDateTime(due->Start.startOfDay()),
                                            date_time::FromQDateTime(due->Stop.startOfDay()),
                                            cards) < 0) {
        // Not "no card": the period stays unpaid and is looked at again.
        Logs().WriteDebugLog(QStringLiteral("Cashback: cards of the period not read, "
                                            "period left unpaid"));
        FLastCashbackFailure = now;
        return;
    }
    QList<TDataBlock::TCashbackCredit> credits;
    for (const TRFIDCard& card : cards) {
        // CashbackParam is the least spending that earns cashback: with 500, a card at 499 is
        // skipped and one at 500 counts. Below 1 there is no minimum.
        if (config->CashbackParam >= 1 && card.ActionSumma < config->CashbackParam) {
            continue;
        }
        const int credit = CashbackCredit(card.ActionSumma, config->CashbackValue);
        if (credit <= 0) {
            continue;
        }
        const uint32_t number = card.Number;
        // The log text needs the card's new total, which is not known yet, so a callback builds it
        // later. It copies its values because the list outlives this loop step.
        credits.append({card.DB_Id, credit, [number, credit](int ANewSumma) {
                            return std::pair{CashbackLogText(number, credit, ANewSumma), ANewSumma};
                        }});
    }
    // The credits and the mark are stored together: a crash or a failure in
    // between can neither pay a card twice nor leave the period half paid.
    if (FDataBlock.PayCashbackPeriodDB(credits, kLastCashbackOption, markText,
                                       CashbackMarkText(nowTime)) < 0) {
        Logs().WriteDebugLog(QStringLiteral("Cashback: period not stored, left unpaid"));
        FLastCashbackFailure = now;
        return;
    }
    // Reached also with no card to credit, so an empty period starts the long pause too.
    FLastCashbackEvaluation = now;
}

void TServiceWork::CashbackBySumma() {
    const auto config = Config.Snapshot();
    TArrRFIDCard cards;
    if (FDataBlock.GetRFIDForCashbackSumma(config->CashbackParam, cards) < 0) {
        Logs().WriteDebugLog(QStringLiteral("Cashback: cards not read"));
        return;
    }
    for (const TRFIDCard& card : cards) {
        const int credit = CashbackCredit(card.ActionSumma, config->CashbackValue);
        // Spending too small for a whole unit stays counted until it is.
        if (credit <= 0) {
            continue;
        }
        int newSumma = 0;
        FDataBlock.CreditCashbackDB(
            card.DB_Id, credit, card.ActionSumma,
            [&](int ANewSumma) {
                return std::pair{CashbackLogText(card.Number, credit, ANewSumma), credit};
            },
            newSumma);
    }
}

void TServiceWork::CompanyCardsDaily() {
    const TDateTime now = CurrentClock().NowValue();
    if (FLastCompanyCheck != 0 &&
        WholeMinutesBetween(FLastCompanyCheck, now) <= kCompanyCheckMinutes) {
        return;
    }
    // Noted before the work, so a failed store also waits for the next check, six whole minutes
    // on.
    FLastCompanyCheck = now;
    const QDateTime nowTime = date_time::ToQDateTime(now);
    const std::optional<QDateTime> mark =
        ReadCashbackMark(FDataBlock.GetOption(kLastCompanyDailyOption));
    if (mark && mark->date() == nowTime.date()) {
        return;
    }
    // The balances and the mark are stored together; when that fails the
    // day is tried again at the next check.
    if (!FDataBlock.SetCompanyCardsDailyDB(Config->CompanyCardServiceDailyValue,
                                           kLastCompanyDailyOption, CashbackMarkText(nowTime))) {
        Logs().WriteDebugLog(QStringLiteral("Company cards: daily balance not stored"));
        return;
    }
    Logs().WriteDebugLog(QStringLiteral("COMPANY CARDS REFRESHED  [1090]"));
}

// The last purge time comes from the data block, not from a field here. A busy station, or a
// missing idle callback, only puts the purge off: the next pass asks again.
void TServiceWork::Purge() {
    const TDateTime now = CurrentClock().NowValue();
    const TDateTime last = FDataBlock.LastDeleteOldDataTime();
    if (WholeMinutesBetween(last, now) <= kPurgeHours * 60) {
        return;
    }
    if (FIsSystemIdle && FIsSystemIdle()) {
        FDataBlock.DeleteOldData();
    }
}

TServiceThread::TServiceThread(TDataBlock& ADataBlock, std::function<bool()> AIsSystemIdle,
                               TServiceTimings ATimings, QObject* AParent)
    : QThread(AParent), FWork(ADataBlock, std::move(AIsSystemIdle)), FTimings(ATimings) {}

TServiceThread::~TServiceThread() {
    Stop();
}

void TServiceThread::Stop() {
    {
        // The flag changes under the mutex, so a thread about to sleep in WaitStop cannot miss the
        // notification that follows.
        std::lock_guard lock(FStopMutex);
        FStopping = true;
    }
    FStopCondition.notify_all();
    wait();
}

bool TServiceThread::WaitStop(int AMs) {
    std::unique_lock lock(FStopMutex);
    FStopCondition.wait_for(lock, std::chrono::milliseconds(std::max(0, AMs)),
                            [this] { return FStopping; });
    return FStopping;
}

void TServiceThread::run() {
    if (WaitStop(FTimings.StartPauseMs)) {
        return;
    }
    // The pause starts when a pass ends, so a long pass delays the next one instead of overlapping
    // it.
    do {
        try {
            FWork.Pass();
        } catch (const std::exception& error) {
            Logs().WriteDebugLog(QStringLiteral("Service pass error: ") +
                                 QString::fromUtf8(error.what()));
        }
    } while (!WaitStop(FTimings.CyclePauseMs));
}
