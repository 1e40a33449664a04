/*
 * Runs a once-per-pass state machine that prepares and mails reports. A scheduled report goes from
 * idle through a counter request and a waiting period to sending, while a collection request skips
 * straight to sending. Failures end in the debug log and bring the machine back to idle. State
 * belongs to the thread alone; the counters, the stop flag and the collection flag are shared with
 * other threads, the first two under mutexes and the last as an atomic.
 */
#include "services/email_thread.h"

#include "data/clock.h"
#include "data/config.h"
#include "data/database/data_block.h"
#include "data/database/log_event_types.h"
#include "data/text_logs.h"
#include "services/email_schedule.h"
#include "services/mail_message.h"

#include <chrono>
#include <exception>

namespace {

void DebugLog(const QString& AText) {
    Logs().WriteDebugLog(AText);
}

// Milliseconds for measuring a wait; a steady clock does not jump when the system time is changed.
qint64 SteadyMs() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

} // namespace

TEmailThread::TEmailThread(TDataBlock& ADataBlock, TEmailDevices& ADevices, TEmailTimings ATimings,
                           QObject* AParent)
    : QThread(AParent), FDataBlock(ADataBlock), FDevices(ADevices), FTimings(ATimings) {}

TEmailThread::~TEmailThread() {
    // run() uses this class's members, so the thread has to end before they are destroyed.
    Stop();
}

// Only raises a flag; the sending itself happens in Pass on the e-mail thread. In the other modes
// a collection leaves no request behind.
void TEmailThread::ReportAfterIncassa() {
    if (Config->ReportSendMode == rsmAfterIncassa) {
        isSendReportIncassa = true;
    }
}

TEmailCounters TEmailThread::Counters() const {
    std::lock_guard lock(FCountersMutex);
    return FCounters;
}

void TEmailThread::Stop() {
    {
        // The block releases the mutex before wait(), because WaitStop needs it to see the flag
        // and let run() return. The flag is set before the sending is aborted, so the loop ends as
        // soon as that sending returns. Nothing resets it: a thread started again would leave at
        // its first pause.
        std::lock_guard lock(FStopMutex);
        FStopping = true;
    }
    FStopCondition.notify_all();
    FSmtp.Abort();
    wait();
}

bool TEmailThread::WaitStop(int AMs) {
    std::unique_lock lock(FStopMutex);
    // The predicate is tested before sleeping, so a stop announced earlier is not missed, and a
    // spurious wakeup does not shorten the pause. A negative time counts as zero.
    FStopCondition.wait_for(lock, std::chrono::milliseconds(std::max(0, AMs)),
                            [this] { return FStopping; });
    return FStopping;
}

bool TEmailThread::ReadSmtpSettings(TSmtpSettings& ASettings, QString& AError) {
    const auto config = Config.Snapshot();
    bool ok = false;
    const int port = config->ReportEmailPort.trimmed().toInt(&ok);
    // Ports 1 to 65535 pass. On failure only AError is written and ASettings stays as it was.
    if (!ok || port <= 0 || port > 65535) {
        AError = QStringLiteral("Invalid port: \"") + config->ReportEmailPort.trimmed() +
                 QLatin1Char('"');
        return false;
    }
    ASettings.Host = config->ReportEmailServer.trimmed();
    ASettings.Port = port;
    // Port 465 means TLS from the first byte; with 587, for example, the flag is false.
    ASettings.ImplicitTls = port == 465;
    ASettings.User = config->ReportEmail.trimmed();
    // Not trimmed, unlike the server and the user: blanks in a password count.
    ASettings.Password = config->ReportEmailPassword;
    ASettings.CaFile = config->EmailCaFile;
    return true;
}

void TEmailThread::run() {
    {
        std::lock_guard lock(FCountersMutex);
        FCounters = {};
    }
    State = 0;
    if (WaitStop(FTimings.StartPauseMs)) {
        return;
    }
    int pass = 0;
    do {
        ++pass;
        try {
            Pass(pass);
        } catch (const std::exception& error) {
            DebugLog(QStringLiteral("Email pass error: ") + QString::fromUtf8(error.what()));
            State = 0;
        }
    } while (!WaitStop(FTimings.PassMs));
}

void TEmailThread::Pass(int APassNumber) {
    // Read once, so that all branches of this pass act on the same value.
    const bool incassa = isSendReportIncassa.load();
    bool due = false;
    // With the default timings the schedule is looked at about once a minute, first on pass 60,
    // and only when no report is under way. The lower bound of 1 prevents a modulo by zero.
    if (State == 0 && APassNumber % std::max(1, FTimings.SchedulePasses) == 0) {
        const auto config = Config.Snapshot();
        const TReportDue schedule =
            IsReportDue(config->ReportSendMode, config->ReportSendTime, CurrentClock().NowValue(),
                        FDataBlock.GetTimeLastReportEmailSend(), incassa);
        due = schedule.Due;
        std::lock_guard lock(FCountersMutex);
        // Each look at the schedule replaces the error, so a corrected time clears the old text.
        FCounters.LastError = schedule.Error;
    }
    if (due && State == 0 && !incassa) {
        DebugLog(QStringLiteral("Start making report "));
        {
            std::lock_guard lock(FCountersMutex);
            ++FCounters.CountAll;
        }
        FDevices.RequestCounters();
        FCountersAskedMs = SteadyMs();
        State = 1;
    } else if (State == 1 && !incassa) {
        // Answers are not checked here; the report simply waits until the time is over and then
        // takes whatever Readings returns.
        if (SteadyMs() - FCountersAskedMs > FTimings.CounterWaitMs) {
            State = 2;
        }
    } else if (State == 2 || incassa) {
        // A collection request gets here from any state and without asking for counters. The
        // argument tells SendReport whether this attempt was already counted when it started.
        SendReport(State == 2);
    }
}

void TEmailThread::SendReport(bool AScheduled) {
    DebugLog(QStringLiteral("Sending report "));
    // A collection during this attempt asks for a report of its own.
    isSendReportIncassa = false;
    if (!AScheduled) {
        // A report after a collection was not counted when it started.
        std::lock_guard lock(FCountersMutex);
        ++FCounters.CountAll;
    }
    const auto config = Config.Snapshot();
    TSmtpSettings settings;
    QString settingsError;
    if (!ReadSmtpSettings(settings, settingsError)) {
        DebugLog(QStringLiteral("SMTP error 3 ") + settingsError);
    } else {
        const TReportReadings readings = FDevices.Readings();
        const TReportSnapshot previous =
            ParseReportSnapshot(FDataBlock.GetLastRegisterReport(), readings.Dev.size(),
                                readings.Exch.size(), readings.Dust.size());
        const TArrSmen lastIncassa = FDataBlock.GetLastIncassa();
        // True only when an earlier report exists and a collection ended after it. The emptiness
        // test has to precede first(), which needs an element.
        const bool collectionSince = previous.Time != 0 && !lastIncassa.isEmpty() &&
                                     lastIncassa.first().TimeEnd > previous.Time;
        // One reading of the clock serves both the report and the Date header of the mail.
        const TDateTime now = CurrentClock().NowValue();
        const TEmailReport report = MakeReport(readings, previous, collectionSince, now);
        QStringList body{QStringLiteral("<html>"), QStringLiteral("<body>"),
                         QStringLiteral("<h1>Отчет о работе мойки</h1>")};
        body << report.Lines << QStringLiteral("</body>") << QStringLiteral("</html>");
        const QStringList recipients = SplitRecipients(config->ReportEmailRx);
        const QByteArray message =
            BuildHtmlMail(config->ReportEmail, recipients, config->ReportEmailSubj,
                          body.join(QStringLiteral("\r\n")), date_time::ToQDateTime(now));

        DebugLog(QStringLiteral("Sending report 1"));
        const TSmtpResult result = FSmtp.Send(settings, config->ReportEmail, recipients, message);
        switch (result.Outcome) {
        case TSmtpOutcome::Accepted:
            DebugLog(QStringLiteral("SMTP connected "));
            // The base of the next report moves only now that this one went out.
            if (!FDataBlock.RegisterReportValues(report.SnapshotText)) {
                DebugLog(QStringLiteral("Report values not stored"));
            }
            FDataBlock.AddLogDB(letReportMailed, QStringLiteral("Отправка отчета по email"));
            {
                std::lock_guard lock(FCountersMutex);
                ++FCounters.CountSuccess;
                // Read afresh, since the sending may have taken a while after `now`.
                FCounters.TimeLastSuccess = CurrentClock().NowValue();
            }
            DebugLog(QStringLiteral("Report sent "));
            break;
        case TSmtpOutcome::NotConnected:
            DebugLog(QStringLiteral("SMTP NOT connected "));
            break;
        case TSmtpOutcome::Closed:
            DebugLog(QStringLiteral("SMTP error 1"));
            break;
        case TSmtpOutcome::Refused:
            DebugLog(QStringLiteral("SMTP error 2 ") + result.ReplyText +
                     QStringLiteral(" Error code:") + QString::number(result.ReplyCode) +
                     QStringLiteral(" Enhanced code: ") + result.EnhancedCode);
            break;
        case TSmtpOutcome::Failed:
            DebugLog(QStringLiteral("SMTP error 3 ") + result.Error);
            break;
        }
    }
    // Every outcome leads back to idle. A scheduled report that failed is tried again only when a
    // later look at the schedule finds it due.
    State = 0;
    DebugLog(QStringLiteral("SMTP finally "));
    DebugLog(QStringLiteral("SMTP end "));
}
