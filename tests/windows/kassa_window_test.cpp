/*
 * Drives the cashier window with mouse clicks and key events and checks what a sale leaves behind.
 * Clicks on TFormKassa reach TKassaSale, which stores the order through TDataBlock in a database
 * made for the test, asks the printer for a receipt and queues commands for the posts. Tests read
 * those queues and change FRobot.Summa themselves to imitate a payment. SetUp builds database,
 * data block, sale and window in that order, and TearDown goes in reverse because the window uses
 * the sale and the sale uses the data block. Time-outs follow the manual clock, while the window's
 * polling needs real waiting.
 */
#include "data/clock.h"
#include "data/config.h"
#include "data/database/data_block.h"
#include "devices/post/frame_device.h"
#include "fiscal/receipt_printer.h"
#include "station/station_settings.h"
#include "support/recorded_messages.h"
#include "support/temp_folder.h"
#include "support/test_database.h"
#include "support/wait_for.h"
#include "windows/kassa_sale.h"
#include "windows/kassa_window.h"

#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <gtest/gtest.h>

namespace {

// Records the receipts the cashier asks for.
class TRecordingPrinter : public TReceiptPrinter {
public:
    struct TCall {
        int Summa;
        int PaymentType;
        QString Text;
    };
    int DoCheck(int ASumma, int APaymentType, const TRFIDCard*, const QString& APrintStr,
                const QString&) override {
        Checks.append({ASumma, APaymentType, APrintStr});
        return 1;
    }
    int DoReturn(int, int, const QString&, const QString&, const QString&) override { return 0; }
    int DoCancelReceipt() override { return 0; }
    int DoSmenaOpen() override { return 0; }
    int DoSmenaClose() override { return 0; }
    int DoSmenaReport() override { return 0; }
    QList<TCall> Checks;
};

// Sub-codes of the 0x1A commands queued for a post: 1 outputs, 5 cashless
// payment; and 0x80 for a returned sum.
QList<int> Queued(TFrameDevice& APost) {
    QList<int> codes;
    std::lock_guard lock(APost.Mutex());
    // Slots of length 0 are empty and skipped. A 0x1A command gets its sub-code added, so bytes
    // 0x1A and 5 give 0x1A05; other commands stay a bare byte such as 0x80.
    for (const TBuf& slot : APost.BufferTx) {
        if (slot.Len != 0) {
            codes.append(slot.Buf[1] == 0x1A ? 0x1A00 + slot.Buf[2] : slot.Buf[1]);
        }
    }
    return codes;
}

class KassaWindowTest : public testing::Test {
protected:
    void SetUp() override {
        // Taken first because a failed ASSERT below ends SetUp early: GoogleTest then skips the
        // test body but still runs TearDown, which reads FSaved.
        FSaved = Config.Snapshot();
        InstallClock(&FClock);
        ASSERT_EQ(CreateBaseDatabase(FData.File("database.fdb")), "");
        Config.Update([this](TConfigData& c) {
            c.DataFilePath = FData.Path();
            c.XMLConfigFilePath = FData.Path();
            c.UseLogs = 0;
            c.Valuta = 0;
            c.UseFR = 1;
            c.PrintCheckFromDevice = 0;
            c.TovarNameFR.clear();
        });
        // The settings are taken from a Config snapshot at this point, so the paths have to be set
        // by now.
        FDataBlock = std::make_unique<TDataBlock>(DataBlockSettingsFromConfig(*Config.Snapshot()),
                                                  FMessages);
        FDataBlock->SetWaitFunction([](int) {});
        FDataBlock->DataModuleCreate();
        ASSERT_TRUE(FDataBlock->IsConnected());

        // Program 1 goes with the ColdWater price of 300 and program 2 with the HotWater price of
        // 500; the tests count on these pairs.
        FRobot.DeviceConfig.DeviceType = 1;
        FRobot.DeviceConfig.Captions[1] = QStringLiteral("Эконом");
        FRobot.DeviceConfig.Captions[2] = QStringLiteral("Стандарт");
        FRobot.DeviceConfig.ConfigPriceColdWater = 300;
        FRobot.DeviceConfig.ConfigPriceHotWater = 500;
        FSale = std::make_unique<TKassaSale>(FDataBlock.get(), FPrinter);
        FSale->SetRobotPost(&FRobot);
        FSale->SetBarrierPost(&FBarrier);
        // Reads the field at the time of the call, so a test can put another car before the camera
        // by assigning FCameraPlate.
        FSale->SetPlateSource([this] { return FCameraPlate; });
        FWindow = std::make_unique<TFormKassa>(*FSale);
        FWindow->SetWarningHandler([this](const QString& AText) { FWarnings.append(AText); });
        // Needed for the isVisible checks, which report false for a panel whose window was not
        // shown.
        FWindow->show();
    }
    void TearDown() override {
        FWindow.reset();
        FSale.reset();
        FDataBlock.reset();
        InstallClock(nullptr);
        Config.Update([this](TConfigData& c) { c = *FSaved; });
    }

    void Click(QPushButton* AButton) { QTest::mouseClick(AButton, Qt::LeftButton); }
    void TypePlate(const QString& APlate) {
        FWindow->AutoNumberEdit()->clear();
        FWindow->AutoNumberEdit()->setFocus();
        // Plates hold Cyrillic letters: typed as key events with their text.
        for (const QChar ch : APlate) {
            QTest::sendKeyEvent(QTest::Click, FWindow->AutoNumberEdit(), Qt::Key_unknown,
                                QString(ch), Qt::NoModifier);
        }
    }
    void TypeSumma(const QString& AKeys) {
        // Each character must name a key on the window's pad; "299" is three clicks.
        for (const QChar key : AKeys) {
            Click(FWindow->KeyButton(QString(key)));
        }
    }

    std::shared_ptr<const TConfigData> FSaved;
    TManualClock FClock{QDateTime(QDate(2026, 6, 15), QTime(12, 0))};
    TTempFolder FData;
    TRecordedMessages FMessages;
    std::unique_ptr<TDataBlock> FDataBlock;
    TFrameDevice FRobot{0, 1};
    TFrameDevice FBarrier{1, 2};
    TRecordingPrinter FPrinter;
    QString FCameraPlate;
    std::unique_ptr<TKassaSale> FSale;
    std::unique_ptr<TFormKassa> FWindow;
    QStringList FWarnings;
};

TEST_F(KassaWindowTest, CashSaleStoresTheOrderPrintsAndOpensTheBarrier) {
    EXPECT_EQ(FWindow->ProgramButton(2)->text(), QStringLiteral("Стандарт"));
    Click(FWindow->ProgramButton(2));
    // Choosing a program fills in its price, so the cashier need not type a sum.
    EXPECT_EQ(FWindow->SummaEdit()->text(), QStringLiteral("500"));
    EXPECT_EQ(FWindow->PriceLabel()->text(), QStringLiteral("500 RUB"));
    TypePlate(QStringLiteral("А123ВС77"));
    Click(FWindow->NalButton());

    EXPECT_TRUE(FWarnings.isEmpty()) << FWarnings.join(';').toStdString();
    const TArrRobotTasks tasks = FDataBlock->GetNewRobotTasks();
    ASSERT_EQ(tasks.size(), 1);
    EXPECT_EQ(tasks[0].AutoNumber, QStringLiteral("А123ВС77"));
    EXPECT_EQ(tasks[0].Summa, 500);
    EXPECT_EQ(tasks[0].ProgramId, 2);
    EXPECT_EQ(tasks[0].PaymentType, 1);
    EXPECT_EQ(tasks[0].Src, 1);
    ASSERT_EQ(FPrinter.Checks.size(), 1);
    EXPECT_EQ(FPrinter.Checks[0].Summa, 500);
    EXPECT_EQ(FPrinter.Checks[0].PaymentType, 1);
    EXPECT_EQ(FPrinter.Checks[0].Text, QStringLiteral("Мойка авто - кассир"));
    EXPECT_EQ(Queued(FBarrier), QList<int>{0x1A01});
    EXPECT_TRUE(FWindow->History()->toPlainText().contains(
        QStringLiteral("500 RUB > А123ВС77 > Стандарт (500 RUB)")));
    // Entries cleared.
    EXPECT_EQ(FWindow->SummaEdit()->text(), QStringLiteral("0"));
    EXPECT_EQ(FWindow->AutoNumberEdit()->text(), QString());
    EXPECT_EQ(FWindow->ProgramLabel()->text(), QStringLiteral("-"));
}

TEST_F(KassaWindowTest, EntriesAreCheckedInOrder) {
    // Each attempt settles the previous complaint and runs into the next check: sum, program,
    // plate, then price. The last one offers 299 against 300, one short.
    Click(FWindow->NalButton());
    Click(FWindow->ClearButton());
    TypeSumma(QStringLiteral("5"));
    Click(FWindow->NalButton());
    Click(FWindow->ProgramButton(1));
    Click(FWindow->NalButton());
    TypePlate(QStringLiteral("X1"));
    Click(FWindow->KeyButton(QStringLiteral("C")));
    TypeSumma(QStringLiteral("299"));
    Click(FWindow->NalButton());
    EXPECT_EQ(FWarnings, (QStringList{QStringLiteral("Не указана сумма!"),
                                      QStringLiteral("Не выбрана программа!"),
                                      QStringLiteral("Не указан госномер авто!"),
                                      QStringLiteral("Внесенная сумма меньше стоимости "
                                                     "выбранной программы!")}));
    EXPECT_TRUE(FDataBlock->GetNewRobotTasks().isEmpty());
    EXPECT_TRUE(FPrinter.Checks.isEmpty());

    // The exact price is enough; "0" then "," keeps the zero.
    Click(FWindow->KeyButton(QStringLiteral("C")));
    // Program 1 and the plate X1 are still in place after the refusals, so a new sum is all it
    // takes.
    TypeSumma(QStringLiteral("300"));
    Click(FWindow->NalButton());
    EXPECT_EQ(FDataBlock->GetNewRobotTasks().size(), 1);
    TypeSumma(QStringLiteral(","));
    EXPECT_EQ(FWindow->SummaEdit()->text(), QStringLiteral("0,"));
}

TEST_F(KassaWindowTest, CashlessIsConfirmedOnlyByTheExpectedAmountWithThePlateFrozen) {
    Config.Update([](TConfigData& c) { c.PrintCheckFromDevice = 1; });
    Click(FWindow->ProgramButton(1));
    TypePlate(QStringLiteral("В777ОР99"));
    Click(FWindow->BeznalButton());
    ASSERT_TRUE(FWindow->PaymentPanel()->isVisible());
    EXPECT_EQ(FWindow->PaymentLabel()->text(), QStringLiteral("Сумма: 300 RUB"));
    EXPECT_FALSE(FWindow->AutoNumberEdit()->isEnabled());
    EXPECT_EQ(Queued(FRobot), QList<int>{0x1A05});

    // Another car in front of the camera and coins at the post: no effect.
    FCameraPlate = QStringLiteral("Е001КХ50");
    {
        // A rise of 10 is not the 300 awaited, so this must not confirm the payment.
        std::lock_guard lock(FRobot.Mutex());
        FRobot.Summa += 10;
    }
    // Real time has to pass here so the window's polling can run; without it the checks below
    // would pass before anything had a chance to react.
    QTest::qWait(1200);
    EXPECT_TRUE(FWindow->PaymentPanel()->isVisible());
    EXPECT_EQ(FWindow->AutoNumberEdit()->text(), QStringLiteral("В777ОР99"));

    {
        std::lock_guard lock(FRobot.Mutex());
        // Counting from SummaBeforePayment drops the earlier 10, so the rise is exactly the 300
        // awaited.
        FRobot.Summa = FRobot.SummaBeforePayment + 300;
    }
    ASSERT_TRUE(WaitFor([this] { return !FWindow->PaymentPanel()->isVisible(); }, 3000));
    const TArrRobotTasks tasks = FDataBlock->GetNewRobotTasks();
    ASSERT_EQ(tasks.size(), 1);
    EXPECT_EQ(tasks[0].AutoNumber, QStringLiteral("В777ОР99"));
    // Cashless sales carry type 3 and cash sales 1, in the order as well as on the receipt.
    EXPECT_EQ(tasks[0].PaymentType, 3);
    ASSERT_EQ(FPrinter.Checks.size(), 1);
    EXPECT_EQ(FPrinter.Checks[0].PaymentType, 3);
    // The payment is taken back off the post; the barrier opens.
    EXPECT_TRUE(Queued(FRobot).contains(0x80));
    EXPECT_EQ(Queued(FBarrier), QList<int>{0x1A01});
    // Idle again: the camera's plate fills the field.
    ASSERT_TRUE(WaitFor([this] { return FWindow->AutoNumberEdit()->text() == FCameraPlate; }));
}

TEST_F(KassaWindowTest, CashlessWaitEndsAfterMoreThanFiveWholeMinutes) {
    Click(FWindow->ProgramButton(1));
    TypePlate(QStringLiteral("A1"));
    Click(FWindow->BeznalButton());
    // 5 minutes 59 seconds is five whole minutes, which is not yet more than five. One second more
    // makes 360 seconds, six whole minutes, and the wait ends.
    FClock.Advance(359 * 1000);
    QTest::qWait(700);
    EXPECT_TRUE(FWindow->PaymentPanel()->isVisible());
    FClock.Advance(1000);
    ASSERT_TRUE(WaitFor([this] { return !FWindow->PaymentPanel()->isVisible(); }, 2000));
    EXPECT_TRUE(FWindow->AutoNumberEdit()->isEnabled());
    EXPECT_TRUE(FDataBlock->GetNewRobotTasks().isEmpty());
}

TEST_F(KassaWindowTest, APaidOrderThatCannotBeStoredIsKeptAndReported) {
    // Longer than the order table's plate column: the row cannot be written.
    const QString plate(25, QLatin1Char('7'));
    Click(FWindow->ProgramButton(1));
    TypePlate(plate);
    // Storing comes before the other steps: when it fails, no receipt is asked for and no command
    // goes to the barrier, so the cashier can simply try again.
    Click(FWindow->NalButton());
    ASSERT_EQ(FWarnings.size(), 1);
    EXPECT_EQ(FWindow->AutoNumberEdit()->text(), plate) << "entries stay for another try";
    EXPECT_TRUE(FPrinter.Checks.isEmpty());
    EXPECT_TRUE(Queued(FBarrier).isEmpty());

    // The kept program and plate are used again, so this order meets the same storage failure, now
    // with the money already paid.
    Click(FWindow->BeznalButton());
    {
        std::lock_guard lock(FRobot.Mutex());
        FRobot.Summa = FRobot.SummaBeforePayment + 300;
    }
    ASSERT_TRUE(WaitFor(
        [this] {
            return FWindow->History()->toPlainText().contains(QStringLiteral("Заказ не записан"));
        },
        3000));
    // Neither the time-out nor the cancel button drops the paid order.
    FClock.Advance(10 * 60 * 1000);
    // Ten minutes are well past the six at which an unpaid wait ends, and the pause gives the
    // window time to act on it.
    QTest::qWait(700);
    Click(FWindow->CancelPaymentButton());
    EXPECT_TRUE(FWindow->PaymentPanel()->isVisible());
    // One from the cash attempt and one more since, so the long wait has not piled up warnings.
    EXPECT_EQ(FWarnings.size(), 2);
}

TEST_F(KassaWindowTest, WithoutARobotPostTheWindowSaysSo) {
    FSale->SetRobotPost(nullptr);
    Click(FWindow->ProgramButton(1));
    TypePlate(QStringLiteral("A1"));
    TypeSumma(QStringLiteral("100"));
    Click(FWindow->NalButton());
    Click(FWindow->BeznalButton());
    // Three clicks, three warnings. Without a post the program click complains and selects
    // nothing, so the cash sale gets past the sum of 100 and stops at the program, while the
    // cashless sale reports the missing post first.
    ASSERT_EQ(FWarnings.size(), 3);
    EXPECT_TRUE(FWarnings[0].contains(QStringLiteral("Пост кассира")));
    EXPECT_EQ(FWarnings[1], QStringLiteral("Не выбрана программа!"));
    EXPECT_TRUE(FWarnings[2].contains(QStringLiteral("Пост кассира")));
}

} // namespace
