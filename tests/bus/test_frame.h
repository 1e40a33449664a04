#pragma once

#include "bus/frame_directory.h"
#include "bus/frame_template.h"

#include <QByteArray>
#include <QList>
#include <atomic>

// A device frame for the bus tests: asks one request code, takes any reply
// with "Ok" at data position 0 as the acknowledgement, goes on line with
// every reply, and records what the link thread did to it.
class TTestFrame : public TFrameTemplate {
public:
    TTestFrame(bus::TDeviceKind AKind, qint32 AId, quint8 ANetAddr, quint8 ARequestCode = 0x10);

    int GetNextRequest(quint8* ABuffer, int ACapacity) override;
    void RxData() override;
    void ShowState() override;
    void SetState(qint32 ANewState) override;
    void NewCheckProduce() override { ++ChecksProduced; }

    // Queues a two-byte command `ACode` (plus `AData`).
    void Queue(quint8 ACode, const QByteArray& AData = {}, quint8 APriority = 0,
               bool ANoRetry = false, quint8 ANoCRC = 0);
    // Puts the frame on line as if it had just answered.
    void GoOnline();

    quint8 RequestCode;
    QList<QByteArray> Replies;
    int ShowStateCalls = 0;
    int SetStateCalls = 0;
    int ChecksProduced = 0;
    // Every override above ran on the main thread.
    bool OnlyMainThread = true;

private:
    void CheckThread();
};

// The owner of the frames, as the main window will be.
class TTestDirectory : public TFrameDirectory {
public:
    TFrameTemplate* GetDevByNetAddr(quint8 ANetAddr) const override;
    TFrameTemplate* GetExtDevByNetAddr(quint8 ANetAddr) const override;
    TFrameTemplate* GetDustDevByNetAddr(quint8 ANetAddr) const override;
    quint8 GetBroadcastCode() override;
    void FrameReplied(TFrameTemplate& AFrame) override;

    QList<TFrameTemplate*> Posts;
    QList<TFrameTemplate*> Exchanges;
    QList<TFrameTemplate*> Dusts;
    quint8 ConfiguredCode = 174;
    int BroadcastCodeCalls = 0;
    int RepliedCalls = 0;
    bool OnlyMainThread = true;
};
