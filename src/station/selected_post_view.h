#pragma once

#include <QString>
#include <QStringList>
#include <array>
#include <vector>

class TFrameDevice;
struct TConfigData;

// Pictures of the device picture list the side panel uses, by index.
enum TDevicePicture : int {
    kPictureErrors = 0,
    kPictureNoErrors = 1,
    kPictureErrorsUnknown = 2,
    kPictureNoLink = 3,
    kPictureOnline = 4,
    kPictureEngineOn = 5,
    kPictureEngineOff = 6,
    kPicturePayment1 = 7,
    kPicturePaymentOther = 8,
    kPicturePayment2 = 9,
    kPicturePayment3 = 10,
    kPictureWinter = 11,
    kPictureWaterFlowing = 12,
    kPictureNoWaterFlow = 13,
    kPictureTestOn = 14,
    kPictureTestOff = 15
};

struct TPanelIcon {
    int Picture = -1;
    QString Hint;
    bool Visible = true;

    bool operator==(const TPanelIcon&) const = default;
};

struct TPanelButton {
    bool Enabled = false;
    bool Checked = false;

    bool operator==(const TPanelButton&) const = default;
};

// One shape of the pin page: the bit of `Ports` it shows.
struct TPinView {
    enum TColour { Green, Grey, Silver };
    // Colours as 0xRRGGBB.
    static constexpr quint32 kGreen = 0x00FF00;
    static constexpr quint32 kGrey = 0x808080;
    static constexpr quint32 kSilver = 0xC0C0C0;

    int Byte = 0;
    int Bit = 0;
    QString Hint;
    bool Visible = true;
    TColour Colour = Silver;

    quint32 Rgb() const;
};

// One row of the debug list: the value in decimal and in hexadecimal.
struct TDebugRow {
    QString Decimal;
    QString Hex;
};

// Everything the side panel shows of the selected wash post, worked out from
// the post frame and the settings without touching any widget.
struct TSelectedPostView {
    static constexpr int kProgramButtons = 14;
    static constexpr int kPumps = 5;
    static constexpr int kPinGroups = 3;

    bool Online = false;

    QString Name;
    QString Money;
    QString Bonus;
    QString Program;
    QString NoneClearedSumma;
    QString ClearedSumma;
    // Counter label colours as 0xRRGGBB.
    static constexpr quint32 kCounterAwaited = 0x804000;
    static constexpr quint32 kCounterShown = 0x000000;
    quint32 NoneClearedColor = kCounterShown;
    quint32 ClearedColor = kCounterShown;

    QString Pressure;
    QString WaterTemperature;
    QString WaterFlow;
    std::array<QString, kPumps> Pumps;
    // Pumps 4 and 5 exist on board version 5 only.
    bool ExtraPumpsShown = false;
    QString Error;
    QString MasterState;
    QString SlaveState;
    QString MotoHours;

    TPanelIcon Engine;
    TPanelIcon Errors;
    TPanelIcon Link;
    TPanelIcon Payment;
    TPanelIcon Water;
    TPanelIcon Winter;
    TPanelIcon Test;

    TPanelButton Pay;
    TPanelButton Return;
    TPanelButton Pause;
    TPanelButton TestMode;
    TPanelButton Setup;
    // The two "?" buttons of the counters panel.
    TPanelButton AskCounters;
    TPanelButton Programs;

    // The post panel is framed while the last command waits for its answer.
    bool Bordered = false;

    QStringList Statistics;
    std::array<QString, kProgramButtons> ProgramCaptions;

    // Filled only while the debug display is on.
    bool DebugShown = false;
    std::vector<TDebugRow> DebugRows;

    std::array<QString, kPinGroups> PinGroups;
    std::vector<TPinView> Pins;
};

TSelectedPostView DescribeSelectedPost(const TFrameDevice& APost, const TConfigData& AConfig);
