/*
 * Turns the state of one wash post and the settings into a plain value with the texts, icons,
 * colours and button states of the side panel. DescribeSelectedPost works out the online, test and
 * board version conditions once, lets DescribeOnline or DescribeOffline fill the readings, and
 * then adds button states, statistics, captions, debug rows and pins. The pins are collected by
 * TPinList, which looks up each one's bit in the post's port bytes. No changing state is kept
 * between calls, so each call gives a complete new view.
 */
#include "station/selected_post_view.h"

#include "data/config.h"
#include "data/money.h"
#include "devices/post/frame_device.h"

#include <algorithm>

namespace {

const QString kNone = QStringLiteral("---");

const char* const kProgramButtonCaptions[TSelectedPostView::kProgramButtons] = {
    "Хол. вода",    "Тепл. вода",   "Пена + давл.", "Пена",        "Воск",
    "Осмос",        "Воздух",       "Пылесос",      "Состояние 9", "Состояние 10",
    "Состояние 11", "Состояние 12", "Состояние 13", "Состояние 14"};

// ADigits is a minimum width: 10 with two digits gives "0A", while 300 is not cut and gives "12C".
QString Hex(quint32 AValue, int ADigits) {
    return QString("%1").arg(AValue, ADigits, 16, QChar('0')).toUpper();
}

// The counters are kept wider than the money format takes.
int32_t ClampToInt32(qint64 AValue) {
    // A plain cast would wrap a large counter into a wrong, possibly negative sum; clamping shows
    // the limit instead, so 3000000000 becomes 2147483647.
    return int32_t(std::clamp<qint64>(AValue, INT32_MIN, INT32_MAX));
}

// Type 0 is labelled "фаза" and every other value "диск": Pump(2, 60, 1) gives "Насос 2: 60%
// (диск)".
QString Pump(int ANumber, int APower, int AType) {
    return QString("Насос %1: %2% (%3)")
        .arg(ANumber)
        .arg(APower)
        .arg(AType != 0 ? QStringLiteral("диск") : QStringLiteral("фаза"));
}

// A second-controller shape: its bit and hint differ by board version.
struct TVersionPin {
    // The hint, byte and bit for board version 5; the second three serve every other version. Byte
    // and bit must be valid even beside a null hint, because the hidden pin is added and looked up
    // as well.
    const char* HintV5;
    int ByteV5;
    int BitV5;
    const char* Hint;
    int Byte;
    int Bit;
};

// Hint null: the shape is hidden with that version.
const TVersionPin kSecondController[] = {
    {"PortA2-OUT_GND_FREE_PIN9", 14, 2, "PortA3-IN_TOTAL_STOP_MOTOR1_PIN13", 14, 3},
    {"PortA1-OUT_GND_FREE_PIN10", 14, 1, "PortA2-IN_TOTAL_STOP_MOTOR2_PIN14", 14, 2},
    {"PortA0-OUT_GND_FREE_PIN11", 14, 0, "PortB0-IN_MANUAL_DRIVE_PUMP1_PIN15", 15, 0},
    {"PortB0-OUT_GND_FREE_PIN12", 15, 0, "PortB1-IN_MANUAL_DRIVE_PUMP2_PIN16", 15, 1},
    {"PortB1-OUT_GND_FREE_MOTOR1_PIN13", 15, 1, "PortB2-IN_MANUAL_DRIVE_PUMP3_PIN17", 15, 2},
    {"PortB2-OUT_GND_FREE_MOTOR2_PIN14", 15, 2, "PortB3-IN_SENSOR_FLOW_PIN18", 15, 3},
    {"PortB3-OUT_GND_FREE_HEATING_PIN15", 15, 3, "PortA0-IN_ADC0_PIN19", 14, 0},
    {"PortB4-OUT_GND_FREE_LIGHT_PIN16", 15, 4, "PortA1-IN_ADC1_PIN20", 14, 1},
    {"PortA6-IN_TOTAL_STOP_MOTOR1_PIN_TS1", 14, 6, "PortD5-OUT_PUMP_13_PUMP1", 16, 5},
    {"PortA5-IN_TOTAL_STOP_MOTOR2_PIN_TS2", 14, 5, "PortD6-OUT_PUMP_12_PUMP2", 16, 6},
    {"PortA4-IN_ADC_AI", 14, 4, "PortD7-OUT_PUMP_11_PUMP3", 16, 7},
    {"PortA3-IN_ADC_AU", 14, 3, "PortB5-HIGH_VOLTAGE_220V", 15, 5},
    {"PortB5-PUMP_220V", 15, 5, nullptr, 15, 5},
};

// Collects the pins of one post and gives each its colour as it is added. It keeps a reference to
// the port bytes, so the array has to outlive the list; in DescribePins it belongs to the post
// passed in.
class TPinList {
public:
    TPinList(const std::array<quint8, 17>& APorts, bool AOnline)
        : FPorts(APorts), FOnline(AOnline) {}

    // AByte is an index into the 17 port bytes (0 to 16), and ABit counts from the lowest bit (0
    // to 7).
    void Add(int AByte, int ABit, const QString& AHint, bool AVisible = true) {
        TPinView pin;
        pin.Byte = AByte;
        pin.Bit = ABit;
        pin.Hint = AHint;
        pin.Visible = AVisible;
        // Offline the pin keeps its default silver, whatever the port bytes hold. Online a set bit
        // is green and a clear one grey: with a byte of 0x28, bit 3 gives (0x28 >> 3) & 1 = 1,
        // green, and bit 4 gives 0, grey.
        if (FOnline) {
            pin.Colour = (FPorts[size_t(AByte)] >> ABit) & 1 ? TPinView::Green : TPinView::Grey;
        }
        FPins.push_back(std::move(pin));
    }

    // Moves the pins out, so it is called once, after the last Add.
    std::vector<TPinView> Take() { return std::move(FPins); }

private:
    const std::array<quint8, 17>& FPorts;
    bool FOnline;
    std::vector<TPinView> FPins;
};

// Adds the same number of pins in the same order for every board version. A pin that a version
// does not show is added as hidden instead of being left out, so a position in the list keeps its
// shape; a new pin has to follow this too.
std::vector<TPinView> DescribePins(const TFrameDevice& APost, bool AOnline, bool AVersion5) {
    TPinList pins(APost.Ports, AOnline);
    pins.Add(0, 0, "PinF0-KEY_PAUSE_PIN1");
    for (int bit = 1; bit < 8; ++bit) {
        pins.Add(0, bit, QString("PinF%1-KEY_STATUS_%1_PIN%2").arg(bit).arg(bit + 1));
    }
    for (int bit = 0; bit < 7; ++bit) {
        // The key numbers carry on from the seven of byte 0: bit 0 is status 8 on pin 9, and bit 2
        // gives "PinK2-KEY_STATUS_10_PIN11".
        pins.Add(1, bit, QString("PinK%1-KEY_STATUS_%2_PIN%3").arg(bit).arg(bit + 8).arg(bit + 9));
    }
    pins.Add(1, 7,
             APost.SerialVersionString.contains('R') ? "PinG4" : "PinK7-KEY_STATUS_TEST_PIN16");
    pins.Add(2, 0, "PortA0-LED_PAUSE_PIN17");
    for (int bit = 1; bit < 8; ++bit) {
        pins.Add(2, bit, QString("PortA%1-LED_STATUS_%1_PIN%2").arg(bit).arg(bit + 17));
    }
    // Port C of the first controller: bits 0 ... 6 are spelled with the
    // Cyrillic letter, as the controller's pin labels are.
    pins.Add(3, 0, "PortС0-LED_STATUS_TEST_PIN32");
    for (int bit = 1; bit < 7; ++bit) {
        // Status and pin numbers fall as the bit rises: bit 1 is status 14 on pin 31 and bit 6 is
        // status 9 on pin 26. Bit 7 below continues the row with status 8 on pin 25.
        pins.Add(3, bit,
                 QString("PortС%1-LED_STATUS_%2_PIN%3").arg(bit).arg(15 - bit).arg(32 - bit));
    }
    pins.Add(3, 7, "PortC7-LED_STATUS_8_PIN25");
    for (int bit = 4; bit < 8; ++bit) {
        // Falling numbers here as well: bit 4 is status 14 on pin 36, bit 7 is status 11 on pin
        // 33.
        pins.Add(4, bit,
                 QString("PortD%1-OUT_STATUS_%2_PIN%3").arg(bit).arg(18 - bit).arg(40 - bit));
    }
    pins.Add(5, 4, "PinE4-PULSE_COIN_PIN37");
    pins.Add(5, 5, "PinE5-PULSE_BILL_PIN38");
    pins.Add(5, 6, "PinE6-RFID_GREEN_PIN39");
    pins.Add(5, 7, "PinE7-RFID_WHITE_PIN40");
    static const char* const kByte6[8] = {"PinL0-KEY_CHANGE_PIN48",
                                          "PinL1-SENSOR_ROBOT_BUSY_PIN47",
                                          "PinL2-SENSOR_ROBOT_FREE_PIN46",
                                          "PinL3-KEY_MINUS_POS_TERMINAL_PIN45",
                                          "PinL4-KEY_PLUS_POS_TERMINAL_PIN44",
                                          "PinL5-KEY_ENTER_POS_TERMINAL_PIN43",
                                          "PinL6-PULSE_POS_TERMINAL_PIN42",
                                          "PinL7-SENSOR_FLOW_PIN41"};
    for (int bit = 0; bit < 8; ++bit) {
        pins.Add(6, bit, kByte6[bit]);
    }
    pins.Add(8, 7, "PINB7-SENSOR_NO_CARD_PIN49");
    pins.Add(10, 3, "PING3-KEY_MENU_MANUAL_PIN50");
    pins.Add(10, 0, "PortG0-OUT_STATUS_9_PIN53");
    pins.Add(10, 1, "PortG1-OUT_STATUS_10_PIN54");
    for (int bit = 0; bit < 8; ++bit) {
        pins.Add(13, bit,
                 AVersion5 ? QString("PortC%1-OUT_GND_FREE_PIN%2").arg(bit).arg(bit + 1)
                           : QString("PortC%1-OUT_GND_FREE_%1_PIN%2").arg(bit).arg(bit + 1));
    }
    // Hidden on board version 5, where bits 4 to 6 of this byte come in through the table below
    // with other hints.
    pins.Add(14, 4, "PortA4-OUT_GND_FREE_LIGHT_PIN12", !AVersion5);
    pins.Add(14, 5, "PortA5-OUT_GND_FREE_HEATING_PIN11", !AVersion5);
    pins.Add(14, 6, "PortA6-OUT_GND_FREE_14_MOTOR2_PIN10", !AVersion5);
    pins.Add(14, 7, "PortA7-OUT_GND_FREE_15_MOTOR1_PIN9", !AVersion5);
    for (const TVersionPin& pin : kSecondController) {
        if (AVersion5) {
            pins.Add(pin.ByteV5, pin.BitV5, pin.HintV5);
        } else {
            // Without a hint for this version the version 5 text is used, but the pin is hidden.
            pins.Add(pin.Byte, pin.Bit, pin.Hint ? pin.Hint : pin.HintV5, pin.Hint != nullptr);
        }
    }
    return pins.Take();
}

// Types 1 to 3 have a picture each; any other value, 0 included, shares the remaining one.
TPanelIcon PaymentIcon(qint32 APaymentType) {
    switch (APaymentType) {
    case 1:
        return {kPicturePayment1, {}, true};
    case 2:
        return {kPicturePayment2, {}, true};
    case 3:
        return {kPicturePayment3, {}, true};
    default:
        return {kPicturePaymentOther, {}, true};
    }
}

void DescribeOnline(const TFrameDevice& APost, TSelectedPostView& AView) {
    AView.Money = FormatMoney(APost.Summa);
    // Without a bonus the text stays empty, so no zero amount is shown.
    if (APost.SummaBonus != 0) {
        AView.Bonus = "Бонусы: " + FormatMoney(APost.SummaBonus);
    }
    AView.Program = APost.GetStateStr(APost.State);
    // The two counters are clamped because they can be wider than 32 bits, and they are shown in
    // the money format like the sum above.
    AView.NoneClearedSumma = FormatMoney(ClampToInt32(APost.SummaNoneCleared));
    AView.ClearedSumma = FormatMoney(ClampToInt32(APost.SummaCleared));

    AView.Pressure = QString::number(APost.DevHighPress) + " бар";
    AView.WaterTemperature = QString::number(APost.WaterTemper) + " °С";
    AView.WaterFlow = QString::number(APost.DevWaterRashod) + " л/м";
    AView.Pumps = {Pump(1, APost.DevPowerPena, APost.DevTypePena),
                   Pump(2, APost.DevPowerVosk, APost.DevTypeVosk),
                   Pump(3, APost.DevPowerNasos3, APost.DevTypeNasos3),
                   Pump(4, APost.DevPowerNasos4, APost.DevTypeNasos4),
                   Pump(5, APost.DevPowerNasos5, APost.DevTypeNasos5)};
    // Two digits at least here, three in the hint of the error icon: code 10 reads "0A" here and
    // "00A" there.
    AView.Error = "Ошибка: " + Hex(APost.ErrorCode, 2);
    AView.MasterState = "Сост. ведущ: " + QString::number(APost.StateCodeMaster);
    AView.SlaveState = "Сост. ведом: " + QString::number(APost.StateCodeSlave);
    AView.MotoHours = "Моточас: " + QString::number(APost.DevMotoHours);

    AView.Engine = APost.EngineState
                       ? TPanelIcon{kPictureEngineOn, "Состояние электромотора: Включен", true}
                       : TPanelIcon{kPictureEngineOff, "Состояние электромотора: Отключен", true};
    AView.Errors = APost.ErrorCode == 0
                       ? TPanelIcon{kPictureNoErrors, "Ошибок нет", true}
                       : TPanelIcon{kPictureErrors, "Ошибки: " + Hex(APost.ErrorCode, 3), true};
    AView.Link = {kPictureOnline, "На связи", true};
    AView.Payment = PaymentIcon(APost.PaymentType);
    AView.Water = {APost.WaterRunning ? kPictureWaterFlowing : kPictureNoWaterFlow, {}, true};
    // The picture is always set; winter mode only decides whether it is visible.
    AView.Winter = {kPictureWinter, {}, APost.DevWinterMode};
    AView.Test =
        APost.DevTestMode != 0
            ? TPanelIcon{kPictureTestOn, "Режим ТЕСТ " + QString::number(APost.DevTestMode), true}
            : TPanelIcon{kPictureTestOff, "Режим ТЕСТ отключен", true};
}

// Counterpart of DescribeOnline: it puts a placeholder into the same texts and icons, so the last
// values of a lost post do not pass for current ones. The bonus text stays empty, and the payment
// and winter icons are hidden. A reading added to one of the two functions needs its entry in the
// other.
void DescribeOffline(TSelectedPostView& AView) {
    AView.Money = kNone;
    AView.Program = kNone;
    AView.NoneClearedSumma = kNone;
    AView.ClearedSumma = kNone;
    AView.Pressure = kNone;
    AView.WaterTemperature = kNone;
    AView.WaterFlow = kNone;
    for (int i = 0; i < TSelectedPostView::kPumps; ++i) {
        AView.Pumps[size_t(i)] = QString("Насос %1: ---").arg(i + 1);
    }
    AView.Error = "Код ошибки: --";
    AView.MasterState = "Сост. ведущ: --";
    AView.SlaveState = "Сост. ведом: --";
    AView.MotoHours = "Наработка: --";

    AView.Engine = {kPictureEngineOff, "Нет данных", true};
    AView.Errors = {kPictureErrorsUnknown, "Ошибки", true};
    AView.Link = {kPictureNoLink, "Нет связи", true};
    AView.Payment = {kPicturePaymentOther, {}, false};
    AView.Water = {kPictureNoWaterFlow, {}, true};
    AView.Winter = {kPictureWinter, {}, false};
    AView.Test = {kPictureTestOff, "Нет данных", true};
}

} // namespace

quint32 TPinView::Rgb() const {
    switch (Colour) {
    case Green:
        return kGreen;
    case Grey:
        return kGrey;
    case Silver:
        // Silver has no return of its own, so it and any value outside the enumeration end at the
        // last line.
        break;
    }
    return kSilver;
}

TSelectedPostView DescribeSelectedPost(const TFrameDevice& APost, const TConfigData& AConfig) {
    TSelectedPostView view;
    // State is a set of flags, so the online and test conditions are masked out of it separately
    // and can hold together.
    view.Online = (APost.State & TFrameDevice::kStateOnline) != 0;
    const bool version5 = APost.DevBoardVersion.load() == 5;
    const bool testMode = (APost.State & TFrameDevice::kStateTest) != 0;

    view.Name = APost.Caption;
    if (view.Online) {
        DescribeOnline(APost, view);
    } else {
        DescribeOffline(view);
    }
    view.ExtraPumpsShown = version5;

    // A counter is awaited while its last request is later than its last update: requested at 500
    // and updated at 300 gives the awaited colour, and an update at 500 or later brings back the
    // normal one.
    view.NoneClearedColor = APost.TimeRequestSummaNoneCleared > APost.TimeUpdateSummaNoneCleared
                                ? TSelectedPostView::kCounterAwaited
                                : TSelectedPostView::kCounterShown;
    view.ClearedColor = APost.TimeRequestSummaCleared > APost.TimeUpdateSummaCleared
                            ? TSelectedPostView::kCounterAwaited
                            : TSelectedPostView::kCounterShown;

    view.AskCounters.Enabled = view.Online;
    view.Pause.Enabled = view.Online;
    view.Pay.Enabled = view.Online && !testMode;
    // A return needs money on the post, whereas paying in is possible at a sum of 0 too; test mode
    // rules out both.
    view.Return.Enabled = view.Online && !testMode && APost.Summa != 0;
    // Test mode can be switched only at a sum of 0 and only when the settings do not tie it to
    // cards. The check mark is set independently, so it also shows while the button is disabled.
    view.TestMode.Enabled = AConfig.TestModeUseCards == 0 && view.Online && APost.Summa == 0;
    view.TestMode.Checked = testMode;
    view.Setup.Enabled = true;
    view.Programs.Enabled = view.Online && APost.Summa != 0;

    // The frame stays until the last command is marked as answered, online or not.
    view.Bordered = !APost.IsLastCmdAnswd;

    view.Statistics = {
        "Передано успешно: " + QString::number(APost.StatisticCmdTxOk),
        "Передано без повторов: " + QString::number(APost.StatisticCmdTxOk0Retry),
        "Передано 1 повтор: " + QString::number(APost.StatisticCmdTxOk1Retry),
        "Передано 2 повтора: " + QString::number(APost.StatisticCmdTxOk2Retry),
        "Нет подтвержд: " + QString::number(APost.ErrorCmdNoTxCount),
        "Потерь связи: " + QString::number(APost.StatisticOffline),
    };

    // Configured captions replace the standard ones; an empty entry keeps
    // the standard caption, so no caption of another post stays behind.
    const auto& captions =
        version5 ? APost.DeviceConfig.StateNewCaptions : APost.DeviceConfig.Captions;
    // Button numbers start at 0 and the configured captions are used from entry 1, so button 0
    // takes entry 1 and button 13 takes entry 14.
    for (int i = 0; i < TSelectedPostView::kProgramButtons; ++i) {
        const QString& configured = captions[size_t(i + 1)];
        view.ProgramCaptions[size_t(i)] =
            configured.isEmpty() ? QString::fromUtf8(kProgramButtonCaptions[i]) : configured;
    }

    if (AConfig.DebugInfo == 1) {
        view.DebugShown = true;
        for (int i = 0; i < 8; ++i) {
            const quint32 value = APost.DevDebugInfo[size_t(i)];
            // The width follows the position: 10 is shown as "0A" in rows 0 to 3, "000A" in rows 4
            // and 5, and "0000000A" in rows 6 and 7.
            const int digits = i < 4 ? 2 : (i < 6 ? 4 : 8);
            view.DebugRows.push_back({QString::number(value), Hex(value, digits)});
        }
        // The ninth row uses its two columns differently: the measured value stands beside the
        // configured one, which is held in hundredths, so 22050 reads "220.50".
        view.DebugRows.push_back({QString::number(APost.DevMeasUFloat, 'f', 2),
                                  QString::number(APost.DeviceConfig.ConfigMeasU / 100.0, 'f', 2)});
    }

    view.PinGroups = version5 ? std::array<QString, 3>{"OUT_1-8", "OUT_9-16", "IN"}
                              : std::array<QString, 3>{"OUT_1-12", "IN_ 13-20", "PUMP_1-3_220V"};
    view.Pins = DescribePins(APost, view.Online, version5);
    return view;
}
