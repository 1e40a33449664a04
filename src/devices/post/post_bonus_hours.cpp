// The bonus percentages in force by the hour of day, and the car plate.
#include "data/clock.h"
#include "devices/post/frame_device.h"

namespace {

// Hour value h of a band: from (h - 1):00:00 to (h - 1):59:59 today; 0 is
// the current hour. Compared in seconds of the day.
int BandStart(int AHour, int ANowSeconds) {
    return AHour == 0 ? ANowSeconds / 3600 * 3600 : (AHour - 1) * 3600;
}

int BandStop(int AHour, int ANowSeconds) {
    return BandStart(AHour, ANowSeconds) + 3599;
}

bool InBand(int AStart, int AStop, int ANowSeconds) {
    return BandStart(AStart, ANowSeconds) <= ANowSeconds &&
           ANowSeconds <= BandStop(AStop, ANowSeconds);
}

} // namespace

void TFrameDevice::UpdateBonusTime() {
    const TDeviceData& c = DeviceConfig;
    const int now = CurrentClock().Now().time().msecsSinceStartOfDay() / 1000;
    ConfigBonusRFID = ConfigBonusTicket = ConfigBonusPaper = ConfigBonusMoney = 0;
    if ((c.ConfigBonusTimeStart1 == 0 && c.ConfigBonusTimeStop1 == 0) ||
        InBand(c.ConfigBonusTimeStart1, c.ConfigBonusTimeStop1, now)) {
        ConfigBonusRFID = c.ConfigBonusRFID1;
        ConfigBonusTicket = c.ConfigBonusTicket1;
        ConfigBonusPaper = c.ConfigBonusPaper1;
        ConfigBonusMoney = c.ConfigBonusMoney1;
    } else if (InBand(c.ConfigBonusTimeStart2, c.ConfigBonusTimeStop2, now)) {
        ConfigBonusRFID = c.ConfigBonusRFID2;
        ConfigBonusTicket = c.ConfigBonusTicket2;
        ConfigBonusPaper = c.ConfigBonusPaper2;
        ConfigBonusMoney = c.ConfigBonusMoney2;
    } else if (InBand(c.ConfigBonusTimeStart3, c.ConfigBonusTimeStop3, now)) {
        ConfigBonusRFID = c.ConfigBonusRFID3;
        ConfigBonusTicket = c.ConfigBonusTicket3;
        ConfigBonusPaper = c.ConfigBonusPaper3;
        ConfigBonusMoney = c.ConfigBonusMoney3;
    }
}

QString TFrameDevice::GetAutoNumber() const {
    return AutoNumberManual.isEmpty() ? AutoNumber : AutoNumberManual;
}
