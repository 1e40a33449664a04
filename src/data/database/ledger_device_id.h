#pragma once

#include "data/database/shift_device_id.h"

#include <optional>

// Device numbers of the money ledger (`PAYMENTS.DEVICE_ID`) and of the
// operation log (`LOGS.USER_ID`): a wash post is its zero-based index, an
// exchange terminal 100 + index, a vacuum post 200 + index; the station is
// -1 (and 0 in the log, where it shares the number with the first post).
// The counter resets of a cash collection use the shift numbering of
// shift_device_id.h instead; reports that show one device read both.
int LedgerDeviceId(TShiftDeviceKind AKind, int AIndex);

// The device a ledger number names; none for numbers that name no device.
std::optional<TShiftDevice> DecodeLedgerDeviceId(int ADevId);
