// The periodic requests a wash post is polled with.
#include "data/config.h"
#include "devices/post/frame_device.h"

#include <cstring>

namespace {

constexpr qint64 kHourMs = 3600000;
constexpr qint64 kHalfHourMs = 1800000;
constexpr qint64 kMinuteMs = 60000;
constexpr quint8 kStatus = 0x50;

// TDateTime counts in days, so the difference is scaled to milliseconds. Rounding matters: an hour
// is 1/24 of a day, and cutting the fraction off could give 3599999 and miss a limit of 3600000.
qint64 MsBetween(TDateTime AFrom, TDateTime ATo) {
    return qRound64((ATo - AFrom) * date_time::kMsPerDay);
}

} // namespace

// Picks one request per call, writes address, code and data to ABuffer and returns the length, or
// 0 when the buffer is too short. ReqStep goes round from 0 to 11 and each step has its own
// question, which spreads the rare requests among plain status polls. Off line only the status is
// asked, but the step still moves on.
int TFrameDevice::GetNextRequest(quint8* ABuffer, int ACapacity) {
    std::lock_guard lock(Mutex());
    // The longest request is the clock setting: address, code and seven bytes of time. Testing for
    // nine bytes here lets the branches below write unchecked.
    if (ACapacity < 9) {
        return 0;
    }
    const TDateTime now = Now();
    const auto config = Config.Snapshot();
    const bool online = (State & kStateOnline) != 0;
    const auto since = [&](TDateTime AWhen) { return MsBetween(AWhen, now); };

    // Stays the status unless a step has something due; steps 0, 4, 6 and 10 have no case and
    // always poll it.
    quint8 code = kStatus;
    int len = 2;
    if (online) {
        switch (ReqStep) {
        case 1:
            if (!IsRxVersion) {
                // The identification asked for on coming on line was lost:
                // without the version the amounts are not read right.
                code = 0x21;
            } else if (since(LastTimeReqStatistic) >= kHourMs) {
                code = 0x2C;
                // Stamped when the request is chosen, not when it is answered, so a lost answer is
                // not asked for again until the next hour.
                LastTimeReqStatistic = now;
            } else if (config->DebugInfo == 1) {
                code = 0x21;
            }
            break;
        case 2:
            if (config->DebugInfo == 1) {
                code = 0x22;
            }
            break;
        case 3:
            if (since(TimePriceChecking) >= kHourMs) {
                static const quint8 kBlocks[] = {0x62, 0x63, 0x64, 0x8C, 0x65};
                // Without climate control the last block has nothing to ask:
                // the status goes out instead.
                const bool climate = DeviceConfig.ConfigUseClimat > 0;
                // One block goes out per hourly turn, and FReqDataStep wraps after 4, so it always
                // stays inside kBlocks.
                code = (FReqDataStep < 4 || climate) ? kBlocks[FReqDataStep] : kStatus;
                FReqDataStep = FReqDataStep >= 4 ? 0 : quint8(FReqDataStep + 1);
                TimePriceChecking = now;
            } else if (IsService) {
                code = 0x63;
            }
            break;
        case 5:
            if (since(TimeSynhronTime) >= kMinuteMs) {
                const QDateTime time = date_time::ToQDateTime(now);
                const quint8 clock[] = {
                    quint8(time.time().hour()),       quint8(time.time().minute()),
                    quint8(time.time().second()),     1,
                    quint8(time.date().day()),        quint8(time.date().month()),
                    quint8(time.date().year() - 2000)};
                code = 0x51;
                std::memcpy(ABuffer + 2, clock, sizeof(clock));
                len = 9;
                TimeSynhronTime = now;
            } else if (!IsMotoRequested) {
                code = 0x86;
            } else if (IsOptions) {
                code = 0x64;
            }
            break;
        case 7:
            // Neither the flag nor the time is changed here: the request comes back every round
            // until other code sets one of them.
            if (!IsBroadcastRequested && since(TimeBroadcastTime) >= kHourMs) {
                code = 0x4A;
            }
            break;
        case 8:
            if (!IsRxSerialNumber) {
                code = 0x29;
            }
            break;
        case 9:
            if (IsService) {
                code = DevVersion.load() >= 100 ? 0x4C : 0x61;
            }
            break;
        case 11:
            if (IsService) {
                code = 0x87;
            } else if (since(TimeTemperReq) >= kHalfHourMs) {
                code = 0x87;
                TimeTemperReq = now;
            } else if (since(TimeSummaClearReq) >= kHalfHourMs) {
                code = 0x82;
                TimeSummaClearReq = now;
            }
            break;
        default:
            break;
        }
    }
    ++ReqStep;
    // Step 9 has a question in service mode only. Otherwise it is jumped over, going from 8
    // straight to 10, and the round is one poll shorter.
    if (!IsService && ReqStep == 9) {
        ++ReqStep;
    }
    if (ReqStep >= 12) {
        ReqStep = 0;
    }
    ABuffer[0] = NetAddr;
    ABuffer[1] = code;
    return len;
}
