#pragma once

#include <QtGlobal>

// The settings a link thread works with. The owner fills them from the
// station's configuration; the defaults are the configuration's defaults.
struct TLinkSettings {
    int ComPortSpeed = 0;           // "com_port_speed": 1, 2, 3 or anything else
    int DevVersion = 0;             // "dev_version": picks the 0x50 reply length
    int DeviceLinkTimeout = 20;     // "device_link_timeout": pause per cycle, ms
    int TimeWaitLinkRx = 150;       // "time_wait_link_rx": wait for a reply, ms
    int TimeBroadcastTx = 100;      // "time_broadcast_tx": least ms between calls
    int TimeWaitBroadcastRx = 30;   // "time_wait_broadcast_rx": wait for an answer, ms
    quint8 BroadcastCode = 174;     // "broadcast_code"
    bool UseBroadcastCode0 = false; // "use_broadcast_code_0"
    bool UseRFID = false;           // "use_rfid": broadcast answers are recognised
    // "dont_use_broadcast_priority": no broadcast calls, hence no priority turns
    bool DontUseBroadcastPriority = false;
    int StartDelayMs = 1000; // pause before the first cycle
};

// Baud rate of the "com_port_speed" selector.
qint32 PortBaudRate(int AComPortSpeed);
