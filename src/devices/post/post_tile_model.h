#pragma once

#include "data/date_time.h"

#include <QString>
#include <QtGlobal>

class TFrameDevice;

// An RGB colour of the tile.
struct TTileColor {
    int R = 0;
    int G = 0;
    int B = 0;
    bool operator==(const TTileColor&) const = default;
};

// What the tile of a wash post shows, worked out from the frame without
// drawing anything.
struct TPostTileView {
    QString Caption;
    bool SwitchedOff = false; // "ОТКЛЮЧЕН В ПРОГРАММЕ"
    bool Online = false;
    bool Selected = false;
    TTileColor Background;
    QString StateText;
    QString SummaText;
    QString BonusText;
    QString AddrText;
    QString AddrHint;
    bool PayVisible = false;
    bool PayEnabled = false;
    bool ReturnEnabled = false;
    // Sensors and icons (shown only on line).
    QString RashodText;
    QString PressText;
    QString WaterTemperText;
    QString AirTemperText;
    bool EngineOn = false;
    QString EngineHint;
    bool WinterMode = false;
    bool WaterRunning = false;
    bool TestIcon = false;
    QString TestHint;
    bool HasError = false;
    QString ErrorHint;
    int PaymentIcon = 0; // 1, 2, 3 by the payment type; 0 for any other
    bool NoChangeNote = false;
    bool CardVisible = false;
    QString CardText;
    bool RobotVisible = false;
    QString RobotText;
    bool TestMode = false;
    bool Alarm = false;
};

// The tile as it looks at `ANow` (blinking alternates each second).
TPostTileView DescribePostTile(const TFrameDevice& AFrame, TDateTime ANow);
