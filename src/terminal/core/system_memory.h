#pragma once

#include <QtGlobal>

// Memory figures of the computer, in bytes; 0 where the system gives none.
struct TMemoryStatus {
    quint64 TotalPhys = 0;
    quint64 AvailPhys = 0;
    quint64 TotalPageFile = 0;
    quint64 AvailPageFile = 0;
    quint64 TotalVirtual = 0;
    quint64 AvailVirtual = 0;
};

TMemoryStatus QueryMemoryStatus();
