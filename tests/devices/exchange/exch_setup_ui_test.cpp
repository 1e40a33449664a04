/*
 * Drives the terminal setup dialog as an operator would, with key presses and mouse clicks on its
 * widgets, and checks what it says, saves and queues. The dialog finds its frames through a lookup
 * function and asks its questions through TAnswers, so no modal box stops a test. Clicks end in
 * the shared Config and in the transmit rings of the frames; in the other direction a periodic
 * refresh carries values set in a frame to the labels, and the tests wait for it with WaitFor().
 * The fixture builds configuration, frames and dialog in that order and removes them in reverse.
 */
#include "data/config.h"
#include "devices/exchange/frame_ext_device.h"
#include "devices/exchange/ui/exch_setup_dialog.h"
#include "support/temp_folder.h"
#include "support/wait_for.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QSpinBox>
#include <QTabWidget>
#include <QTest>
#include <gtest/gtest.h>
#include <memory>
#include <vector>

namespace {

// Answers the dialog's questions and remembers what it was shown.
class TAnswers : public TFormExchSetup::TQuestions {
public:
    // Messages and questions go into one list, so its order and size tell exactly what the
    // operator saw.
    void Warning(const QString& AText) override { Shown << AText; }
    void Information(const QString& AText) override { Shown << AText; }
    void Error(const QString& AText) override { Shown << AText; }
    bool Confirm(const QString& ATitle, const QString& AText) override {
        // Title and text are joined with a bar, so one string check covers both.
        Shown << ATitle + "|" + AText;
        return ConfirmAnswer;
    }
    QStringList Shown;
    // The answer is No until a test sets it, so an action that needs consent does not go ahead by
    // default.
    bool ConfirmAnswer = false;
};

// Two terminals at 30 and 31 (one decimal currency), a wash post at 33;
// the dialog over their frames, prepared as it opens, administrator mode on.
class ExchSetupDialog : public testing::Test {
protected:
    void SetUp() override {
        FSaved = Config.Snapshot();
        Config.Update([this](TConfigData& c) {
            c = DefaultConfigData();
            c.XMLConfigFilePath = FFolder.Path();
            // Valuta 1 has one decimal, so prices are stored in tenths: the ticket price 20 is
            // shown as 2.0.
            c.Valuta = 1;
            TDeviceData post = DefaultDeviceData();
            post.NetAddr = 33;
            c.DeviceData = {post};
            c.DevicesCount = 1;
            c.UseExchange = 1;
            c.ExchangeCount = 2;
            c.ExchData.clear();
            for (int i = 0; i < 2; ++i) {
                TExchDeviceData d = DefaultExchDeviceData();
                d.NetAddr = quint8(30 + i);
                d.Title = "Разменник " + QString::number(i + 1);
                d.ConfigPriceTicket = quint16(20 + i);
                c.ExchData.push_back(d);
            }
        });
        for (int i = 0; i < 2; ++i) {
            FFrames.push_back(std::make_unique<TFrameExtDevice>());
            FFrames.back()->SetId(i);
            // At version 80 a price takes two bytes; a test lowers the version to provoke a
            // refusal.
            FFrames.back()->DevVersion = 80;
        }
        FDialog = std::make_unique<TFormExchSetup>([this](int AIndex) {
            return AIndex >= 0 && AIndex < int(FFrames.size()) ? FFrames[size_t(AIndex)].get()
                                                               : nullptr;
        });
        // The questions are replaced before anything can ask, and Prepare() runs after
        // configuration, frames and mode are set. The dialog must be shown, because the tests rely
        // on focus, visibility and the refresh.
        FDialog->SetQuestions(&FAnswers);
        FDialog->SetAdminMode(true);
        FDialog->Prepare();
        FDialog->show();
    }
    void TearDown() override {
        // The dialog goes first: its lookup hands out raw pointers to the frames, and a refresh
        // after they are gone would use them.
        FDialog.reset();
        FFrames.clear();
        Config.Update([this](TConfigData& c) { c = *FSaved; });
    }
    // Replaces a field's text the way the operator types it.
    static void Type(QWidget* AField, const QString& AText) {
        // Ctrl+A below selects the old text so that the new text replaces it. The final Tab takes
        // the focus away, which makes a spin box finish reading what was typed.
        AField->setFocus();
        QTest::keyClick(AField, Qt::Key_A, Qt::ControlModifier);
        // One key event carrying the whole text (Cyrillic has no key code).
        QTest::sendKeyEvent(QTest::Click, AField, Qt::Key_unknown, AText, Qt::NoModifier);
        QTest::keyClick(AField, Qt::Key_Tab);
    }
    // Ticks terminal `ARow` in the write list with the space bar.
    void Tick(int ARow) {
        QListWidget* list = FDialog->ListViewDevs;
        list->setFocus();
        list->setCurrentRow(ARow);
        QTest::keyClick(list, Qt::Key_Space);
        // Space toggles the box, so the row must be unticked before the call. A failed ASSERT
        // leaves only Tick(), not the test that called it.
        ASSERT_EQ(list->item(ARow)->checkState(), Qt::Checked);
    }
    static void Click(QPushButton* AButton) { QTest::mouseClick(AButton, Qt::LeftButton); }
    QList<int> Codes(int AIndex) const {
        QList<int> codes;
        const TFrameExtDevice& f = *FFrames[size_t(AIndex)];
        // Goes through the slots as stored, not from StartTx, so checks on these codes should use
        // contains() or expect a single command.
        for (const TBuf& slot : f.BufferTx) {
            if (slot.Len != 0) {
                codes.append(slot.Buf[1]);
            }
        }
        return codes;
    }

    TTempFolder FFolder;
    std::shared_ptr<const TConfigData> FSaved;
    std::vector<std::unique_ptr<TFrameExtDevice>> FFrames;
    TAnswers FAnswers;
    std::unique_ptr<TFormExchSetup> FDialog;
};

TEST_F(ExchSetupDialog, SavingTheShownTerminalLeavesTheOtherOne) {
    EXPECT_EQ(FDialog->GroupPrices->title(), "Цены, BYN");
    EXPECT_EQ(FDialog->ComboBoxDevNumber->itemText(1), "2 разменник (0x1F)");
    EXPECT_EQ(FDialog->SpinEditTicketPrice->value(), 2.0);
    Type(FDialog->EditCaption, "Касса");
    // The spin box reads text in its own locale, so the decimal sign is taken from there. The
    // typed 1.5 is stored as 15.
    Type(FDialog->SpinEditTicketPrice,
         "1" + FDialog->SpinEditTicketPrice->locale().decimalPoint() + "5");
    FDialog->CheckBoxNotUse->setFocus();
    QTest::keyClick(FDialog->CheckBoxNotUse, Qt::Key_Space);
    Click(FDialog->btnSave);

    // A successful save gives no message of its own; the single entry is the question about
    // closing.
    ASSERT_EQ(FAnswers.Shown.size(), 1);
    EXPECT_EQ(FAnswers.Shown[0],
              "Данные сохранены, но не записаны в устройства!|Закрыть окно конфигурации?");
    EXPECT_TRUE(FDialog->isVisible()) << "the operator answered No";
    const auto config = Config.Snapshot();
    EXPECT_EQ(config->ExchData[0].Title, "Касса");
    EXPECT_EQ(config->ExchData[0].ConfigPriceTicket, 15);
    EXPECT_EQ(config->ExchData[0].NotUse, 1);
    EXPECT_EQ(config->ExchData[1].Title, "Разменник 2");
    EXPECT_EQ(config->ExchData[1].ConfigPriceTicket, 21);
    EXPECT_EQ(config->ExchData[1].NotUse, 0);
}

TEST_F(ExchSetupDialog, WriteAllReportsEachTickedTerminal) {
    Click(FDialog->btnSetAll);
    EXPECT_EQ(FAnswers.Shown.value(0), "Не выбраны посты для установки данных");

    Type(FDialog->SpinEditTicketPrice, "3");
    Tick(0);
    Tick(1);
    FFrames[1]->DevVersion = 60;
    // 30 is stored as 300 tenths: the terminal at version 80 takes it, the one at 60 cannot. The
    // price typed last counts, not the 3 entered before the ticks.
    Type(FDialog->SpinEditTicketPrice, "30");
    Click(FDialog->btnSetAll);
    ASSERT_EQ(FAnswers.Shown.size(), 2);
    EXPECT_EQ(FAnswers.Shown[1], "При установке новых даных возникла ошибка\n"
                                 "Разменник 1: передано\n"
                                 "Разменник 2: Цена не передана: 300 вне 0..255");
    // 0x2F ends the chain of a complete write, so terminal 1 got everything. 0x5E carries the
    // ticket price, which terminal 2 must not receive.
    EXPECT_TRUE(Codes(0).contains(0x2F));
    EXPECT_FALSE(Codes(1).contains(0x5E));
    EXPECT_EQ(Config->ExchData[0].ConfigPriceTicket, 300);
}

TEST_F(ExchSetupDialog, ANewAddressMustBeFreeAndConfirmed) {
    // The address field is on the second page, which has to be current for its widgets to take
    // focus and clicks.
    FDialog->Pages->setCurrentIndex(1);
    Type(FDialog->SpinEditNewAddr, "33");
    Click(FDialog->btnSetAddr);
    EXPECT_EQ(FAnswers.Shown.value(0), "Адрес 0x21 уже занят другим устройством");
    Type(FDialog->SpinEditNewAddr, "34");
    // 34 is free, so the dialog goes on to ask, and the test has to answer Yes for the command to
    // go out. The single 0xD6 below also shows that the refused 33 queued nothing.
    FAnswers.ConfirmAnswer = true;
    Click(FDialog->btnSetAddr);
    ASSERT_EQ(FAnswers.Shown.size(), 2);
    EXPECT_TRUE(FAnswers.Shown[1].endsWith("Было [30] станет [34]"));
    EXPECT_EQ(Codes(0), QList<int>{0xD6});
}

TEST_F(ExchSetupDialog, TheRefreshMarksWhatTheTerminalReportsDifferently) {
    FFrames[0]->SetState(1);
    FFrames[0]->IsRxVersion = true;
    // Differs from the configured credit time, which is the default, so the refresh has to paint
    // it red.
    FFrames[0]->DevCreditTime = 99;
    ASSERT_TRUE(WaitFor([&] { return FDialog->LabelReported->text().contains("red"); }));
    EXPECT_TRUE(FDialog->LabelReported->text().contains(
        "Время кредита: <span style='color:red'>99</span>"));
    EXPECT_EQ(Codes(0), QList<int>{0x63}) << "the terminal on line is asked, one step a tick";
    FDialog->hide();
    FFrames[0]->DevCreditTime = 98;
    // Waits longer than one refresh period, so a refresh still running would have put 98 in the
    // label.
    QTest::qWait(TFormExchSetup::kRefreshMs + 200);
    EXPECT_FALSE(FDialog->LabelReported->text().contains("98")) << "no refresh while closed";
}

// The MDB page shows what the terminal reports of its card and banknote
// readers and of its MDB setup, and offers the setup the terminal is not in.
TEST_F(ExchSetupDialog, MDBLabelsShowTheReadersAndTheSetupState) {
    TFrameExtDevice& f = *FFrames[0];
    f.SetState(1);
    f.IsRxVersion = true;
    f.IsMDBPOSActive = true;
    f.MDBPOSMux = 10;
    f.MDBPOSDot = 2;
    f.IsMDBKupurActive = false;
    f.MDBKupurMux = 1;
    f.MDBKupurDot = 0;
    f.DevMDBKupurType = 2;
    f.DevMDBKupurRazmenCount = 7;
    f.DevMDBKupurCount = 15;
    f.DevMDBSetup = 1;
    // With 3 the setup button is enabled; the value 1 further down, one reply short, disables it.
    f.MDBParamsRx = 3;
    // isVisible() is true only for widgets on the current page, so the MDB page is opened before
    // the visibility checks.
    FDialog->Pages->setCurrentIndex(2);
    // Once the refresh has put 15 in this label, the other labels are read without further
    // waiting.
    ASSERT_TRUE(
        WaitFor([&] { return FDialog->LabelMDBKupurCount->text() == "Количество купюр: 15"; }));
    EXPECT_EQ(FDialog->LabelMDBPOS->text(), "<span style='color:green'>POS-терминал. "
                                            "Множитель: 10 Дес. точка: 2</span>");
    EXPECT_EQ(FDialog->LabelMDBKupur->text(), "<span style='color:gray'>Купюроприемник. "
                                              "Множитель: 1 Дес. точка: 0</span>");
    EXPECT_TRUE(FDialog->LabelMDBRazmen->isVisible());
    EXPECT_EQ(FDialog->LabelMDBRazmen->text(), "Количество купюр для сдачи: 7");
    EXPECT_EQ(FDialog->LabelMDBSetup->text(), "Настройка MDB: ручн.");
    EXPECT_EQ(FDialog->btnMDBSetup->text(), "Ручн.");
    EXPECT_TRUE(FDialog->btnMDBSetup->isEnabled());

    // Automatic setup, another banknote reader, one parameter reply missing.
    f.DevMDBKupurType = 1;
    f.DevMDBSetup = 0;
    f.MDBParamsRx = 1;
    ASSERT_TRUE(
        WaitFor([&] { return FDialog->LabelMDBSetup->text() == "Настройка MDB: автомат."; }));
    // The count of notes for change is shown for DevMDBKupurType 2 and hidden for 1.
    EXPECT_FALSE(FDialog->LabelMDBRazmen->isVisible());
    EXPECT_EQ(FDialog->btnMDBSetup->text(), "Автомат.");
    EXPECT_FALSE(FDialog->btnMDBSetup->isEnabled());
    // 5 is neither 0 nor 1, so the label shows dashes in place of a mode.
    f.DevMDBSetup = 5;
    ASSERT_TRUE(WaitFor([&] { return FDialog->LabelMDBSetup->text() == "Настройка MDB: ---"; }));
    EXPECT_EQ(FDialog->btnMDBSetup->text(), "Ручн.");
}

TEST_F(ExchSetupDialog, OutsideAdministratorModeTheIdentityIsLocked) {
    FDialog->SetAdminMode(false);
    EXPECT_FALSE(FDialog->ListViewDevs->isVisible());
    EXPECT_FALSE(FDialog->btnSetAddr->isVisible());
    // Without administrator rights these fields must refuse input, while prices, checked after the
    // loop, stay open to the operator.
    for (QWidget* field : std::initializer_list<QWidget*>{
             FDialog->spnDevicesCount, FDialog->EditCaption, FDialog->CheckBoxNotUse,
             FDialog->CheckBoxMDB, FDialog->SpinEditMDBSumma}) {
        EXPECT_FALSE(field->isEnabled());
    }
    EXPECT_TRUE(FDialog->SpinEditTicketPrice->isEnabled());
    FDialog->SetAdminMode(true);
    FDialog->Pages->setCurrentIndex(2);
    // The sum field needs two conditions, administrator mode and a ticked CheckBoxMDB. Only the
    // first holds here; the space key below supplies the second.
    EXPECT_FALSE(FDialog->SpinEditMDBSumma->isEnabled()) << "MDB off";
    FDialog->CheckBoxMDB->setFocus();
    QTest::keyClick(FDialog->CheckBoxMDB, Qt::Key_Space);
    EXPECT_TRUE(FDialog->SpinEditMDBSumma->isEnabled());
}

} // namespace
