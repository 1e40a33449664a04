#pragma once

#include "data/date_time.h"

#include <QThread>
#include <condition_variable>
#include <functional>
#include <mutex>

class TDataBlock;

// The station's unattended card and database work, one pass at a time:
// cashback (by period or by accumulated spending), the daily balance of the
// company cards, and the retention purge while the station is idle.
class TServiceWork {
public:
    // Persistent marks in the options table.
    static inline const QString kLastCashbackOption = QStringLiteral("LAST_CASHBACK");
    static inline const QString kLastCompanyDailyOption = QStringLiteral("LAST_COMPANY_DAILY");
    // The cashback by period is looked at once a day after a payment, the
    // company cards every 5 minutes, the purge after 24 hours.
    static constexpr double kCashbackEvaluationMinutes = 1440;
    static constexpr double kCompanyCheckMinutes = 5;
    static constexpr double kPurgeHours = 24;
    // A period that could not be paid (database error) is tried again after
    // this pause.
    static constexpr double kCashbackRetryMinutes = 1;

    TServiceWork(TDataBlock& ADataBlock, std::function<bool()> AIsSystemIdle);

    void Pass();

private:
    void CashbackByPeriod();
    void CashbackBySumma();
    void CompanyCardsDaily();
    void Purge();

    TDataBlock& FDataBlock;
    std::function<bool()> FIsSystemIdle;
    TDateTime FLastCashbackEvaluation = 0;
    TDateTime FLastCashbackFailure = 0;
    TDateTime FLastCompanyCheck = 0;
};

// Pauses of the service thread (tests shorten them).
struct TServiceTimings {
    int StartPauseMs = 1000;
    int CyclePauseMs = 2000;
};

// The thread of the service work: a pass every 2 seconds from `start` until
// `Stop`, which lets the running pass finish.
class TServiceThread : public QThread {
    Q_OBJECT

public:
    TServiceThread(TDataBlock& ADataBlock, std::function<bool()> AIsSystemIdle,
                   TServiceTimings ATimings = {}, QObject* AParent = nullptr);
    ~TServiceThread() override;

    void Stop();

protected:
    void run() override;

private:
    bool WaitStop(int AMs);

    TServiceWork FWork;
    const TServiceTimings FTimings;
    std::mutex FStopMutex;
    std::condition_variable FStopCondition;
    bool FStopping = false;
};
