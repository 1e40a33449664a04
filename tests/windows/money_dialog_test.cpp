#include "data/config.h"
#include "windows/money_dialog.h"

#include <QLabel>
#include <QLineEdit>
#include <QTimer>
#include <functional>
#include <gtest/gtest.h>

namespace {

class FormMoneyTest : public testing::Test {
protected:
    void SetUp() override {
        FSaved = Config.Snapshot();
        Config.Update([](TConfigData& c) { c.Valuta = 0; }); // roubles, at most 9999
    }
    void TearDown() override {
        Config.Update([this](TConfigData& c) { c = *FSaved; });
    }

    // Runs Execute while `operate` works the open dialog.
    bool Run(int summaNow, std::function<void(TFormMoney&)> operate) {
        QTimer::singleShot(0, &FDialog, [this, operate] { operate(FDialog); });
        QString card = "card";
        const bool result = FDialog.Execute(FSumma, FPayType, card, summaNow);
        EXPECT_EQ(card, "card");
        return result;
    }

    std::shared_ptr<const TConfigData> FSaved;
    TFormMoney FDialog;
    int FSumma = -7;
    int FPayType = -7;
};

TEST_F(FormMoneyTest, ConfirmedAmountWithinTheLimit) {
    EXPECT_TRUE(Run(1000, [](TFormMoney& d) {
        EXPECT_EQ(d.MaxSummaLabel()->text(), "8999 RUB");
        d.PressKey("5");
        d.PressKey("0");
        d.PressKey("7");
        d.PressBack();
        d.PressKey("0");
        d.PressEnter();
    }));
    EXPECT_EQ(FSumma, 500);
    EXPECT_EQ(FPayType, 1);
}

TEST_F(FormMoneyTest, OverLimitIsReplacedByTheLimitAndNeedsAnotherConfirmation) {
    EXPECT_TRUE(Run(6000, [](TFormMoney& d) {
        d.SummaEdit()->setText("5000");
        d.PressEnter();
        EXPECT_TRUE(d.isVisible()) << "the dialog stays open";
        EXPECT_EQ(d.SummaEdit()->text(), "3999");
        EXPECT_EQ(d.SummaEdit()->palette().color(QPalette::Base), QColor(255, 191, 223));
        d.PressEnter();
    }));
    EXPECT_EQ(FSumma, 3999);
}

TEST_F(FormMoneyTest, ZeroEmptyOrClosedLeavesTheValuesAlone) {
    const std::function<void(TFormMoney&)> endings[] = {
        [](TFormMoney& d) { d.PressEnter(); },
        [](TFormMoney& d) {
            d.PressKey("0");
            d.PressEnter();
        },
        [](TFormMoney& d) {
            d.PressKey("5");
            d.PressClear();
            d.PressEnter();
        },
        [](TFormMoney& d) {
            d.PressKey("5");
            d.reject();
        },
    };
    for (const auto& ending : endings) {
        EXPECT_FALSE(Run(0, ending));
        EXPECT_EQ(FSumma, -7);
        EXPECT_EQ(FPayType, -7);
    }
}

TEST_F(FormMoneyTest, PostAboveTheMaximumGetsANegativeLimit) {
    EXPECT_FALSE(Run(10000, [](TFormMoney& d) {
        EXPECT_EQ(d.SummaLimit(), -1);
        d.PressKey("1");
        d.PressEnter();
        EXPECT_EQ(d.SummaEdit()->text(), "-1");
        d.PressEnter(); // -1 is not a positive amount
    }));
    EXPECT_EQ(FSumma, -7);
}

} // namespace
