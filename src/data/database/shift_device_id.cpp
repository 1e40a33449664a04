/*
 * Converts between a device and its shift number, with bases that depend on the number of wash
 * posts. Encoding and decoding therefore need the same post count: exchange index 2 is 12 at a
 * station with 10 posts but 102 with 11.
 */
#include "data/database/shift_device_id.h"

#include "data/config.h"

namespace {

int ExchangeBase(int postCount) {
    return postCount > 10 ? 100 : 10;
}

int DustBase(int postCount) {
    return postCount > 20 ? 200 : 20;
}

} // namespace

int ShiftDeviceId(TShiftDeviceKind AKind, int AIndex, int APostCount) {
    switch (AKind) {
    case TShiftDeviceKind::Post:
        return AIndex;
    case TShiftDeviceKind::Exchange:
        return ExchangeBase(APostCount) + AIndex;
    case TShiftDeviceKind::Dust:
        return DustBase(APostCount) + AIndex;
    }
    return AIndex;
}

std::optional<TShiftDevice> DecodeShiftDeviceId(int ADevId, int APostCount) {
    if (ADevId >= 0 && ADevId < APostCount) {
        return TShiftDevice{TShiftDeviceKind::Post, ADevId};
    }
    // A number below the base gives a negative index and fails the range test, which is how -1
    // falls through to none.
    const int exchange = ADevId - ExchangeBase(APostCount);
    if (exchange >= 0 && exchange < kMaxExchangeCount) {
        return TShiftDevice{TShiftDeviceKind::Exchange, exchange};
    }
    const int dust = ADevId - DustBase(APostCount);
    if (dust >= 0 && dust < kMaxDustCount) {
        return TShiftDevice{TShiftDeviceKind::Dust, dust};
    }
    return std::nullopt;
}
