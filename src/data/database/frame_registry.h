#pragma once

#include <QtGlobal>

class TFrameTemplate;

// The device frames by bus address, as the main window holds them. The
// lookups are called from link threads: they must only read lists that do
// not change while the threads run.
class TFrameRegistry {
public:
    virtual ~TFrameRegistry() = default;

    // The wash post, exchange terminal or vacuum post with that address;
    // none when no frame of that kind has it.
    virtual TFrameTemplate* GetDevByNetAddr(quint8 ANetAddr) const = 0;
    virtual TFrameTemplate* GetExtDevByNetAddr(quint8 ANetAddr) const = 0;
    virtual TFrameTemplate* GetDustDevByNetAddr(quint8 ANetAddr) const = 0;
};
