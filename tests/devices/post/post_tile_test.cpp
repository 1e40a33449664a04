/*
 * Drives the post tile through its frame: a status reply is decoded by the frame, its ShowState
 * refreshes the tile, and the tests read back labels, colours and tooltips. In the other direction
 * they click the tile's controls and look at the frame's fields, its queued commands and the saved
 * configuration. Time moves only with the manual clock, so blinking and timeouts are exact.
 */
#include "data/money.h"
#include "devices/post/ui/post_tile.h"
#include "post_test_support.h"
#include "support/temp_folder.h"

#include <QCheckBox>
#include <QCoreApplication>
#include <QFile>
#include <QHelpEvent>
#include <QLabel>
#include <QPushButton>

namespace {

// Builds the data of a status reply from spaced hex. The strings here give 13 bytes, with the sum
// in bytes 7 to 10, high byte first: 00000096 is 150.
QByteArray Status(const char* AHex) {
    return QByteArray::fromHex(QByteArray(AHex).replace(" ", "")) + "Ok";
}

} // namespace

class PostTile : public PostFixture {
protected:
    void SetUp() override {
        PostFixture::SetUp();
        FFrame->DevVersion = 80;
        FTile = std::make_unique<TPostTile>(*FFrame);
    }
    void TearDown() override {
        // The tile was built on a reference to the frame, so it has to go before the base class
        // destroys the frame.
        FTile.reset();
        PostFixture::TearDown();
    }
    QColor Background() const { return FTile->palette().color(QPalette::Window); }

    std::unique_ptr<TPostTile> FTile;
};

TEST_F(PostTile, FollowsTheFrameOffAndOnLine) {
    EXPECT_EQ(FTile->LabelSumma->text(), "---");
    EXPECT_EQ(Background(), QColor(245, 245, 245));
    // The tile is not shown in this test, so isVisible would be false for each child; isHidden
    // tells the button's own state.
    EXPECT_TRUE(FTile->ButtonPay->isHidden());
    EXPECT_EQ(FTile->LabelName->text(), "Пост 1");

    FFrame->IsRxVersion = true;
    Reply(0x50, Status("04 04 01 00 00 00 01 00000096 00 00"));
    EXPECT_EQ(FTile->LabelState->text(), "Пена");
    EXPECT_EQ(FTile->LabelSumma->text(), FormatMoney(150));
    EXPECT_EQ(Background(), QColor(213, 255, 213));
    EXPECT_FALSE(FTile->ButtonPay->isHidden());
    EXPECT_TRUE(FTile->ButtonReturn->isEnabled());
    EXPECT_EQ(FTile->IconEngine->toolTip(), "Состояние электромотора: Включен");

    // The error flag of the card-state byte.
    Reply(0x50, Status("04 04 01 00 00 00 01 00000096 20 00"));
    EXPECT_EQ(Background(), QColor(255, 255, 0));
    EXPECT_EQ(FTile->IconError->toolTip(), "Инвертор: 00\nОшибки: 200");
}

TEST_F(PostTile, ColoursByCodesPortBitsAndOperatorCall) {
    // The next status carries 02 in both of its first bytes, which selects entry 2 of the port
    // bits.
    FFrame->DeviceConfig.PortBits[2] = 0x400;
    Reply(0x50, Status("02 02 01 00 00 00 00 00000000 00 00"));
    EXPECT_EQ(Background(), QColor(255, 128, 192));
    // A slave code past the programs has no port bits and reads nothing outside them.
    Reply(0x50, Status("cb 40 01 00 00 00 00 00000000 00 00"));
    EXPECT_EQ(Background(), QColor(200, 252, 255));
    EXPECT_FALSE(FTile->LabelMDBNoKupurRazmen->isHidden());
    // The same status is sent again after 5 s, so the second colour can come only from the time
    // that has passed.
    FClock.Advance(5000);
    Reply(0x50, Status("cb 40 01 00 00 00 00 00000000 00 00"));
    EXPECT_EQ(Background(), QColor(191, 237, 255));
    // The operator is called: the tile blinks white every other second.
    Reply(0x50, Status("00 00 01 00 00 00 00 00000000 00 80"));
    EXPECT_EQ(FTile->LabelState->text(), "Вызов оператора");
    // The starting phase of the blinking is not assumed: the two colours one second apart must
    // differ, and one of them must be white.
    const QColor first = Background();
    FClock.Advance(1000);
    FFrame->ShowState();
    EXPECT_NE(Background(), first);
    EXPECT_TRUE(first == Qt::white || Background() == Qt::white);
}

TEST_F(PostTile, ControlsActOnThePost) {
    Reply(0x50, Status("00 00 01 00 00 00 00 00000000 00 00"));
    FTile->ButtonTest->click();
    EXPECT_TRUE(FFrame->IsTest);
    EXPECT_FALSE(FTile->ButtonPay->isEnabled());
    FTile->ButtonAlarm->click();
    // Only the last two codes are compared, because earlier steps may have left commands in the
    // queue. After ClearQueue the whole list can be checked.
    EXPECT_EQ(QueuedCodes().mid(QueuedCodes().size() - 2), QList<int>({0x7F, 0x7A}));
    ClearQueue();
    FTile->LabelAddrClick();
    EXPECT_EQ(QueuedCodes(), QList<int>({0x21, 0x29}));

    // Stands in for the plate prompt: true accepts the number written to the pointer, while false,
    // as further down, is a cancel that must keep the earlier number.
    FTile->SetPlateAsker([](QString* APlate) {
        *APlate = "А123ВС";
        return true;
    });
    FTile->LabelNameDblClick();
    EXPECT_EQ(FFrame->AutoNumberManual, "А123ВС");
    FTile->SetPlateAsker([](QString*) { return false; });
    FTile->LabelNameDblClick();
    EXPECT_EQ(FFrame->AutoNumberManual, "А123ВС");

    // Test mode ends by itself after "test_mode_time" seconds.
    Config.Update([](TConfigData& c) { c.TestModeTime = 30; });
    // Exactly the 30 s limit since the click on the test button, which already has to end the
    // mode.
    FClock.Advance(30000);
    FFrame->ShowState();
    EXPECT_FALSE(FFrame->IsTest);
}

TEST_F(PostTile, SwitchingThePostOffIsSavedAtOnce) {
    TTempFolder folder;
    // The save goes to the temporary folder, and the file is looked for there below.
    Config.Update([&](TConfigData& c) { c.XMLConfigFilePath = folder.Path(); });
    FTile->CheckBoxNotUseDev->click();
    EXPECT_EQ(FFrame->NotUse, 0) << "the administrator's switch";
    FTile->SetAdminMode(true);
    FTile->CheckBoxNotUseDev->click();
    EXPECT_EQ(FFrame->NotUse, 1);
    EXPECT_EQ(Config->DeviceData[0].NotUse, 1);
    EXPECT_EQ(FTile->LabelState->text(), "ОТКЛЮЧЕН В ПРОГРАММЕ");
    ASSERT_TRUE(QFile::exists(folder.File("config.xml")));
    // Clears the value in memory, so that the 1 expected after LoadConfig can have come only from
    // the file.
    Config.Update([](TConfigData& c) { c.DeviceData[0].NotUse = 0; });
    LoadConfig(folder.File("config.xml"));
    EXPECT_EQ(Config->DeviceData[0].NotUse, 1);
}

TEST_F(PostTile, EveryTextIsReadableAtTheTileSize) {
    Config.Update(
        [](TConfigData& c) { c.DeviceData[0].Title = "Пост самообслуживания № 12 у ворот"; });
    FFrame->LoadDeviceConfig();
    FFrame->IsRxVersion = true;
    FFrame->WaterTemper = 40;
    FFrame->AirTemper = -25;
    FFrame->DevWaterRashod = 120;
    FFrame->DevHighPress = 150;
    FFrame->ProducedCardNumber = 16777215;
    FFrame->TimeShowRFIDCard = FClock.NowValue();
    // 05f5e0ff is 99999999, a sum chosen wide enough to strain its label, like the long title and
    // the 24-bit maximum 16777215 as card number.
    Reply(0x50, Status("04 04 01 00 00 00 01 05f5e0ff 00 00"));
    FFrame->SummaBonus = 1500;
    FFrame->ShowState();
    // Labels get their final geometry and count as visible only once the tile is shown and the
    // pending events have run.
    FTile->show();
    QCoreApplication::processEvents();

    QList<TElidedLabel*> shown;
    for (TElidedLabel* label : FTile->findChildren<TElidedLabel*>()) {
        if (label->isVisible() && !label->text().isEmpty()) {
            shown.append(label);
        }
    }
    // Without a minimum the loop below would pass on an empty list.
    ASSERT_GE(shown.size(), 8);
    for (TElidedLabel* label : shown) {
        SCOPED_TRACE(label->text().toStdString());
        EXPECT_TRUE(FTile->rect().contains(label->geometry())) << "inside the tile";
        if (label->IsElided()) {
            // The tooltip is read after a help event has been delivered, as when the mouse rests
            // on the label.
            QHelpEvent help(QEvent::ToolTip, QPoint(1, 1), label->mapToGlobal(QPoint(1, 1)));
            QCoreApplication::sendEvent(label, &help);
            EXPECT_TRUE(label->toolTip().contains(label->text())) << "cut text is a tooltip";
        }
        for (TElidedLabel* other : shown) {
            // Geometry is relative to the parent widget, so only labels with the same parent can
            // be compared.
            if (other != label && other->parentWidget() == label->parentWidget()) {
                EXPECT_FALSE(label->geometry().intersects(other->geometry()))
                    << "overlaps " << other->text().toStdString();
            }
        }
    }
}
