#pragma once

#include "data/date_time.h"

#include <QtGlobal>

// One queued bus command: a slot of a device frame's transmit ring. The
// packet in `Buf` is held without its CRC; the link thread appends it.
struct TBuf {
    static constexpr int kSize = 302;

    quint8 Len = 0;   // packet length without CRC; 0 marks the slot free
    quint8 State = 0; // 0 queued, 1 sent and awaiting its answer ("txSend")
    quint8 Cmd = 0;
    TDateTime SendTime = 0;
    qint32 CheckNumber = 0;
    bool NoRetry = false; // dropped instead of re-sent when not answered
    qint32 RetryTxCount = 0;
    qint32 WaitTimeout = 0;
    quint8 NoCRC = 0; // 1: raw command, sent even to an off-line device
    quint32 Info = 0;
    bool IsData = false;    // carries configuration data
    quint8 Priority = 0;    // non-zero: asks for priority service of its device
    quint8 Buf[kSize] = {}; // address, command code, data
};

using PBuf = TBuf*;
