#pragma once

#include "data/date_time.h"
#include "services/email_report.h"
#include "services/smtp_client.h"

#include <QThread>
#include <atomic>
#include <condition_variable>
#include <mutex>

class TDataBlock;

// The bus devices as the report sees them. Both calls come from the e-mail
// thread; an implementation guards the devices itself.
class TEmailDevices {
public:
    virtual ~TEmailDevices() = default;
    // Asks every device for its money counters.
    virtual void RequestCounters() = 0;
    virtual TReportReadings Readings() = 0;
};

// What the main window's status line shows of the reports.
struct TEmailCounters {
    int CountAll = 0;
    int CountSuccess = 0;
    TDateTime TimeLastSuccess = 0;
    QString LastError;
};

// Pauses of the e-mail thread (tests shorten them).
struct TEmailTimings {
    int StartPauseMs = 1000;
    int PassMs = 1000;
    // The schedule is looked at every this many passes.
    int SchedulePasses = 60;
    // The devices' answers to the counter requests are awaited this long.
    int CounterWaitMs = 30000;
};

// The e-mail thread: mails the owner a report of the money every bus
// device took since the previous report, on the configured schedule or
// after each cash collection. The raw counters of a report are stored once
// the mail server accepted it, as the base of the next report; a report that
// did not go out leaves the base alone, so the next one covers its period
// too.
class TEmailThread : public QThread {
    Q_OBJECT

public:
    static constexpr int kCmdSummaNoneCleared = 130;
    static constexpr int kCmdSummaCleared = 131;
    static constexpr int kCmdCounters = 138;
    static constexpr int kCmdHoper1 = 134;
    static constexpr int kCmdHoper2 = 135;

    TEmailThread(TDataBlock& ADataBlock, TEmailDevices& ADevices, TEmailTimings ATimings = {},
                 QObject* AParent = nullptr);
    ~TEmailThread() override;

    // After a cash collection: when reports go out after each collection,
    // the next pass mails one from the counters the collection has read.
    // Safe from any thread.
    void ReportAfterIncassa();

    TEmailCounters Counters() const;

    // Ends the thread promptly (a running sending is cut) and waits for it.
    void Stop();

    // The settings of the next sending, from the configuration; false with
    // the reason when the port is not a number.
    static bool ReadSmtpSettings(TSmtpSettings& ASettings, QString& AError);

protected:
    void run() override;

private:
    bool WaitStop(int AMs);
    void Pass(int APassNumber);
    void SendReport(bool AScheduled);

    TDataBlock& FDataBlock;
    TEmailDevices& FDevices;
    const TEmailTimings FTimings;
    TSmtpClient FSmtp;

    std::atomic<bool> isSendReportIncassa{false};
    // 0 idle, 1 counters requested, 2 report due (the thread's own).
    int State = 0;
    qint64 FCountersAskedMs = 0;

    std::mutex FStopMutex;
    std::condition_variable FStopCondition;
    bool FStopping = false;

    mutable std::mutex FCountersMutex;
    TEmailCounters FCounters;
};
