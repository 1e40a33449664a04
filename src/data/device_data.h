#pragma once

#include <QString>
#include <array>
#include <cstdint>

// Configuration records of the devices on the buses, kept in the station's
// configuration and copied into the device frames when those are created.
//
// A value-initialised record holds zeros and empty texts; the defaults that a
// missing attribute of "config.xml" gives come from DefaultDeviceData(),
// DefaultExchDeviceData() and DefaultDustDeviceData() (config.h).

// One bonus tier: amounts from `SummaMin` to `SummaMax` get `BonusValue` per
// cent when `BonusType` is 0.
struct TBonusPostItem {
    int32_t SummaMin = 0;
    int32_t SummaMax = 0;
    int32_t BonusValue = 0;
    int32_t BonusType = 0;

    bool operator==(const TBonusPostItem&) const = default;
};

// Number of programs of a wash post (0 pause ... 15 test mode).
inline constexpr int kPostProgramCount = 16;

// Configuration of one wash post.
struct TDeviceData {
    uint8_t NetAddr = 0;
    QString Title;
    int32_t DeviceType = 0; // 1 robot post, 2 barrier post, 3 robot
    int32_t NotUse = 0;

    // Chemical pumps: power in per cent, type, dosing pump.
    uint8_t ConfigPowerPena = 0;
    uint8_t ConfigTypePena = 0;
    uint8_t ConfigDozatronPena = 0;
    uint8_t ConfigPowerVosk = 0;
    uint8_t ConfigTypeVosk = 0;
    uint8_t ConfigDozatronVosk = 0;
    uint8_t ConfigPowerNasos3 = 0;
    uint8_t ConfigTypeNasos3 = 0;
    uint8_t ConfigDozatronNasos3 = 0;

    QString ConfigAdText;

    // Prices in money units of the post.
    uint16_t ConfigPriceColdWater = 0;
    uint16_t ConfigPriceHotWater = 0;
    uint16_t ConfigPricePena = 0;
    uint16_t ConfigPricePenaPress = 0;
    uint16_t ConfigPriceVosk = 0;
    uint16_t ConfigPriceOsmos = 0;
    uint16_t ConfigPriceAir = 0;
    uint16_t ConfigPriceTime = 0;
    uint16_t ConfigPriceTicket = 0;
    uint16_t ConfigPricePaper = 0;
    uint16_t ConfigPriceMoney = 0;
    uint16_t ConfigPriceDust = 0;
    uint16_t ConfigPriceState9 = 0;
    uint16_t ConfigPriceState10 = 0;
    uint16_t ConfigPriceState11 = 0;
    uint16_t ConfigPriceState12 = 0;
    uint16_t ConfigPriceState13 = 0;
    uint16_t ConfigPriceState14 = 0;

    uint8_t ConfigDisplayType = 0;
    uint8_t ConfigDisplayClock = 0;
    uint8_t ConfigDisplayTemper = 0;
    uint8_t ConfigCreditNotWorked = 0;
    uint8_t ConfigPaperpriem = 0;
    uint8_t ConfigTicketpriem = 0;
    uint8_t ConfigMoneypriem = 0;
    uint8_t ConfigReturnBalance = 0;
    uint8_t ConfigResetPressTime = 0;
    uint8_t ConfigWaitCredit = 0;
    uint8_t ConfigRazgon = 0;
    uint8_t ConfigTormoz = 0;
    uint16_t ConfigFreePauseTime = 0;
    uint16_t ConfigFreeCreditTime = 0;
    uint8_t ConfigDisplayControl = 0;
    uint8_t ConfigDisplayBright = 0;

    // Three time-banded bonus sets (per cent) with their start and stop hours.
    uint16_t ConfigBonusRFID1 = 0;
    uint16_t ConfigBonusTicket1 = 0;
    uint16_t ConfigBonusPaper1 = 0;
    uint16_t ConfigBonusMoney1 = 0;
    int32_t ConfigBonusTimeStart1 = 0;
    int32_t ConfigBonusTimeStop1 = 0;
    uint16_t ConfigBonusRFID2 = 0;
    uint16_t ConfigBonusTicket2 = 0;
    uint16_t ConfigBonusPaper2 = 0;
    uint16_t ConfigBonusMoney2 = 0;
    int32_t ConfigBonusTimeStart2 = 0;
    int32_t ConfigBonusTimeStop2 = 0;
    uint16_t ConfigBonusRFID3 = 0;
    uint16_t ConfigBonusTicket3 = 0;
    uint16_t ConfigBonusPaper3 = 0;
    uint16_t ConfigBonusMoney3 = 0;
    int32_t ConfigBonusTimeStart3 = 0;
    int32_t ConfigBonusTimeStop3 = 0;

    int32_t ConfigClimatTemperOn = 0;
    int32_t ConfigClimatTemperOff = 0;
    int32_t ConfigUseClimat = 0;

    int32_t ConfigUseInverter = 0;
    int32_t ConfigInverterType = 0;
    int32_t ConfigInverterAddress = 0;
    int32_t ConfigInverterPower1 = 0;
    int32_t ConfigInverterPower2 = 0;
    int32_t ConfigInverterPower3 = 0;
    int32_t ConfigInverterPower4 = 0;
    int32_t ConfigInverterPower5 = 0;
    int32_t ConfigInverterPower6 = 0;
    int32_t ConfigInverterPower7 = 0;
    int32_t ConfigInverterPower8 = 0;
    int32_t ConfigInverterPower9 = 0;
    int32_t ConfigInverterPower10 = 0;
    int32_t ConfigInverterPower11 = 0;
    int32_t ConfigInverterPower12 = 0;
    int32_t ConfigInverterPower13 = 0;
    int32_t ConfigInverterPower14 = 0;
    int32_t ConfigInverterPower15 = 0;

    int32_t ConfigTimeLightOff = 0;
    int32_t ConfigBtnLightMode = 0;
    int32_t ConfigBtnLightSpeed = 0;
    int32_t ConfigLightBoxTimeOn = 0;
    int32_t ConfigLightBoxTimeOff = 0;

    int32_t ScreenCol = 0;
    int32_t ScreenRow = 0;

    std::array<QString, kPostProgramCount> Captions;
    std::array<int32_t, kPostProgramCount> PortBits{};
    int32_t ConfigAdColor = 0;
    int32_t ConfigClockColor = 0;
    std::array<int32_t, kPostProgramCount> Colors{};

    int32_t ConfigMDB = 0;
    int32_t ConfigMDBSumma = 0;
    int32_t ConfigMDBSummaDec = 0;
    int32_t ConfigMDBPulseOff = 0;
    int32_t ConfigMDBSelectSumma = 0;
    int32_t ConfigMDBMulti1 = 0;
    int32_t ConfigMDBMulti2 = 0;
    int32_t ConfigScreenType = 0;
    int32_t ConfigTimeType = 0;
    int32_t ConfigIsRobot = 0;
    int32_t ConfigSlaveSpeed = 0;
    int32_t ConfigInvertorSpeed = 0;
    int32_t ConfigFont = 0;
    int32_t ConfigIsShowBalance = 0;
    int32_t ConfigMeasU = 0; // supply voltage calibration, volts x 100

    QString COMPortName;
    QString ConfigServerId; // the post's number at the remote service, as text

    // Program table of posts with board version 5.
    std::array<QString, kPostProgramCount> StateNewCaptions;
    std::array<int32_t, kPostProgramCount> StateNewColorsUp{};
    std::array<int32_t, kPostProgramCount> StateNewColorsDown{};
    std::array<int32_t, kPostProgramCount> StateNewData0{};
    std::array<int32_t, kPostProgramCount> StateNewData1{};
    std::array<int32_t, kPostProgramCount> StateNewDataNasos1{};
    std::array<int32_t, kPostProgramCount> StateNewDataNasos2{};
    std::array<int32_t, kPostProgramCount> StateNewDataNasos3{};
    std::array<int32_t, kPostProgramCount> StateNewDataNasos4{};
    std::array<int32_t, kPostProgramCount> StateNewDataNasos5{};

    uint8_t ConfigSpecRFID = 0; // written to the file, 0 after every load

    bool operator==(const TDeviceData&) const = default;
};

// Configuration of one exchange terminal.
struct TExchDeviceData {
    uint8_t NetAddr = 0;
    QString Title;
    QString ConfigAdText;
    int32_t NotUse = 0;
    uint16_t ConfigPriceMoney1Hoper = 0; // token hopper
    uint16_t ConfigPriceMoney2Hoper = 0; // coin hopper
    uint16_t ConfigPriceMoney3Hoper = 0; // card hopper
    uint16_t ConfigPriceTicket = 0;
    uint16_t ConfigPricePaper = 0;
    uint16_t ConfigPriceMoney = 0;
    uint16_t ConfigCreditTime = 0;
    uint8_t ConfigReturnBalance = 0;
    uint8_t ConfigDisplayType = 0;
    uint8_t ConfigDisplayClock = 0;
    uint8_t ConfigDisplayTemper = 0;
    uint8_t ConfigDisplayControl = 0;
    uint8_t ConfigDisplayBright = 0;
    uint8_t ConfigPaperpriem = 0;
    uint8_t ConfigTicketpriem = 0;
    uint8_t ConfigMoneypriem = 0;
    uint8_t ConfigSpecRFID = 0; // written to the file, 0 after every load
    int32_t ConfigAdColor = 0;
    int32_t ConfigClockColor = 0;
    int32_t ConfigMDB = 0;
    int32_t ConfigMDBSumma = 0;
    int32_t ConfigMDBSummaDec = 0;
    int32_t ConfigMDBPulseOff = 0;
    int32_t ConfigMDBSelectSumma = 0;
    int32_t ConfigScreenType = 0;
    int32_t ConfigTimeType = 0;
    int32_t ScreenCol = 0;
    int32_t ScreenRow = 0;
    QString COMPortName;

    bool operator==(const TExchDeviceData&) const = default;
};

// Number of function captions and port bits a vacuum post record holds; the
// first kDustFunctionCount of them are used and stored.
inline constexpr int kDustCaptionSlots = 16;
inline constexpr int kDustFunctionCount = 8;

// Configuration of one vacuum post (or steam generator).
struct TDustDeviceData {
    uint8_t NetAddr = 0;
    QString Title;
    QString ConfigAdText;
    int32_t NotUse = 0;
    uint16_t ConfigPriceMoney = 0;
    uint16_t ConfigPricePaper = 0;
    uint16_t ConfigPriceTicket = 0;
    uint16_t ConfigPriceAir = 0;
    uint16_t ConfigCreditTime = 0;
    uint8_t ConfigIsNewPrice = 0;
    uint16_t ConfigPriceDustNew = 0;
    uint16_t ConfigPriceAirNew = 0;
    uint16_t ConfigPriceMode3New = 0;
    uint16_t ConfigPriceState0 = 0;
    uint16_t ConfigPriceState1 = 0;
    uint16_t ConfigPriceState2 = 0;
    uint16_t ConfigPriceState3 = 0;
    uint16_t ConfigPriceState4 = 0;
    uint16_t ConfigPriceState5 = 0;
    uint16_t ConfigPriceState6 = 0;
    uint16_t ConfigPriceState7 = 0;
    uint16_t ConfigPriceState8 = 0;
    uint16_t ConfigPriceState9 = 0;
    uint16_t ConfigPriceState10 = 0;
    uint16_t ConfigPriceState11 = 0;
    uint16_t ConfigPriceState12 = 0;
    uint16_t ConfigPriceState13 = 0;
    uint16_t ConfigPriceState14 = 0;
    uint8_t ConfigDisplayType = 0;
    uint8_t ConfigDisplayClock = 0;
    uint8_t ConfigDisplayTemper = 0;
    uint8_t ConfigPaperpriem = 0;
    uint8_t ConfigTicketpriem = 0;
    uint8_t ConfigMoneypriem = 0;
    uint8_t ConfigDisplayControl = 0;
    uint8_t ConfigDisplayBright = 0;
    uint8_t ConfigWaitCredit = 0;
    uint16_t ConfigFreePauseTime = 0;
    uint16_t ConfigFreeCreditTime = 0;
    uint8_t ConfigReturnBalance = 0;
    uint8_t ConfigSpecRFID = 0; // written to the file, 0 after every load
    int32_t ScreenCol = 0;
    int32_t ScreenRow = 0;
    int32_t ConfigDustType = 0; // 0 vacuum cleaner, 1 steam generator
    QString COMPortName;
    std::array<QString, kDustCaptionSlots> Captions;
    std::array<int32_t, kDustCaptionSlots> PortBits{};

    bool operator==(const TDustDeviceData&) const = default;
};
