#pragma once

#include <optional>

// Device numbers of the per-device shift rows (`SMENA_DEVICE.DEV_ID`) and of
// the counter-reset rows of a cash collection (ledger operation 5).
//
// A wash post is its zero-based index. Exchange terminals and vacuum posts
// are 10 + index and 20 + index, the numbering existing databases hold, as
// long as no wash post index can reach those numbers: a station with more
// than 10 wash posts numbers its exchange terminals 100 + index, and one with
// more than 20 wash posts its vacuum posts 200 + index, as the ledger does.
// So every number names one device, and stations of up to 10 posts keep
// their stored rows meaning what they meant.
enum class TShiftDeviceKind { Post, Exchange, Dust };

struct TShiftDevice {
    TShiftDeviceKind Kind = TShiftDeviceKind::Post;
    int Index = 0;
    bool operator==(const TShiftDevice&) const = default;
};

// The number of device `AIndex` of kind `AKind` at a station with
// `APostCount` wash posts.
int ShiftDeviceId(TShiftDeviceKind AKind, int AIndex, int APostCount);

// The device a stored number names at a station with `APostCount` wash
// posts; none for the station (-1) and for numbers that name no device.
std::optional<TShiftDevice> DecodeShiftDeviceId(int ADevId, int APostCount);
