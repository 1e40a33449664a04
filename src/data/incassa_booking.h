#pragma once

#include <QList>
#include <QString>

// What a cash collection books, prepared from one refresh of the counters.

// One device of the collection.
struct TIncassaDeviceEntry {
    // Number in the shift rows and counter resets (ShiftDeviceId).
    int DevId = 0;
    // Operation log text: "Инкассация Пост: 0: -1-500-2-9000".
    QString LogText;
    // The non-cleared sum when its reply was fresh: the device's closing
    // value of the old shift and opening value of the new one.
    bool NoneClearedFresh = false;
    int SummaNoneCleared = 0;
};

struct TIncassaBooking {
    // The shift to close; <= 0 when none is open.
    int SmenaId = 0;
    // Collected (cleared) total and the number of fresh readings in it.
    int SummaCleared = 0;
    int FreshCount = 0;
    QList<TIncassaDeviceEntry> Devices;
    // The shift record (JSON text).
    QString DataJson;
    // Card top-ups since the earliest counter reset.
    int CardTopUps = 0;
};

// What the booking did.
struct TIncassaBookingResult {
    bool Ok = false;
    // The shift closed by it; 0 when none was closed.
    int ClosedSmenaId = 0;
    // The new shift.
    int NewSmenaId = 0;
    // Closing non-cleared total and count.
    int SummaEnd = 0;
    int CountEnd = 0;
};
