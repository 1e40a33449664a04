#pragma once

#include "bus/packet.h"

#include <QString>
#include <QtGlobal>

class TFrameDirectory;
class TFrameTemplate;

// Where the receive handler delivers what it recognised.
class TReceiveSink {
public:
    virtual ~TReceiveSink() = default;

    // A packet with a valid CRC came in (the port is alive).
    virtual void ValidRx() = 0;
    // A device answered the broadcast call.
    virtual void BroadcastAnswer(quint8 AAddr, quint8 ACode) = 0;
    // A complete reply with a valid CRC from the device of `AFrame`.
    virtual void FrameReply(TFrameTemplate& AFrame, const quint8* AData, int ACount) = 0;
};

// Collects the bytes of one link's port into packets: decides when a reply is
// complete (by its code and the kind of device polled), checks the CRC, and
// recognises broadcast answers. The buffer never grows past its capacity:
// bytes that would overrun it discard what was collected first.
class TReceiveHandler {
public:
    static constexpr int kBufferSize = 1001;

    TReceiveHandler(const TFrameDirectory& ADirectory, TReceiveSink& ASink);

    // Name of the link in log lines.
    void SetLinkId(const QString& AId) { FId = AId; }

    // Settings that decide how the bytes are read.
    void SetDevVersion(int ADevVersion) { FDevVersion = ADevVersion; }
    void SetUseRFID(bool AUseRFID) { FUseRFID = AUseRFID; }
    void SetUseBroadcastCode0(bool AUse) { FUseBroadcastCode0 = AUse; }
    void SetBroadcastCode(quint8 ACode) { FBroadcastCode = ACode; }
    // Kind of the device being polled: selects the reply-length table.
    void SetLinkMode(bus::TDeviceKind AKind) { FLinkMode = AKind; }

    // Handles `ACount` bytes that have just arrived.
    void HandleBytes(const quint8* AData, int ACount);

    // Forgets the collected bytes (count only), before a new transmission.
    void ResetCount() { FCountRx = 0; }
    int Count() const { return FCountRx; }

private:
    void Clear();
    void Log(const QString& AText) const;
    void HandleBroadcastAnswer();
    void HandleReply();

    QString FId;
    const TFrameDirectory& FDirectory;
    TReceiveSink& FSink;
    int FDevVersion = 0;
    bool FUseRFID = false;
    bool FUseBroadcastCode0 = false;
    quint8 FBroadcastCode = 0;
    bus::TDeviceKind FLinkMode = bus::TDeviceKind::Post;
    quint8 FBufferRx[kBufferSize] = {};
    int FCountRx = 0;
};
