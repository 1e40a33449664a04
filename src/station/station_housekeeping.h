#pragma once

#include "services/email_thread.h"

#include <QList>
#include <functional>
#include <memory>

class TDataBlock;
class TFrameTemplate;
class TServiceThread;
class TToolThread;

// The bus devices of the station as the e-mail report reads them: each
// frame is read and asked under its own lock, from the e-mail thread.
class TStationEmailDevices : public TEmailDevices {
public:
    TStationEmailDevices(const QList<TFrameTemplate*>& ADevFrames,
                         const QList<TFrameTemplate*>& AExtDevFrames,
                         const QList<TFrameTemplate*>& ADustDevFrames);

    void RequestCounters() override;
    TReportReadings Readings() override;

private:
    const QList<TFrameTemplate*>& FDevFrames;
    const QList<TFrameTemplate*>& FExtDevFrames;
    const QList<TFrameTemplate*>& FDustDevFrames;
};

// The station's unattended workers around the data module: the e-mail
// reports (running from their creation when "send_report_email" is on), the
// service thread (from the start work on) and the log cleaner (from its
// creation). Stopped in that order at shutdown, before the data module
// closes.
class TStationHousekeeping {
public:
    TStationHousekeeping(const QList<TFrameTemplate*>& ADevFrames,
                         const QList<TFrameTemplate*>& AExtDevFrames,
                         const QList<TFrameTemplate*>& ADustDevFrames,
                         std::function<bool()> AIsSystemIdle);
    ~TStationHousekeeping();

    void Create(TDataBlock& ADataBlock);
    void StartService();
    void Stop();

    // None while reports are off.
    const TEmailThread* EmailThread() const { return FEmail.get(); }
    TEmailThread* EmailThread() { return FEmail.get(); }
    bool IsServiceRunning() const;
    bool IsToolRunning() const;

    // After a cash collection: the report that follows it (when reports go
    // out after each collection). Safe from any thread.
    void ReportAfterIncassa();

private:
    TStationEmailDevices FDevices;
    std::function<bool()> FIsSystemIdle;
    std::unique_ptr<TEmailThread> FEmail;
    std::unique_ptr<TServiceThread> FService;
    std::unique_ptr<TToolThread> FTool;
};
