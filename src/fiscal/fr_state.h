#pragma once

#include <QtGlobal>
#include <functional>
#include <mutex>

// What the station knows of the register and its fiscal shift, the same for
// every register kind: the serial link fills it from the register's replies,
// the driver kinds from their state queries, and the main window's register
// indicator, the renewal of an expired shift and the service window read it.
struct TFRSmenaState {
    // Bit 7 set: the register answers; 0: no connection.
    quint32 StateFR = 0;
    bool IsSmenaOpen = false;
    // An open shift older than 24 hours.
    bool IsSmenaExpired = false;
    qint32 SmenaNumber = 0;
    qint32 LastSmenaNumber = 0;
    qint32 LastCheckNumber = 0;
    qint32 LastSmenaCheckCount = 0;
    bool IsStartSessionOpening = false;
    bool IsStartSessionClosing = false;
    // Error code of the last refused request; 0 when there is none.
    quint8 LastErrorCode = 0;
    // The register's cash and non-cash totals, in hundredths.
    qint64 MoneySumma = 0;
    qint64 BeznalSumma = 0;
};

// The shift state shared between the link thread and the main thread.
class TFRState {
public:
    static constexpr quint32 kOnline = 0x80;

    TFRSmenaState Snapshot() const {
        std::lock_guard lock(FMutex);
        return FState;
    }
    void Update(const std::function<void(TFRSmenaState&)>& AChange) {
        std::lock_guard lock(FMutex);
        AChange(FState);
    }

private:
    mutable std::mutex FMutex;
    TFRSmenaState FState;
};
