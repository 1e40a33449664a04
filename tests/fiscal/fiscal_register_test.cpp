/*
 * Checks TFiscalRegister over its kinds of register: a simulated serial device, a vendor driver
 * replaced by a fake, and the kinds that show the receipt on screen or print nothing. The driver
 * is called directly, so its result is known when DoCheck returns. The serial register works
 * through a link in the background, so the tests wait for the simulator to see each operation.
 * Create builds the register for one kind, and the tests then call TimerFRTick by hand to step the
 * state polling and the shift renewal. The global configuration is saved and restored around each
 * test.
 */
#include "data/config.h"
#include "data/rfid_card.h"
#include "fiscal/fiscal_register.h"
#include "fiscal/link_fr_thread.h"
#include "sim_fiscal_register.h"
#include "support/wait_for.h"

#include <QSignalSpy>
#include <gtest/gtest.h>

namespace {

// A vendor driver as its contract describes it: records what it was asked
// and answers as told.
class TFakeDriver : public TFiscalDriver {
public:
    // Lives in the fixture, not in the driver, because the register owns the driver made by the
    // factory. Tests can thus change the answers and read the calls while the driver is in use.
    struct TScript {
        bool Fail = false;
        TState State;
        QList<TReceipt> Checks;
        QStringList Calls;
    };
    explicit TFakeDriver(TScript& AScript) : FScript(AScript) {}

    bool PrintCheck(const TReceipt& AReceipt, QString* AError) override {
        // The receipt is recorded even when the call is told to fail, so Checks counts attempts
        // and not printed receipts.
        FScript.Checks.append(AReceipt);
        return Result("check", AError);
    }
    bool PrintReturn(const TReceipt&, QString* AError) override { return Result("return", AError); }
    bool CancelCheck(QString* AError) override { return Result("cancel", AError); }
    bool OpenSmena(QString* AError) override { return Result("open", AError); }
    bool CloseSmena(QString* AError) override { return Result("close", AError); }
    bool SmenaReport(QString* AError) override { return Result("report", AError); }
    bool GetState(TState* AState, QString* AError) override {
        *AState = FScript.State;
        return Result("state", AError);
    }
    bool SetConnectParams(int, int, QString* AError) override { return Result("connect", AError); }

private:
    // Logs the call before deciding its outcome, so failed calls appear in Calls as well. The
    // error text is written on failure alone.
    bool Result(const QString& ACall, QString* AError) {
        FScript.Calls.append(ACall);
        if (FScript.Fail) {
            *AError = QStringLiteral("FR2: 115 err: нет бумаги");
        }
        return !FScript.Fail;
    }
    TScript& FScript;
};

class FiscalRegisterTest : public testing::Test {
protected:
    void SetUp() override {
        FSaved = Config.Snapshot();
        Config.Update([](TConfigData& c) {
            c.UseFR = 1;
            c.Valuta = 0;
            c.ValutaDotPos = 0;
            c.NDS = 5;
            c.NalogFR = 1;
            c.PrintReportFR = 0;
            c.AutoReopenFR = 1;
            c.UseAutomaticFR = 0;
        });
    }
    void TearDown() override {
        // The register goes first, since its link may still be talking to the simulator. The
        // configuration is restored last, when nothing built on it is left.
        FRegister.reset();
        if (FSimStarted) {
            FSim.Stop();
        }
        Config.Update([this](TConfigData& c) { c = *FSaved; });
    }

    // FUseFakeDriver and the currency must be set before this call. The simulator is opened for
    // type 1 alone, with short poll and reply times so that the waits in the tests end quickly.
    void Create(int ATypeFR) {
        Config.Update([ATypeFR](TConfigData& c) { c.TypeFR = ATypeFR; });
        TLinkFRSettings settings;
        if (ATypeFR == 1) {
            QString error;
            ASSERT_TRUE(FSim.Open(&error));
            FSim.Start();
            FSimStarted = true;
            settings.PortName = FSim.StationPath();
            settings.PollIntervalMs = 100;
            settings.ReplyTimeoutMs = 300;
            settings.LoopPauseMs = 5;
            settings.DrainQuietMs = 5;
        }
        TFiscalDriverFactory factory;
        if (FUseFakeDriver) {
            // The driver gets a reference to FDriver, which outlives it because TearDown destroys
            // the register before the fixture's members go.
            factory = [this](int, QString*) { return std::make_unique<TFakeDriver>(FDriver); };
        } else {
            factory = CreatePlatformFiscalDriver;
        }
        FRegister = std::make_unique<TFiscalRegister>(settings, factory);
        // The state timer is driven by hand through TimerFRTick.
        FRegister->Start(3600 * 1000);
    }

    std::shared_ptr<const TConfigData> FSaved;
    devsim::TSimFiscalRegister FSim;
    bool FSimStarted = false;
    bool FUseFakeDriver = false;
    TFakeDriver::TScript FDriver;
    std::unique_ptr<TFiscalRegister> FRegister;
};

TEST_F(FiscalRegisterTest, DoCheckPerRegisterKind) {
    struct Case {
        int TypeFR;
        int Result;
    };
    // 2 and 4: the vendor drivers cannot be created here, so nothing is
    // printed and the call says so; 3 shows the receipt; others print nothing.
    for (const Case c : {Case{2, 0}, Case{3, 1}, Case{4, 0}, Case{0, 0}, Case{5, 0}}) {
        SCOPED_TRACE(c.TypeFR);
        Create(c.TypeFR);
        QSignalSpy screen(FRegister.get(), &TFiscalRegister::ScreenReceipt);
        EXPECT_EQ(FRegister->DoCheck(150, 1, nullptr, QStringLiteral("Мойка"), {}), c.Result);
        // Never shown from inside the caller.
        EXPECT_EQ(screen.size(), 0);
        if (c.TypeFR == 3) {
            // The signal arrives later, from the event loop, hence no receipt right after the call
            // and one after the wait. With currency 0 the amount of 150 is shown unscaled.
            ASSERT_TRUE(WaitFor([&] { return screen.size() == 1; }));
            EXPECT_EQ(screen[0][0].toString(), QStringLiteral("Печать чека: 150 RUB Контакты: "));
        }
        EXPECT_EQ(FRegister->DoSmenaOpen(), 0);
        // Destroys the register before the next turn builds another, so two never exist side by
        // side.
        FRegister.reset();
    }
}

TEST_F(FiscalRegisterTest, SerialRegisterPrintsTenthUnitAmountsInHundredths) {
    Config.Update([](TConfigData& c) { c.Valuta = 1; });
    Create(1);
    EXPECT_EQ(FRegister->DoCheck(1255, 1, nullptr, QStringLiteral("Мойка"), {}), 1);
    ASSERT_TRUE(WaitFor([this] { return FSim.Printed().size() == 1; }));
    // With currency 1 the amount is in tenths: 1255 means 125.5, which is 12550 hundredths, the
    // unit the register takes. A zero amount is refused at once with 0.
    EXPECT_EQ(FSim.Printed()[0].Total, 12550);
    EXPECT_EQ(FRegister->DoCheck(0, 1, nullptr, QStringLiteral("Мойка"), {}), 0);
}

TEST_F(FiscalRegisterTest, DriverGetsHundredthsAndItsErrorIsAFailure) {
    Config.Update([](TConfigData& c) { c.Valuta = 7; });
    FUseFakeDriver = true;
    Create(2);
    TRFIDCard card;
    card.Phone = QStringLiteral(" 9001234567 ");
    EXPECT_EQ(FRegister->DoCheck(1255, 3, &card, QStringLiteral("x"), {}), 1);
    ASSERT_EQ(FDriver.Checks.size(), 1);
    EXPECT_EQ(FDriver.Checks[0].Summa, 12550);
    EXPECT_EQ(FDriver.Checks[0].PaymentType, 3);
    // The phone number is trimmed and gets the +7 prefix before it reaches the driver as the
    // contact. The payment type 3 passes through unchanged.
    EXPECT_EQ(FDriver.Checks[0].Contact, QStringLiteral("+79001234567"));

    FDriver.Fail = true;
    EXPECT_EQ(FRegister->DoCheck(100, 1, nullptr, QStringLiteral("x"), {}), 0);
    EXPECT_EQ(FRegister->DoSmenaOpen(), 0);
    EXPECT_EQ(FRegister->DoSmenaClose(), 0);
}

TEST_F(FiscalRegisterTest, DriverStateGoesOfflineAfterThreeFailuresAndRenewsAnExpiredShift) {
    FUseFakeDriver = true;
    Create(2);
    FDriver.State = {2, true, false, 7};
    TFRIndicator indicator = FRegister->TimerFRTick();
    EXPECT_TRUE(indicator.Online);
    EXPECT_EQ(indicator.Hint, QStringLiteral("Online (02) смн: откр"));

    FDriver.Fail = true;
    FRegister->TimerFRTick();
    // The second failure in a row still counts as on line; the third, on the next line, reports
    // the lost link.
    EXPECT_TRUE(FRegister->TimerFRTick().Online);
    EXPECT_EQ(FRegister->TimerFRTick().Text, QStringLiteral("Нет связи"));

    FDriver.Fail = false;
    FDriver.State = {3, true, true, 7};
    // Drops the state calls made so far, so that the list at the end holds the renewal alone.
    FDriver.Calls.clear();
    Config.Update([](TConfigData& c) { c.PrintReportFR = 1; });
    // One good answer is enough to be on line again after the three failures. This tick also finds
    // the shift past its 24 hours and closes it.
    EXPECT_EQ(FRegister->TimerFRTick().Hint, QStringLiteral("Online (03) смн: откр Прошло 24час"));
    FDriver.State = {4, false, false, 7};
    // This tick sees the closed shift and opens a new one. The script goes on reporting it closed,
    // yet the next tick asks for the state and does not open again.
    FRegister->TimerFRTick();
    FRegister->TimerFRTick();
    // Closed (not merely reported) although a report was configured, then
    // opened; nothing more once the shift is fresh.
    EXPECT_EQ(FDriver.Calls, (QStringList{"state", "close", "state", "open", "state"}));
}

TEST_F(FiscalRegisterTest, ExpiredShiftOnTheSerialRegisterIsRenewedOnce) {
    Config.Update([](TConfigData& c) { c.PrintReportFR = 1; });
    Create(1);
    QSignalSpy failed(FRegister.get(), &TFiscalRegister::ReceiptFailed);
    // The link needs a moment for its first exchange, so the tick is repeated until it reports the
    // register on line.
    ASSERT_TRUE(WaitFor([this] { return FRegister->TimerFRTick().Online; }));
    FSim.ExpireSmena();
    // A result of 1 means the serial link took the receipt, not that it was printed. The refusal
    // comes later through ReceiptFailed, with the code 0x16 kept in the state.
    EXPECT_EQ(FRegister->DoCheck(100, 1, nullptr, QStringLiteral("x"), {}), 1);
    ASSERT_TRUE(WaitFor([&] { return failed.size() == 1; }));
    EXPECT_EQ(FRegister->State().Snapshot().LastErrorCode, 0x16);
    // The refused receipt was cancelled on the register.
    ASSERT_TRUE(WaitFor([this] {
        for (const auto& request : FSim.Requests()) {
            if (request.Cmd == 0x10) {
                return true;
            }
        }
        return false;
    }));

    // Forgets the refused receipt and its cancelling, so that the operations counted below belong
    // to the renewal.
    FSim.ClearRequests();
    // The error is shown by one tick, which also clears it: the code is 0 right afterwards.
    EXPECT_TRUE(FRegister->TimerFRTick().Text.endsWith(QStringLiteral(" ОШ:x16")));
    EXPECT_EQ(FRegister->State().Snapshot().LastErrorCode, 0);
    // Closing takes place in the background. The next tick must find the shift closed, or it would
    // have no reason to open a new one.
    ASSERT_TRUE(WaitFor([this] { return !FSim.IsSmenaOpen(); }));
    FRegister->TimerFRTick();
    ASSERT_TRUE(WaitFor([this] { return FSim.IsSmenaOpen(); }));
    // Two more ticks with a fresh shift must add nothing: the list still holds the four codes of
    // one closing and one opening.
    FRegister->TimerFRTick();
    FRegister->TimerFRTick();
    ASSERT_TRUE(WaitFor([this] { return FSim.Operations().size() == 4; }));
    QList<quint8> codes;
    for (const auto& request : FSim.Operations()) {
        codes.append(request.Cmd);
    }
    EXPECT_EQ(codes, (QList<quint8>{0x29, 0x2A, 0x21, 0x22}));
    // With the report configured the closing report is printed.
    EXPECT_EQ(FSim.Operations()[0].Data.toHex(), QByteArray("00"));
    EXPECT_EQ(FSim.SmenaNumber(), 2);

    EXPECT_EQ(FRegister->DoCheck(100, 1, nullptr, QStringLiteral("x"), {}), 1);
    // One receipt in all has been printed, so the refused one was not sent again after the
    // renewal.
    ASSERT_TRUE(WaitFor([this] { return FSim.Printed().size() == 1; }));
}

} // namespace
