/*
 * Tests the operator's money actions in the main window: paying in, returning the rest, refusals,
 * the administrator check, the advertising link and receipts. A simulated post answers on the bus,
 * and a real database shows what was booked. Handlers of the buttons are called directly; when one
 * opens the amount dialog, an answer scheduled beforehand types into it. Booking follows the
 * post's acknowledgement, so successful payments are awaited, while refusals are checked at once.
 */
#include "bus/link_thread.h"
#include "data/access_control.h"
#include "data/clock.h"
#include "data/config.h"
#include "data/database/db_connection.h"
#include "device_simulator.h"
#include "devices/post/frame_device.h"
#include "fiscal/receipt_printer.h"
#include "sim_wash_post.h"
#include "station/station.h"
#include "station/ui/main_window.h"
#include "support/temp_folder.h"
#include "support/test_database.h"
#include "support/wait_for.h"
#include "windows/money_dialog.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QLabel>
#include <QLineEdit>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

namespace {

// Answers the operator's message boxes and remembers them.
class TRecordedMessages : public TOperatorMessages {
public:
    void Error(const QString& text) override { Errors.append(text); }
    // Keeps the text and returns the preset answer, so a test can check the question and choose
    // the reply.
    bool Confirm(const QString& text) override {
        Questions.append(text);
        return Answer;
    }
    QStringList Errors;
    QStringList Questions;
    bool Answer = true;
};

// The main window with one wash post on the simulated bus and a real
// database in the data folder.
class MainWindowMoneyTest : public testing::Test {
protected:
    void SetUp() override {
        FSaved = Config.Snapshot();
        ASSERT_EQ(CreateBaseDatabase(FData.File("database.fdb")), "");
        QString error;
        // Comes before the configuration, which takes the port path from the open simulator.
        ASSERT_TRUE(FSim.Open({}, 57600, &error)) << error.toStdString();
        auto post = std::make_unique<devsim::TSimWashPost>(1, 80);
        post->LongStatus = true;
        FSim.AddDevice(std::move(post));
        FSim.Start();
        Config.Update([this](TConfigData& c) {
            c.DataFilePath = FData.Path();
            c.XMLConfigFilePath = FData.Path();
            c.ComPort = FSim.StationPath();
            c.DevicesCount = 1;
            c.DeviceData.assign(1, DefaultDeviceData());
            c.DeviceData[0].NetAddr = 1;
            c.UseRFID = 0;
            c.UseLogs = 0;
            c.Valuta = 0;
            c.SetPasswordMoney = 0;
        });
        FWindow = std::make_unique<TFormMain>();
        // Set before the data module is created, so that even a start-up message cannot block the
        // test.
        FWindow->SetOperatorMessages(&FMessages);
        FWindow->CreateDataModule({}, [](int) {});
        // The window owns the post's frame; the pointer ends with the window in TearDown.
        FPost = FWindow->CurrentDeviceFrame();
        ASSERT_NE(FPost, nullptr);
        ASSERT_TRUE(WaitFor([&] { return FPost->IsOnline(); })) << "the post answers";
    }
    void TearDown() override {
        // The window still uses the bus and the configuration, so it is destroyed before either is
        // taken away.
        FWindow.reset();
        FSim.Stop();
        Config.Update([this](TConfigData& c) { c = *FSaved; });
    }

    // Types `amount` into the amount dialog once it is open and confirms it;
    // `whileOpen` runs first.
    void AnswerAmount(int amount, std::function<void()> whileOpen = {}) {
        // Call this before the handler that opens the dialog: the handler blocks, and the timer
        // fires in the dialog's event loop. The values are captured by copy because this function
        // has returned by then, and the window as context drops the call if it is destroyed first.
        QTimer::singleShot(0, FWindow.get(), [this, amount, whileOpen] {
            if (whileOpen) {
                whileOpen();
            }
            QLineEdit* field = FWindow->FormMoney().SummaEdit();
            // The key events go to the field itself, and Return then confirms the dialog, which
            // lets the blocked handler continue.
            field->setFocus();
            QTest::keyClicks(field, QString::number(amount));
            QTest::keyClick(field, Qt::Key_Return);
        });
    }

    TSqlRows Rows(const QString& sql) {
        // Each call opens a connection of its own, so it sees what the station has committed and
        // not its unfinished transactions.
        TDbConnection sql_;
        QString error;
        EXPECT_TRUE(sql_.Open({FData.File("database.fdb"), "SYSDBA", QString()}, &error));
        return sql_.Select(sql).value_or(TSqlRows{});
    }

    // The rows once `count` of them are there (money is booked when the
    // post acknowledged its command).
    TSqlRows WaitRows(const QString& sql, int count) {
        TSqlRows rows;
        // The result of the wait is not reported: after a timeout the rows found so far are
        // returned, and the caller's check of their number fails.
        WaitFor([&] {
            rows = Rows(sql);
            return rows.size() >= count;
        });
        return rows;
    }

    QList<QByteArray> AmountCommands() {
        QList<QByteArray> found;
        for (const QByteArray& packet : FSim.ReceivedBy(1)) {
            // The second byte tells the command. The length is checked first, because shorter
            // packets may be among those received.
            if (packet.size() >= 2 && static_cast<quint8>(packet[1]) == 0x81) {
                found.append(packet);
            }
        }
        return found;
    }

    std::shared_ptr<const TConfigData> FSaved;
    TTempFolder FData;
    devsim::TDeviceSimulator FSim;
    TRecordedMessages FMessages;
    std::unique_ptr<TFormMain> FWindow;
    TFrameDevice* FPost = nullptr;
};

TEST_F(MainWindowMoneyTest, PayBooksTheCreditAndSendsTheAmount) {
    // Only schedules the typing; the dialog itself appears in the next call.
    AnswerAmount(500);
    FWindow->btnDevPayClick();
    EXPECT_TRUE(FMessages.Errors.isEmpty()) << FMessages.Errors.join('|').toStdString();

    const TSqlRows payments =
        WaitRows("SELECT SUMMA, OPERATION, PAY_TYPE, DEVICE_ID, NET_ADDR FROM PAYMENTS", 1);
    ASSERT_EQ(payments.size(), 1);
    // Device ID and bus address differ: the first post has ID 0 and answers at address 1.
    EXPECT_EQ(payments[0], (TSqlRow{500, 1, 1, 0, 1}));
    bool logged = false;
    // The log also holds other events, so the entry is searched for and not expected at a fixed
    // place.
    for (const TSqlRow& row : Rows("SELECT EVENT_TYPE, INFO FROM LOGS")) {
        logged |= row[0].toInt() == 6 && row[1].toString() == "Оплата 500 RUB наличными Пост ID=0";
    }
    EXPECT_TRUE(logged);
    EXPECT_EQ(FPost->PaymentType, 1);

    ASSERT_TRUE(WaitFor([&] { return !AmountCommands().isEmpty(); }));
    const QByteArray command = AmountCommands().first();
    // The checks below read up to index 4, so a shorter packet must end the test here.
    ASSERT_GE(command.size(), 5);
    // The amount is sent with the high byte first: 500 is 1 × 256 + 244, so the bytes are 0x01 and
    // 0xF4.
    EXPECT_EQ(static_cast<quint8>(command[2]) * 256 + static_cast<quint8>(command[3]), 500);
    EXPECT_TRUE(static_cast<quint8>(command[4]) & 0x80) << "cash may be paid out";
}

TEST_F(MainWindowMoneyTest, OverTheLimitBooksNothing) {
    // Money arrives at the post while the operator types.
    AnswerAmount(5000, [this] { FPost->Summa = 6000; });
    FWindow->btnDevPayClick();
    // The 6000 arrived after the dialog had opened and before it was confirmed. With the typed
    // 5000 that makes 11000, so the check has to use the post's sum at confirmation.
    EXPECT_EQ(FMessages.Errors, QStringList({"Общая сумма поста превышает допустимую!"}));
    EXPECT_TRUE(Rows("SELECT ID FROM PAYMENTS").isEmpty());
}

// The pay-out is recorded in flight and the return command queued; it is
// booked once the post acknowledges it (here it never does).
TEST_F(MainWindowMoneyTest, ReturnInStateFiveRecordsThePayOutAndSendsTheReturn) {
    FSim.Stop(); // the post falls silent, so its state stays as set here
    FPost->State = 5;
    FPost->Summa = 300;
    // The bonus is not paid out in cash: of 300, the 50 bonus stay out and 250 are recorded below.
    FPost->SummaBonus = 50;
    FWindow->btnDevReturnClick();
    // The recorded answer is yes by default, so the return goes on after this question.
    EXPECT_EQ(FMessages.Questions, QStringList({"Вернуть клиенту остаток денег?"}));
    const TSqlRows inFlight =
        Rows("SELECT SUMMA, OPERATION, PAY_TYPE, IN_FLIGHT FROM MONEY_IN_FLIGHT");
    ASSERT_EQ(inFlight.size(), 1);
    // The row marks the pay-out as still in flight, while the payments table stays empty until the
    // acknowledgement.
    EXPECT_EQ(inFlight[0], (TSqlRow{250, 4, 1, 1}));
    EXPECT_TRUE(Rows("SELECT ID FROM PAYMENTS").isEmpty()) << "not before the post acknowledged";
    // The transmit ring is shared with the link thread, so its slots are examined under the post's
    // mutex.
    std::lock_guard lock(FPost->Mutex());
    bool queued = false;
    for (const TBuf& slot : FPost->BufferTx) {
        // The return command has two bytes, the second being 0x80. The whole ring is searched,
        // since its slot is not known.
        queued |= slot.Len == 2 && slot.Buf[1] == 0x80;
    }
    EXPECT_TRUE(queued);
}

TEST_F(MainWindowMoneyTest, FullRingRefusesTheCreditBeforeBooking) {
    // Nobody empties the ring while the test fills it.
    for (const auto& thread : FWindow->Station().LinkThreads()) {
        // A running link thread would send from the ring and free slots again, and the payment
        // could then succeed.
        thread->Stop();
    }
    {
        // The lock ends with this block, before the click, because the payment has to look into
        // the same ring.
        std::lock_guard lock(FPost->Mutex());
        for (TBuf& slot : FPost->BufferTx) {
            slot.Len = 2; // every slot taken
        }
    }
    AnswerAmount(100);
    FWindow->btnDevPayClick();
    EXPECT_EQ(FMessages.Errors,
              QStringList({"Не удалось отправить команду - буфер передатчика занят!"}));
    // The command is queued before money is booked, so a full ring leaves no payment without a
    // command.
    EXPECT_TRUE(Rows("SELECT ID FROM PAYMENTS").isEmpty());
}

} // namespace

namespace {

// Types the first service code with the current time into the login dialog.
class TServiceCodeLogin : public TLoginPrompt {
public:
    bool Execute(QString& login, QString& password) override {
        ++Shown;
        login = "Admin";
        // The service code is followed by the hour and minute of the current clock, for example
        // 0905 at five past nine.
        password = Config->ServiceCode1 + CurrentClock().Now().toString("HHmm");
        return Confirm;
    }
    int Shown = 0;
    bool Confirm = true;
};

TEST_F(MainWindowMoneyTest, ServiceButtonNeedsTheAdministratorToSwitchOn) {
    TServiceCodeLogin login;
    FWindow->Station().DataBlock()->SetLoginPrompt(&login);
    login.Confirm = false;
    FWindow->btnServiceClick();
    // A cancelled login leaves the mode off, so the next click tries to switch it on again.
    EXPECT_FALSE(FWindow->Station().AdminMode()) << "a cancelled login";
    login.Confirm = true;
    FWindow->btnServiceClick();
    EXPECT_TRUE(FWindow->Station().AdminMode());
    FWindow->btnServiceClick();
    EXPECT_FALSE(FWindow->Station().AdminMode());
    // Three clicks make two prompts: one cancelled, one confirmed, none for switching off.
    EXPECT_EQ(login.Shown, 2) << "switching off asks nothing";
}

TEST_F(MainWindowMoneyTest, MoneyProtectedByTheAdministrator) {
    // Changed while the window exists, so the protection has to be read at each payment and not
    // once at the start.
    Config.Update([](TConfigData& c) { c.SetPasswordMoney = 1; });
    TServiceCodeLogin login;
    login.Confirm = false;
    FWindow->Station().DataBlock()->SetLoginPrompt(&login);
    // No amount is scheduled here: the refusal comes before the amount dialog opens, which would
    // otherwise wait for input.
    FWindow->btnDevPayClick();
    EXPECT_EQ(FMessages.Errors, QStringList({"Доступ запрещен!"}));
    EXPECT_TRUE(Rows("SELECT ID FROM PAYMENTS").isEmpty());

    login.Confirm = true;
    AnswerAmount(200);
    FWindow->btnDevPayClick();
    EXPECT_EQ(WaitRows("SELECT SUMMA FROM PAYMENTS", 1).size(), 1);
}

} // namespace

namespace {

TEST_F(MainWindowMoneyTest, AdvertisingLinkShownAfterTheDatabaseOpens) {
    EXPECT_TRUE(FWindow->AdLinkLabel()->isHidden()) << "no data.txt";
    // The first window has already decided about its label; the stored link is picked up by a
    // window whose data module is created later.
    ASSERT_EQ(FWindow->Station().DataBlock()->SetAdLinkEncripted("https://example.org/?a=1&b=<2>"),
              1);
    TFormMain second;
    second.CreateDataModule({}, [](int) {});
    EXPECT_FALSE(second.AdLinkLabel()->isHidden());
    // The link is escaped in both the address and the visible text, so & becomes &amp; and the
    // angle brackets cannot form a tag of their own.
    EXPECT_EQ(second.AdLinkLabel()->text(), "<a href=\"https://example.org/?a=1&amp;b=&lt;2&gt;\">"
                                            "https://example.org/?a=1&amp;b=&lt;2&gt;</a>");
}

// Records the receipts asked for.
class TReceiptRecorder : public TReceiptPrinter {
public:
    // Keeps sum, payment type and printed text joined by slashes, so one string comparison covers
    // a receipt. The result 1 lets the payment continue.
    int DoCheck(int ASumma, int APaymentType, const TRFIDCard*, const QString& APrintStr,
                const QString&) override {
        Checks.append(QString::number(ASumma) + "/" + QString::number(APaymentType) + "/" +
                      APrintStr);
        return 1;
    }
    int DoReturn(int, int, const QString&, const QString&, const QString&) override { return 0; }
    int DoCancelReceipt() override { return 0; }
    int DoSmenaOpen() override { return 0; }
    int DoSmenaClose() override { return 0; }
    int DoSmenaReport() override { return 0; }
    QStringList Checks;
};

TEST_F(MainWindowMoneyTest, CreditPrintsAReceiptWhenTheRegisterIsUsed) {
    TReceiptRecorder recorder;
    // With the product name cleared, the receipt carries the text expected below, with the post's
    // number at its end.
    Config.Update([](TConfigData& c) {
        c.UseFR = 1;
        c.TovarNameFR.clear();
    });
    InstallReceiptPrinter(&recorder);
    AnswerAmount(500);
    FWindow->btnDevPayClick();
    // The recorder is a local object, so it is uninstalled as soon as the payment handler has
    // returned.
    InstallReceiptPrinter(nullptr);
    // Checked without waiting, as the receipt is asked for within the click and not after the
    // post's acknowledgement.
    EXPECT_EQ(recorder.Checks, QStringList({"500/1/Мойка авто - Пост №1"}));

    Config.Update([](TConfigData& c) { c.UseFR = 0; });
    // Installed again so that a missing receipt can come only from the setting, not from a missing
    // printer.
    InstallReceiptPrinter(&recorder);
    AnswerAmount(100);
    FWindow->btnDevPayClick();
    InstallReceiptPrinter(nullptr);
    // The one entry is left from the first payment; the second added nothing.
    EXPECT_EQ(recorder.Checks.size(), 1) << "no register in use: no receipt";
}

} // namespace
