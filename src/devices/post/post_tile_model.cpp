/*
 * Builds the complete view of one post's tile from the state of its frame and the time passed in.
 * Caption, flags, address and state text are filled for every post; an offline one returns right
 * after them. For an online post the sums, sensor texts and icons follow, and then the background
 * is chosen by successive overrides, so the order of those steps is the colour priority.
 */
#include "devices/post/post_tile_model.h"

#include "data/card_number.h"
#include "data/config.h"
#include "data/money.h"
#include "data/text_helpers.h"
#include "devices/post/frame_device.h"

#include <QDateTime>

namespace {

constexpr TTileColor kOffline{245, 245, 245};
constexpr TTileColor kNormal{213, 255, 213};
constexpr TTileColor kPriceError{247, 80, 49};
constexpr TTileColor kInverterError{255, 0, 0};
constexpr TTileColor kBothErrors{248, 128, 7};
constexpr TTileColor kError{255, 255, 0};
constexpr TTileColor kRobotBusy{255, 128, 255};
constexpr TTileColor kPortFlag{255, 128, 192};
constexpr TTileColor kNoChange{200, 252, 255};
constexpr TTileColor kCodesDiffer{191, 237, 255};
constexpr TTileColor kWhite{255, 255, 255};
constexpr quint8 kNoChangeCode = 0xCB;
constexpr quint8 kOperatorCall = 0x80;
constexpr qint64 kCodesDifferMs = 5000;

// A configured title wins. Otherwise the name is built from the device type, with type 0 standing
// in for a type that has no caption, and the number is Id + 1, so Id 0 is shown as 1.
QString PostCaption(const TFrameDevice& AFrame) {
    if (!AFrame.DeviceConfig.Title.isEmpty()) {
        return AFrame.DeviceConfig.Title;
    }
    QString prefix = PostDeviceTypeCaption(AFrame.DevDeviceType);
    if (prefix.isEmpty()) {
        prefix = PostDeviceTypeCaption(0);
    }
    return prefix + QString::number(AFrame.Id + 1);
}

} // namespace

TPostTileView DescribePostTile(const TFrameDevice& AFrame, TDateTime ANow) {
    // Held until return, so code that takes the same mutex cannot change the frame between the
    // reads below.
    std::lock_guard lock(AFrame.Mutex());
    TPostTileView view;
    view.Caption = PostCaption(AFrame);
    view.SwitchedOff = AFrame.DeviceConfig.NotUse == 1 || AFrame.NotUse == 1;
    view.Selected = AFrame.IsSelected;
    view.TestMode = AFrame.IsTest;
    view.Alarm = AFrame.IsAlarm;
    view.AddrText =
        "0x" + bus::Hex2(AFrame.NetAddr) + " верс. " + QString::number(AFrame.DevVersion.load());
    view.AddrHint = AFrame.SerialVersionString + " " + AFrame.SerialNumberString +
                    " Dev: " + bus::Hex2(AFrame.DevDeviceType) +
                    " Ved: " + QString::number(AFrame.VersionVedomiy) + " " +
                    SlaveSpeedText(AFrame.DevSlaveSpeed) + " " +
                    InverterSpeedText(AFrame.DevInvertorSpeed);
    view.StateText = AFrame.GetStateStr(AFrame.State);
    // The early return leaves the fields not set so far at their defaults, so payment, error, card
    // and robot parts are filled only for a post with a non-zero state.
    if (AFrame.State == 0) {
        view.Background = kOffline;
        view.SummaText = "---";
        return view;
    }

    view.Online = true;
    view.PayVisible = true;
    view.PayEnabled = !AFrame.IsTest;
    view.ReturnEnabled = !AFrame.IsTest && AFrame.Summa != 0;
    // The sum is shown as zero as long as IsRxVersion is not set.
    view.SummaText = FormatMoney(AFrame.IsRxVersion ? AFrame.Summa : 0);
    if (AFrame.SummaBonus != 0) {
        view.BonusText = "Бонус " + QString::number(AFrame.SummaBonus);
    }
    // Values outside 1 to 3 become 0, so the view gets no other icon number.
    view.PaymentIcon =
        (AFrame.PaymentType >= 1 && AFrame.PaymentType <= 3) ? AFrame.PaymentType : 0;
    view.RashodText = "Рсхд:   " + QString::number(AFrame.DevWaterRashod) + " л/м";
    view.PressText = "ВсДвл: " + QString::number(AFrame.DevHighPress) + " бар";
    view.WaterTemperText = "ТемпВоды: " + QString::number(AFrame.WaterTemper) + " °C";
    view.AirTemperText = "ТемпВозд:  " + QString::number(AFrame.AirTemper) + " °C";
    view.EngineOn = AFrame.EngineState;
    view.EngineHint = AFrame.EngineState ? "Состояние электромотора: Включен"
                                         : "Состояние электромотора: Отключен";
    view.WinterMode = AFrame.DevWinterMode;
    view.WaterRunning = AFrame.WaterRunning;
    view.TestIcon = AFrame.DevTestMode != 0;
    view.TestHint = AFrame.DevTestMode != 0 ? "Режим ТЕСТ " + QString::number(AFrame.DevTestMode)
                                            : QString("Режим ТЕСТ отключен");

    const bool error = AFrame.ErrorCode != 0;
    const bool inverter = AFrame.InverterError != 0;
    if (error || inverter) {
        view.HasError = true;
        // Bit 0x100 is tested first and outranks an inverter error: ErrorCode 0x104 gives
        // kPriceError whether or not the inverter reports one too.
        if (AFrame.ErrorCode & 0x100) {
            view.Background = kPriceError;
        } else if (inverter && !error) {
            view.Background = kInverterError;
        } else if (inverter) {
            view.Background = kBothErrors;
        } else {
            view.Background = kError;
        }
        // The error code is padded to three hex digits, so 0x2A reads "02A"; a longer code is kept
        // whole.
        view.ErrorHint = "Инвертор: " + bus::Hex2(AFrame.InverterError) + "\nОшибки: " +
                         QString::number(AFrame.ErrorCode, 16).toUpper().rightJustified(3, '0');
    } else {
        // From here each matching condition overwrites the colour before it, so the last match
        // wins: differing codes beat no change, which beats the port flag, which beats a busy
        // robot.
        view.Background = kNormal;
        if (AFrame.DevIsRobot == 1 && AFrame.DevIsRobotBusy != 0) {
            view.Background = kRobotBusy;
        }
        // The slave code comes from the post: only programs have port bits.
        if (AFrame.StateCodeSlave < kPostProgramCount &&
            (AFrame.DeviceConfig.PortBits[AFrame.StateCodeSlave] & 0x400)) {
            view.Background = kPortFlag;
        }
        if (AFrame.StateCodeMaster == kNoChangeCode) {
            view.Background = kNoChange;
            view.NoChangeNote = true;
        }
        // Times are in days, so the difference is scaled to milliseconds. Rounding keeps a gap of
        // exactly 5 seconds from falling just under 5000 through floating-point error. A zero time
        // means there is nothing to measure.
        if (AFrame.TimeChangeMasterSlaveState != 0 &&
            qRound64((ANow - AFrame.TimeChangeMasterSlaveState) * date_time::kMsPerDay) >=
                kCodesDifferMs) {
            view.Background = kCodesDiffer;
        }
        view.ErrorHint = "Ошибок нет";
    }
    // Placed after both branches so that the call also overrides error colours and the state text.
    // White is used in even seconds only: at second 4 the tile is white, at second 5 it keeps the
    // colour chosen above, which blinks if the view is rebuilt every second.
    if (AFrame.DevTestMode == kOperatorCall) {
        view.StateText = "Вызов оператора";
        const int second = date_time::ToQDateTime(ANow).time().second();
        if (second % 2 == 0) {
            view.Background = kWhite;
        }
    }
    if (AFrame.TimeShowRFIDCard != 0) {
        view.CardVisible = true;
        // The card text in the station's card format, below the caption.
        view.CardText =
            "RFID: \n" + FormatCardNumber(AFrame.CardLabelNumber, Config->SpecRFID == 1);
    }
    // The configured type decides here, not the DevDeviceType used in the caption. Type 2 shows
    // the requested mode with "B" added while busy, so mode 3 becomes "3B"; type 1 shows just busy
    // or free.
    if (AFrame.DeviceConfig.DeviceType == 2) {
        view.RobotVisible = true;
        view.RobotText = QString::number(AFrame.DevReqMode) + (AFrame.DevIsRobotBusy ? "B" : "");
    } else if (AFrame.DeviceConfig.DeviceType == 1) {
        view.RobotVisible = true;
        view.RobotText = AFrame.DevIsRobotBusy ? "Занят" : "Свободен";
    }
    return view;
}
