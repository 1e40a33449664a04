/*
 * Drives the card list window and the new-card dialog through mouse clicks and key strokes, then
 * checks the fields shown and the balances stored. Message boxes, file choices and the login are
 * answered by recording objects, so no test stops at a modal window. A click passes through the
 * login to the window's action and on to the database, which the tests read directly. The login is
 * refused unless a test sets Accept, and that has to happen before the click that asks for it.
 */
#include "bus/frame_template.h"
#include "data/config.h"
#include "data/database/accounting_fixture.h"
#include "recording_printer.h"
#include "support/wait_for.h"
#include "test_frame.h"
#include "windows/new_rfid_card_dialog.h"
#include "windows/rfid_cards_window.h"
#include "windows/window_messages.h"

#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableView>
#include <QTest>

namespace {

// Answers the boxes and file choices, and records what was shown.
class TAnsweringMessages : public TWindowMessages {
public:
    // The prefix tells the kind of box, so one list checks kind, text and order together.
    void Information(const QString& AText) override { Shown << "i:" + AText; }
    void Warning(const QString& AText) override { Shown << "w:" + AText; }
    void Error(const QString& AText) override { Shown << "e:" + AText; }
    bool Confirm(const QString& AText) override {
        Shown << "?:" + AText;
        return ConfirmAnswer;
    }
    QString SaveFileName(const QString&, const QString&) override {
        // Counts open and save requests together. Zero shows that access was refused before a file
        // was asked for.
        ++FileAsked;
        return FileName;
    }
    QString OpenFileName(const QString&, const QString&) override {
        ++FileAsked;
        return FileName;
    }
    QStringList Shown;
    bool ConfirmAnswer = true;
    QString FileName;
    int FileAsked = 0;
};

// The login dialog: answers with the configured credentials, or cancels.
class TAnsweringLogin : public TLoginPrompt {
public:
    // Fills in the credentials even when it answers with a cancel, so the caller has to go by the
    // result.
    bool Execute(QString& ALogin, QString& APassword) override {
        ++Asked;
        ALogin = Login;
        APassword = Password;
        return Accept;
    }
    bool Accept = false;
    QString Login = "admin";
    QString Password = "secret";
    int Asked = 0;
};

class TCardWindowsTest : public TAccountingTest {
protected:
    void SetUp() override {
        FSaved = Config.Snapshot();
        // Tests below depend on these numbers: 100 is the sum offered for an unknown card, and 20
        // is the number of seconds the new-card dialog stays open.
        Config.Update([](TConfigData& c) {
            c.Valuta = 0;
            c.UseFR = 1;
            c.UseIndividualBonusRFID = 0;
            c.RFIDCardSummaOnce = 100;
            c.TimeWaitAddNewCard = 20;
        });
        TAccountingTest::SetUp();
        // Matches the answers of TAnsweringLogin, so setting Accept is enough to get administrator
        // rights.
        TUser admin;
        admin.Name = "admin";
        admin.Password = "secret";
        admin.Role = kRoleAdministrator;
        ASSERT_EQ(Block->InsertUser(admin), 1);
        Block->SetLoginPrompt(&Login);
    }
    void TearDown() override {
        // Block holds a pointer to the Login member, so it is detached first, while Login still
        // exists.
        Block->SetLoginPrompt(nullptr);
        TAccountingTest::TearDown();
        Config.Update([this](TConfigData& c) { c = *FSaved; });
    }

    // Real key events, because setText does not emit textEdited. Selecting all and deleting first
    // removes text the window has filled in, such as the offered sum.
    static void Type(QLineEdit* AEdit, const QString& AText) {
        AEdit->setFocus();
        AEdit->selectAll();
        QTest::keyClick(AEdit, Qt::Key_Delete);
        QTest::keyClicks(AEdit, AText);
    }
    // -1 means there is no such card, which a balance of 0 could not tell.
    int Balance(const QString& number) {
        TRFIDCard card;
        return Block->FindRFIDCardByNumber(number, card) ? card.Summa : -1;
    }

    TAnsweringMessages Messages;
    TAnsweringLogin Login;
    TRecordingPrinter Printer;

private:
    std::shared_ptr<const TConfigData> FSaved;
};

TEST_F(TCardWindowsTest, CardListRefusesEditingImportAndExportWithoutTheRight) {
    TFormRFIDCards form(*Block);
    form.SetMessages(&Messages);
    form.show();
    EXPECT_FALSE(form.PanelAction->isVisible());
    QTest::mouseClick(form.btnAdminMode, Qt::LeftButton);
    EXPECT_FALSE(form.IsAdminMode());
    QTest::mouseClick(form.btnImport, Qt::LeftButton);
    QTest::mouseClick(form.btnExport, Qt::LeftButton);
    // One refusal per click, and the login is asked anew each time: a cancelled login is not
    // remembered.
    EXPECT_EQ(Messages.Shown, QStringList(3, "e:Доступ запрещен!"));
    EXPECT_EQ(Messages.FileAsked, 0);
    EXPECT_EQ(Login.Asked, 3);
}

TEST_F(TCardWindowsTest, CardListAddsAndTopsUpThroughItsFields) {
    Login.Accept = true;
    TFormRFIDCards form(*Block);
    form.SetMessages(&Messages);
    form.show();
    QTest::mouseClick(form.btnAdminMode, Qt::LeftButton);
    ASSERT_TRUE(form.IsAdminMode());
    ASSERT_TRUE(form.PanelAction->isVisible());

    Type(form.editNumber, "16777217");
    Type(form.editName, "Ivan");
    Type(form.editSumma, "250");
    QTest::mouseClick(form.btnNew, Qt::LeftButton);
    EXPECT_EQ(Messages.Shown, QStringList{"i:Карта добавлена"});
    // The typed number is 2^24 + 1 and is stored by its low 24 bits, hence as 1.
    EXPECT_EQ(Balance("1"), 250);
    ASSERT_EQ(form.Model().CardCount(), 1);
    EXPECT_EQ(form.IdCard(), form.Model().Card(0).DB_Id);

    // A post pays 50 while the operator looks at the card: the typed top-up
    // lands on the stored balance.
    int balance = 0;
    // 250 - 50 leaves 200 in the database while the window still shows 250. Adding 30 must give
    // 230, not 280.
    ASSERT_EQ(Block->MoveRFIDCardMoneyDB(form.IdCard(), -50, 50, 2, 0, 1, "1", balance), 0);
    Type(form.editAdd, "30");
    QTest::mouseClick(form.btnUpdate, Qt::LeftButton);
    EXPECT_EQ(Balance("1"), 230);
    EXPECT_EQ(Printer.Checks.size(), 2);

    // Only the name changed: the balance shown (stale) is not written back.
    ASSERT_EQ(Block->MoveRFIDCardMoneyDB(form.IdCard(), -10, 10, 2, 0, 1, "1", balance), 0);
    Type(form.editName, "Petr");
    QTest::mouseClick(form.btnUpdate, Qt::LeftButton);
    EXPECT_EQ(Balance("1"), 220);
}

TEST_F(TCardWindowsTest, DeskReadOfAnUnknownCardOffersItAndAutoAddsInAdminMode) {
    TFormRFIDCards form(*Block);
    form.SetMessages(&Messages);
    form.ShowCard("4711");
    EXPECT_TRUE(form.PanelNotFound->isVisible());
    EXPECT_EQ(form.editNumber->text(), "4711");
    EXPECT_EQ(form.editSumma->text(), "100");
    // Reading an unknown card only fills in the fields; nothing is stored yet.
    EXPECT_EQ(Balance("4711"), -1);

    Login.Accept = true;
    QTest::mouseClick(form.btnAdminMode, Qt::LeftButton);
    QTest::mouseClick(form.checkAutoAdd, Qt::LeftButton);
    EXPECT_FALSE(form.btnNew->isEnabled());
    // Differs from the offered 100, so the balance below shows which field was used.
    Type(form.editAutoSumma, "40");
    form.ShowCard("4712");
    EXPECT_EQ(Balance("4712"), 40);
    EXPECT_EQ(form.PanelNotFound->text(), "Карта добавлена");
    // Adding on read prints no receipt and books no payment, unlike adding with the button.
    EXPECT_TRUE(Printer.Checks.isEmpty());
    EXPECT_EQ(Value("SELECT COUNT(*) FROM PAYMENTS").toInt(), 0);

    // The second read finds the card, so it is selected instead of added.
    form.ShowCard("4712");
    EXPECT_FALSE(form.PanelNotFound->isVisible());
    EXPECT_EQ(form.IdCard(), form.Model().Card(form.Model().RowOfNumber("4712")).DB_Id);
}

TEST_F(TCardWindowsTest, DeskReadShowsTheReadCardAfterTheNewListGetsTheFocus) {
    for (const QString& number : QStringList{"5001", "5002", "5003"}) {
        TRFIDCard card;
        card.Name = "holder " + number;
        card.Summa = 10;
        card.IsActive = 1;
        // Written straight to the database, before any window exists, so each window has to load
        // the cards itself.
        ASSERT_GT(Block->AddRFIDCardDB(card, number), 0);
    }
    // As the desk reader opens it: a new window, the card shown at once, then
    // the window and its list get the focus. A known card stays shown and
    // selected; an unknown one stays in the fields with no row selected.
    const struct {
        QString Read;
        QString Name;
        bool Known;
    } cases[] = {{"5002", "holder 5002", true}, {"9999", "", false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Read.toStdString());
        TFormRFIDCards form(*Block);
        form.SetMessages(&Messages);
        form.ShowCard(c.Read);
        QApplication::setActiveWindow(&form);
        // Focus reaches the list only in an active window. An item view that gets the focus
        // without a current row picks one by itself, and that must not replace the card on
        // display. For the unknown card only the selection is checked, since the current row may
        // move.
        ASSERT_TRUE(QTest::qWaitForWindowActive(&form));
        form.gridCards->setFocus(Qt::OtherFocusReason);
        QCoreApplication::processEvents();

        EXPECT_EQ(form.editNumber->text(), c.Read);
        EXPECT_EQ(form.editName->text(), c.Name);
        const QModelIndexList selected = form.gridCards->selectionModel()->selectedRows();
        if (c.Known) {
            const int row = form.Model().RowOfNumber(c.Read);
            EXPECT_EQ(form.gridCards->currentIndex().row(), row);
            ASSERT_EQ(selected.size(), 1);
            EXPECT_EQ(selected.first().row(), row);
        } else {
            EXPECT_TRUE(selected.isEmpty());
        }
    }
}

TEST_F(TCardWindowsTest, NewCardDialogRegistersTheCardAndCountsDown) {
    TFormNewRFIDCard dialog(*Block);
    dialog.SetMessages(&Messages);
    QList<bool> saved;
    QObject::connect(&dialog, &TFormNewRFIDCard::CardSaved,
                     [&saved](TFrameTemplate*, bool AAdded) { saved << AAdded; });
    TTestFrame frame(bus::TDeviceKind::Post, 0, 1);
    TRFIDCard card;
    card.Number = 9001;
    // The dialog raises a global flag while it is open; saving and running out of time must both
    // clear it.
    dialog.ShowDialog(&frame, card, true, false, true, true);
    EXPECT_TRUE(NewCardDialogOpen);
    EXPECT_EQ(dialog.btnClose->text(), "Закрыть (20)");
    EXPECT_FALSE(dialog.btnInfo->isVisible());
    Type(dialog.editName, "Novyi");
    Type(dialog.editAdd, "60");
    QTest::mouseClick(dialog.btnSave, Qt::LeftButton);
    EXPECT_FALSE(NewCardDialogOpen);
    EXPECT_EQ(Balance("9001"), 60);
    // Exactly one signal, with true for a card that was added.
    EXPECT_EQ(saved, QList<bool>{true});

    // Nobody answers: the dialog closes by itself after the wait.
    card.Number = 9002;
    dialog.ShowDialog(&frame, card, true, false, true, true);
    // 21 seconds on the test clock exceed the wait of 20. WaitFor then gives the dialog up to 3
    // real seconds to notice and close.
    Clock.Advance(21000);
    EXPECT_TRUE(WaitFor([&] { return !dialog.isVisible(); }, 3000));
    EXPECT_FALSE(NewCardDialogOpen);
    // Closing by itself must not register the card.
    EXPECT_EQ(Balance("9002"), -1);
}

} // namespace
