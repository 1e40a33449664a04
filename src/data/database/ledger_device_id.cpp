/*
 * Adds a base for the device kind to its index and decodes by finding the range that holds the
 * number, so both directions must share the same bases.
 */
#include "data/database/ledger_device_id.h"

#include "data/config.h"

namespace {

constexpr int kExchangeBase = 100;
constexpr int kDustBase = 200;

} // namespace

int LedgerDeviceId(TShiftDeviceKind AKind, int AIndex) {
    switch (AKind) {
    case TShiftDeviceKind::Post:
        return AIndex;
    case TShiftDeviceKind::Exchange:
        return kExchangeBase + AIndex;
    case TShiftDeviceKind::Dust:
        return kDustBase + AIndex;
    }
    // Reached only by a kind value outside the enumerators.
    return AIndex;
}

std::optional<TShiftDevice> DecodeLedgerDeviceId(int ADevId) {
    if (ADevId >= 0 && ADevId < kMaxDevicesCount) {
        return TShiftDevice{TShiftDeviceKind::Post, ADevId};
    }
    // The upper bound is exclusive: 103 decodes to exchange index 3 if that is below
    // kMaxExchangeCount.
    if (ADevId >= kExchangeBase && ADevId < kExchangeBase + kMaxExchangeCount) {
        return TShiftDevice{TShiftDeviceKind::Exchange, ADevId - kExchangeBase};
    }
    if (ADevId >= kDustBase && ADevId < kDustBase + kMaxDustCount) {
        return TShiftDevice{TShiftDeviceKind::Dust, ADevId - kDustBase};
    }
    return std::nullopt;
}
