/*
 * Checks the shift list and shift history windows against a station with a real temporary
 * database. The fixture configures two posts, adds their frames and opens the database, after
 * which shift 1 is current. Tests then set up shifts or device sums directly through the data
 * block, show a window, wait for its Updated signal and inspect buttons, texts and cells. Prompts
 * are replaced by lambdas that collect their texts. The last test needs no fixture and checks
 * device captions alone.
 */
#include "data/config.h"
#include "data/database/data_block.h"
#include "devices/post/frame_device.h"
#include "station/station.h"
#include "support/recorded_messages.h"
#include "support/temp_folder.h"
#include "support/test_database.h"
#include "support/wait_for.h"
#include "windows/form_history.h"
#include "windows/form_smens.h"

#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>
#include <QTableWidget>
#include <QTest>
#include <gtest/gtest.h>

namespace {

// A station with two wash posts (not on a bus) and a real database; the
// opening sequence has opened shift 1.
class SmensWindows : public testing::Test {
protected:
    // The device count, the DeviceData size and the number of added frames are all 2 and must be
    // changed together. Frame i gets index i and address i + 1. The shift number is asserted here
    // because later tests use id 1 literally.
    void SetUp() override {
        FSaved = Config.Snapshot();
        ASSERT_EQ(CreateBaseDatabase(FData.File("database.fdb")), "");
        Config.Update([this](TConfigData& c) {
            c.DataFilePath = FData.Path();
            c.XMLConfigFilePath = FData.Path();
            c.UseLogs = 0;
            c.DevicesCount = 2;
            c.DeviceData.resize(2);
        });
        for (int i = 0; i < 2; ++i) {
            FStation.AddFrame(std::make_unique<TFrameDevice>(i, quint8(i + 1)));
        }
        FStation.OpenDatabase(FMessages, [](int) {});
        ASSERT_EQ(FStation.SmenaId(), 1);
    }
    void TearDown() override {
        FStation.Shutdown();
        Config.Update([this](TConfigData& c) { c = *FSaved; });
    }
    TDataBlock& Data() { return *FStation.DataBlock(); }

    // Shows the window and waits for its list.
    template <typename TForm> void ShowAndWait(TForm& AForm) {
        // The spy must be connected before show, or an update signalled during show would be
        // missed and the wait would run to its limit.
        QSignalSpy updated(&AForm, &TForm::Updated);
        AForm.show();
        ASSERT_TRUE(WaitFor([&] { return !updated.isEmpty(); }, 10000));
    }
    // Clicks the middle of the cell in column 0, in the viewport coordinates that visualItemRect
    // returns.
    static void ClickRow(QTableWidget* AGrid, int ARow) {
        const QRect rect = AGrid->visualItemRect(AGrid->item(ARow, 0));
        QTest::mouseClick(AGrid->viewport(), Qt::LeftButton, {}, rect.center());
    }

    std::shared_ptr<const TConfigData> FSaved;
    TTempFolder FData;
    TStation FStation;
    TRecordedMessages FMessages;
    QStringList FAsked;
    QStringList FErrors;
};

TEST_F(SmensWindows, WithAnOpenShiftOnlyClosingIsOffered) {
    TFormSmens form(FStation);
    // The form lives on the stack, so Qt must not delete it when it closes.
    form.setAttribute(Qt::WA_DeleteOnClose, false);
    ShowAndWait(form);
    EXPECT_FALSE(form.NewButton()->isEnabled());
    EXPECT_TRUE(form.CloseButton()->isEnabled());
    EXPECT_TRUE(form.CurrentLabel()->text().startsWith(QStringLiteral("Текущая смена: начата ")));
    ASSERT_EQ(form.Grid()->rowCount(), 1);
    EXPECT_EQ(form.Grid()->item(0, 3)->text(), QStringLiteral("Открыта"));
}

TEST_F(SmensWindows, ReportOfAClosedShiftIsRefused) {
    // This shift is opened and closed in the database only, so shift 1 remains open beside it and
    // the grid has two rows.
    const int closed = Data().BeginSmenaDB(QStringLiteral("вторая"));
    ASSERT_GT(closed, 1);
    ASSERT_EQ(Data().EndSmenaDB(closed, 0), 1);
    TFormSmens form(FStation);
    form.setAttribute(Qt::WA_DeleteOnClose, false);
    form.SetPrompts({[](const QString&) { return true; },
                     [this](const QString& AText) { FErrors.append(AText); }});
    ShowAndWait(form);
    // No row has been clicked yet, so this first report request meets the error for a shift that
    // was not found.
    QTest::mouseClick(form.ReportButton(), Qt::LeftButton);
    EXPECT_EQ(FErrors.value(0), QStringLiteral("Данные о выбранной смене не найдены!"));

    ASSERT_EQ(form.Grid()->rowCount(), 2);
    // Finds the closed shift by its id in column 0, so the test does not depend on how the list is
    // sorted.
    const int row = form.Grid()->item(0, 0)->text().toInt() == closed ? 0 : 1;
    ClickRow(form.Grid(), row);
    QTest::mouseClick(form.ReportButton(), Qt::LeftButton);
    // QList::value gives an empty string when there is no second error, so a missing message fails
    // the comparison instead of reading past the end.
    EXPECT_EQ(FErrors.value(1),
              QStringLiteral("Произошла ошибка (E3000)! Отчет показать невозможно."));
}

TEST_F(SmensWindows, NewShiftWhenNoneIsOpen) {
    ASSERT_EQ(Data().EndSmenaDB(1, 0), 1);
    // The shift was ended directly in the database, so the station's own current shift number is
    // cleared separately to match.
    FStation.SetSmenaId(0);
    TFormSmens form(FStation);
    form.setAttribute(Qt::WA_DeleteOnClose, false);
    form.SetPrompts({[this](const QString& AText) {
                         FAsked.append(AText);
                         return true;
                     },
                     [this](const QString& AText) { FErrors.append(AText); }});
    ShowAndWait(form);
    EXPECT_TRUE(form.NewButton()->isEnabled());
    EXPECT_FALSE(form.CloseButton()->isEnabled());
    EXPECT_FALSE(form.CurrentLabel()->isVisible());

    // A new spy, made after the first load and before the click, counts only updates that follow
    // the click.
    QSignalSpy updated(&form, &TFormSmens::Updated);
    QTest::mouseClick(form.NewButton(), Qt::LeftButton);
    EXPECT_EQ(FAsked, QStringList{QStringLiteral("Начать новую смену?")});
    // These checks run straight after the click with no wait, so starting the shift has to finish
    // within the click handler. Only the reload of the list is waited for.
    EXPECT_EQ(FStation.SmenaId(), 2);
    EXPECT_EQ(Data().MainMode(), 1);
    EXPECT_TRUE(FStation.IsSmenaOpeningTimerActive());
    EXPECT_FALSE(form.NewButton()->isEnabled());
    ASSERT_TRUE(WaitFor([&] { return !updated.isEmpty(); }, 10000));
    EXPECT_EQ(form.Grid()->rowCount(), 2);
}

TEST_F(SmensWindows, HistoryShowsDeviceLinesUnderTheirShiftByKind) {
    // Device 0 gets a begin and an end sum, so its line should show 180 - 100 = 80. Devices 10 and
    // 20 belong to the other two kinds and get a begin sum only. The shift total 157 is stored as
    // given.
    ASSERT_TRUE(Data().UpdateDeviceSummaBegin(1, 0, 100));
    ASSERT_TRUE(Data().UpdateDeviceSummaEnd(1, 0, 180));
    ASSERT_TRUE(Data().UpdateDeviceSummaBegin(1, 10, 50));
    ASSERT_TRUE(Data().UpdateDeviceSummaBegin(1, 20, 7));
    ASSERT_TRUE(Data().UpdateSmenaSummaDB(1, 0, 157, 3, QString()));
    TFormHistory form(FStation);
    form.setAttribute(Qt::WA_DeleteOnClose, false);
    ShowAndWait(form);

    QTableWidget* grid = form.Grid();
    // One row for the shift plus three device lines. The shift's cells in columns 0, 2 and 3
    // stretch over all four, while column 4 stays unmerged.
    ASSERT_EQ(grid->rowCount(), 4);
    EXPECT_EQ(grid->item(0, 4)->text(), "157");
    for (const int column : {0, 2, 3}) {
        EXPECT_EQ(grid->rowSpan(0, column), 4) << column;
    }
    EXPECT_EQ(grid->rowSpan(0, 4), 1);
    EXPECT_EQ(grid->item(1, 7)->text(), QStringLiteral("Пост 1"));
    EXPECT_EQ(grid->item(1, 6)->text(), "80");
    EXPECT_EQ(grid->item(2, 7)->text(), QStringLiteral("Разм 1"));
    EXPECT_EQ(grid->item(3, 7)->text(), QStringLiteral("Пылес 1"));
}

// With 4 posts, device 10 is outside the post range and counts as terminal 1. With 12 posts the
// same number is a post, and 100 becomes terminal 1. Number 21 is the second vacuum, as that range
// begins at 20. A negative number fits no kind and is shown as it is.
TEST(SmenaDeviceCaptions, KindsStayApartForEveryStationSize) {
    EXPECT_EQ(SmenaDeviceCaption(10, 4), QStringLiteral("Разм 1"));
    // Twelve posts: device 10 is the eleventh post, terminals start at 100.
    EXPECT_EQ(SmenaDeviceCaption(10, 12), QStringLiteral("Пост 11"));
    EXPECT_EQ(SmenaDeviceCaption(100, 12), QStringLiteral("Разм 1"));
    EXPECT_EQ(SmenaDeviceCaption(21, 12), QStringLiteral("Пылес 2"));
    EXPECT_EQ(SmenaDeviceCaption(-1, 4), QStringLiteral("Устр. -1"));
}

} // namespace
