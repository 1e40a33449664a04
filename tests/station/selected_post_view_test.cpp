/*
 * Tests DescribeSelectedPost, which turns a post frame and the configuration into plain data for
 * display. No window or bus is needed: a test writes the frame's fields, calls View and compares
 * texts, icons, button states and pins. Each call describes the fields as they are at that moment,
 * so a later change to FPost or FConfig needs a new View. The link state and the board version are
 * the two inputs that change the most, and both are run through tables of cases.
 */
#include "data/config.h"
#include "data/money.h"
#include "devices/post/frame_device.h"
#include "station/selected_post_view.h"

#include <gtest/gtest.h>

namespace {

class SelectedPostViewTest : public testing::Test {
protected:
    void SetUp() override { FPost.Caption = "Пост 3"; }

    // Replaces State as a whole, so flags set earlier, such as test mode, are gone.
    void Online(qint32 ASumma) {
        FPost.State = TFrameDevice::kStateOnline;
        FPost.Summa = ASumma;
    }
    TSelectedPostView View() const { return DescribeSelectedPost(FPost, FConfig); }
    // Returns null when no hint matches, which the tests also use to show that a pin is absent.
    // The pointer leads into AView, so with a temporary, as in Pin(View(), ...), it may be used
    // only within the same statement.
    const TPinView* Pin(const TSelectedPostView& AView, const QString& AHint) const {
        for (const TPinView& pin : AView.Pins) {
            if (pin.Hint == AHint) {
                return &pin;
            }
        }
        return nullptr;
    }

    TFrameDevice FPost{2, 3};
    TConfigData FConfig;
};

// One row: three inputs, then the expected button states. Pause also stands for the button that
// asks for the counters, and TestPressed is the checked state, not the enabled one.
struct TButtonCase {
    const char* Name;
    qint32 State;
    qint32 Summa;
    int TestModeUseCards;
    bool Pay, Return, Pause, Test, TestPressed, Programs;
};

TEST_F(SelectedPostViewTest, ButtonsFollowLinkMoneyAndTestMode) {
    // In State, 0x1 is the link and 0x800 the test mode, so 0x801 is both. On line, money turns on
    // the programs and turns off the test button; return also needs test mode to be off. Pay
    // depends on the link and test mode, not on money. In the first row the 500 changes nothing,
    // as the post is off line.
    const TButtonCase cases[] = {
        {"off line", 0, 500, 0, false, false, false, false, false, false},
        {"on line, empty", 0x1, 0, 0, true, false, true, true, false, false},
        {"on line, money", 0x1, 500, 0, true, true, true, false, false, true},
        {"test by cards", 0x1, 0, 1, true, false, true, false, false, false},
        {"test mode", 0x801, 0, 0, false, false, true, true, true, false},
        {"test mode, money", 0x801, 200, 0, false, false, true, false, true, true},
    };
    for (const TButtonCase& c : cases) {
        SCOPED_TRACE(c.Name);
        FPost.State = c.State;
        FPost.Summa = c.Summa;
        FConfig.TestModeUseCards = c.TestModeUseCards;
        const TSelectedPostView view = View();
        EXPECT_EQ(view.Pay.Enabled, c.Pay);
        EXPECT_EQ(view.Return.Enabled, c.Return);
        EXPECT_EQ(view.Pause.Enabled, c.Pause);
        EXPECT_EQ(view.AskCounters.Enabled, c.Pause);
        EXPECT_EQ(view.TestMode.Enabled, c.Test);
        EXPECT_EQ(view.TestMode.Checked, c.TestPressed);
        EXPECT_EQ(view.Programs.Enabled, c.Programs);
        // Setup stays on in each row, off line included.
        EXPECT_TRUE(view.Setup.Enabled);
    }
}

TEST_F(SelectedPostViewTest, OffLineShowsNoDataAndSilverPins) {
    // The fields hold values that would show on line, so the dashes below prove that the link
    // state wins over data left from before.
    FPost.Summa = 700;
    FPost.SummaBonus = 50;
    // With each bit set, a pin that ignored the link state would come out green and not silver.
    FPost.Ports.fill(0xFF);
    FPost.PaymentType = 1;
    FPost.DevWinterMode = true;
    const TSelectedPostView view = View();
    EXPECT_EQ(view.Name, "Пост 3");
    for (const QString& text : {view.Money, view.Program, view.NoneClearedSumma, view.ClearedSumma,
                                view.WaterTemperature, view.WaterFlow}) {
        EXPECT_EQ(text, "---");
    }
    EXPECT_EQ(view.Bonus, "");
    EXPECT_EQ(view.Pumps[0], "Насос 1: ---");
    EXPECT_EQ(view.Pumps[4], "Насос 5: ---");
    EXPECT_EQ(view.Error, "Код ошибки: --");
    EXPECT_EQ(view.MotoHours, "Наработка: --");
    EXPECT_EQ(view.Link, (TPanelIcon{kPictureNoLink, "Нет связи", true}));
    EXPECT_EQ(view.Errors, (TPanelIcon{kPictureErrorsUnknown, "Ошибки", true}));
    EXPECT_EQ(view.Engine, (TPanelIcon{kPictureEngineOff, "Нет данных", true}));
    EXPECT_EQ(view.Test, (TPanelIcon{kPictureTestOff, "Нет данных", true}));
    // Both icons have a reason to show, a payment type and winter mode, but they stay hidden
    // without the link.
    EXPECT_FALSE(view.Payment.Visible);
    EXPECT_FALSE(view.Winter.Visible);
    ASSERT_FALSE(view.Pins.empty());
    for (const TPinView& pin : view.Pins) {
        EXPECT_EQ(pin.Colour, TPinView::Silver) << pin.Hint.toStdString();
    }
}

TEST_F(SelectedPostViewTest, OnLineTextsAndIcons) {
    Online(1500);
    FPost.SummaBonus = 30;
    FPost.SummaCleared = 900;
    FPost.WaterTemper = -3;
    FPost.DevPowerPena = 40;
    FPost.DevTypePena = 1;
    FPost.DevPowerVosk = 55;
    FPost.StateCodeMaster = 7;
    FPost.DevMotoHours = 1234;
    FPost.EngineState = true;
    FPost.PaymentType = 2;
    FPost.DevTestMode = 3;
    FPost.IsLastCmdAnswd = false;
    FPost.StatisticOffline = 4;
    const TSelectedPostView view = View();
    EXPECT_EQ(view.Money, FormatMoney(1500));
    EXPECT_EQ(view.Bonus, "Бонусы: " + FormatMoney(30));
    EXPECT_EQ(view.Program, "Готов");
    EXPECT_EQ(view.ClearedSumma, FormatMoney(900));
    // The letter after the degree sign is the Cyrillic one, written as an escape because it looks
    // the same as the Latin C and would otherwise be easy to mistype.
    EXPECT_EQ(view.WaterTemperature, "-3 °\u0421");
    // Type 1 reads as disc control. The second pump's type is left at its default, which reads as
    // phase control.
    EXPECT_EQ(view.Pumps[0], "Насос 1: 40% (диск)");
    EXPECT_EQ(view.Pumps[1], "Насос 2: 55% (фаза)");
    EXPECT_EQ(view.MasterState, "Сост. ведущ: 7");
    EXPECT_EQ(view.MotoHours, "Моточас: 1234");
    EXPECT_EQ(view.Engine,
              (TPanelIcon{kPictureEngineOn, "Состояние электромотора: Включен", true}));
    EXPECT_EQ(view.Errors, (TPanelIcon{kPictureNoErrors, "Ошибок нет", true}));
    EXPECT_EQ(view.Link, (TPanelIcon{kPictureOnline, "На связи", true}));
    EXPECT_EQ(view.Payment.Picture, kPicturePayment2);
    EXPECT_EQ(view.Test, (TPanelIcon{kPictureTestOn, "Режим ТЕСТ 3", true}));
    // The border comes from IsLastCmdAnswd being false.
    EXPECT_TRUE(view.Bordered);
    ASSERT_EQ(view.Statistics.size(), 6);
    EXPECT_EQ(view.Statistics[5], "Потерь связи: 4");
}

TEST_F(SelectedPostViewTest, ErrorCodeHasTwoDigitsInTheLabelAndThreeInTheHint) {
    Online(0);
    FPost.ErrorCode = 0x1A2;
    EXPECT_EQ(View().Error, "Ошибка: 1A2");
    EXPECT_EQ(View().Errors, (TPanelIcon{kPictureErrors, "Ошибки: 1A2", true}));
    // A short code shows the padding: 0x0B becomes 0B in the label and 00B in the hint, while
    // 0x1A2 above fills both.
    FPost.ErrorCode = 0x0B;
    EXPECT_EQ(View().Error, "Ошибка: 0B");
    EXPECT_EQ(View().Errors.Hint, "Ошибки: 00B");
}

TEST_F(SelectedPostViewTest, PinsAreGreenWhenSetAndGreyWhenClear) {
    Online(0);
    FPost.Ports[0] = 0x01;
    // 0x08 is bit 3, which the view shows as pin G3. Ports[0] has only bit 0 set, so F0 is green
    // and F1 stays grey.
    FPost.Ports[10] = 0x08;
    const TSelectedPostView view = View();
    EXPECT_EQ(Pin(view, "PinF0-KEY_PAUSE_PIN1")->Colour, TPinView::Green);
    EXPECT_EQ(Pin(view, "PinF1-KEY_STATUS_1_PIN2")->Colour, TPinView::Grey);
    EXPECT_EQ(Pin(view, "PING3-KEY_MENU_MANUAL_PIN50")->Colour, TPinView::Green);
    EXPECT_EQ(Pin(view, "PortG0-OUT_STATUS_9_PIN53")->Colour, TPinView::Grey);
    // A pin that has been given no colour is silver, the same as off line.
    EXPECT_EQ(TPinView{}.Rgb(), 0xC0C0C0u);

    // The С in the port name is a Cyrillic letter here, unlike in the names of the board table
    // below. Pin compares the hints exactly, so a Latin C would find nothing.
    const TPinView* ledTest = Pin(view, "PortС0-LED_STATUS_TEST_PIN32");
    ASSERT_NE(ledTest, nullptr);
    EXPECT_EQ(ledTest->Byte, 3);
    EXPECT_EQ(ledTest->Bit, 0);
    const TPinView* out14 = Pin(view, "PortD4-OUT_STATUS_14_PIN36");
    ASSERT_NE(out14, nullptr);
    EXPECT_EQ(out14->Byte, 4);
    EXPECT_EQ(out14->Bit, 4);
    EXPECT_NE(Pin(view, "PortС6-LED_STATUS_9_PIN26"), nullptr);
    EXPECT_NE(Pin(view, "PinK6-KEY_STATUS_14_PIN15"), nullptr);

    EXPECT_NE(Pin(view, "PinK7-KEY_STATUS_TEST_PIN16"), nullptr);
    // With this serial version G4, read from byte 1, bit 7, appears in place of the K7 pin found
    // just above.
    FPost.SerialVersionString = "V3R";
    const TSelectedPostView withR = View();
    ASSERT_NE(Pin(withR, "PinG4"), nullptr);
    EXPECT_EQ(Pin(withR, "PinG4")->Byte, 1);
    EXPECT_EQ(Pin(withR, "PinG4")->Bit, 7);
    EXPECT_EQ(Pin(withR, "PinK7-KEY_STATUS_TEST_PIN16"), nullptr);
}

// Byte13Bit2 and Byte15Bit0 hold the hint expected at that place in Ports: the place stays the
// same while its name depends on the board version.
struct TBoardCase {
    int Version;
    bool ExtraPumps;
    const char* FirstGroup;
    const char* Byte13Bit2;
    const char* Byte15Bit0;
    bool Pump220Shown;
    bool MotorPinsShown;
};

TEST_F(SelectedPostViewTest, BoardVersionChoosesPumpsAndPinTables) {
    // Version 0 expects the same tables as version 4; of these cases only version 5 has the extra
    // pumps and its own names.
    const TBoardCase cases[] = {
        {5, true, "OUT_1-8", "PortC2-OUT_GND_FREE_PIN3", "PortB0-OUT_GND_FREE_PIN12", true, false},
        {4, false, "OUT_1-12", "PortC2-OUT_GND_FREE_2_PIN3", "PortB0-IN_MANUAL_DRIVE_PUMP1_PIN15",
         false, true},
        {0, false, "OUT_1-12", "PortC2-OUT_GND_FREE_2_PIN3", "PortB0-IN_MANUAL_DRIVE_PUMP1_PIN15",
         false, true},
    };
    for (const TBoardCase& c : cases) {
        SCOPED_TRACE(c.Version);
        // Pumps, groups and pins must follow the board version alone, so each version is tried
        // both off line and on line.
        for (const bool online : {false, true}) {
            FPost.State = online ? TFrameDevice::kStateOnline : 0;
            FPost.DevBoardVersion = c.Version;
            const TSelectedPostView view = View();
            EXPECT_EQ(view.ExtraPumpsShown, c.ExtraPumps);
            EXPECT_EQ(view.PinGroups[0], c.FirstGroup);
            const TPinView* pin = Pin(view, c.Byte13Bit2);
            ASSERT_NE(pin, nullptr);
            EXPECT_EQ(pin->Byte, 13);
            EXPECT_EQ(pin->Bit, 2);
            pin = Pin(view, c.Byte15Bit0);
            ASSERT_NE(pin, nullptr);
            EXPECT_EQ(pin->Byte, 15);
            EXPECT_EQ(pin->Bit, 0);
            // A pin that the board lacks stays in the list with Visible false, so Pin finds it for
            // each version and the result can be used without a null check.
            EXPECT_EQ(Pin(view, "PortB5-PUMP_220V")->Visible, c.Pump220Shown);
            EXPECT_EQ(Pin(view, "PortA7-OUT_GND_FREE_15_MOTOR1_PIN9")->Visible, c.MotorPinsShown);
            // The same shapes whatever the version, so a panel keeps its shapes.
            EXPECT_EQ(view.Pins.size(), View().Pins.size());
        }
    }
    FPost.DevBoardVersion = 5;
    EXPECT_EQ(Pin(View(), "PortA3-IN_ADC_AU")->Byte, 14);
    EXPECT_EQ(Pin(View(), "PortA3-IN_ADC_AU")->Bit, 3);
    FPost.DevBoardVersion = 1;
    EXPECT_EQ(Pin(View(), "PortD7-OUT_PUMP_11_PUMP3")->Byte, 16);
}

TEST_F(SelectedPostViewTest, CaptionsColoursAndDebugRows) {
    Online(0);
    // Captions are indexed from 1 and shown from 0, so Captions[1] appears as the first program.
    // StateNewCaptions counts only for board version 5: here its entry 2 is ignored and the second
    // program keeps its default name, and after the switch below it is the other way round.
    FPost.DeviceConfig.Captions[1] = "Вода";
    FPost.DeviceConfig.StateNewCaptions[2] = "Тёплая";
    // A request later than the last update, 2.0 against 1.0, means that the value is still awaited
    // and gives the colour 0x804000. Equal times give plain black, 0.
    FPost.TimeRequestSummaCleared = 2.0;
    FPost.TimeUpdateSummaCleared = 1.0;
    FPost.TimeRequestSummaNoneCleared = 1.0;
    FPost.TimeUpdateSummaNoneCleared = 1.0;
    TSelectedPostView view = View();
    EXPECT_EQ(view.ProgramCaptions[0], "Вода");
    EXPECT_EQ(view.ProgramCaptions[1], "Тепл. вода");
    EXPECT_EQ(view.ProgramCaptions[13], "Состояние 14");
    EXPECT_EQ(view.ClearedColor, 0x804000u);
    EXPECT_EQ(view.NoneClearedColor, 0u);
    EXPECT_FALSE(view.DebugShown);

    FPost.DevBoardVersion = 5;
    FConfig.DebugInfo = 1;
    // Eight numbers make the first eight rows, each in decimal and in hex: 0x1F reads 31 and 1F.
    // The hex width depends on the row, so 0xABC is padded to 0ABC.
    FPost.DevDebugInfo = {0x1F, 0, 0, 0, 0xABC, 0, 0xDEADBEEF, 0};
    FPost.DevMeasUFloat = 12.5;
    FPost.DeviceConfig.ConfigMeasU = 1230;
    view = View();
    EXPECT_EQ(view.ProgramCaptions[0], "Хол. вода");
    EXPECT_EQ(view.ProgramCaptions[1], "Тёплая");
    ASSERT_EQ(view.DebugRows.size(), 9u);
    EXPECT_EQ(view.DebugRows[0].Decimal, "31");
    EXPECT_EQ(view.DebugRows[0].Hex, "1F");
    EXPECT_EQ(view.DebugRows[4].Hex, "0ABC");
    EXPECT_EQ(view.DebugRows[6].Hex, "DEADBEEF");
    // The ninth row holds no hex number: its columns show the measured value, 12.5, and the
    // configured one, where 1230 hundredths read 12.30.
    EXPECT_EQ(view.DebugRows[8].Decimal, "12.50");
    EXPECT_EQ(view.DebugRows[8].Hex, "12.30");
}

} // namespace
