// Memory figures from the Linux kernel.
#include "terminal/core/system_memory.h"

#include <sys/resource.h>
#include <sys/sysinfo.h>

TMemoryStatus QueryMemoryStatus() {
    TMemoryStatus status;
    struct sysinfo info {};
    if (::sysinfo(&info) == 0) {
        // The kernel counts in blocks of mem_unit bytes: 1000 blocks of 4096 are 4096000 bytes.
        const quint64 unit = info.mem_unit;
        status.TotalPhys = info.totalram * unit;
        status.AvailPhys = info.freeram * unit;
        // The page file figures are memory and swap together.
        status.TotalPageFile = (info.totalram + info.totalswap) * unit;
        status.AvailPageFile = (info.freeram + info.freeswap) * unit;
    }
    struct rlimit limit {};
    if (::getrlimit(RLIMIT_AS, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY) {
        status.TotalVirtual = limit.rlim_cur;
    } else {
        // Without a limit on address space, the figure is 2^47 bytes for 64-bit pointers and 2^32
        // otherwise.
        status.TotalVirtual = quint64(1) << (sizeof(void*) == 8 ? 47 : 32);
    }
    status.AvailVirtual = status.TotalVirtual;
    return status;
}
