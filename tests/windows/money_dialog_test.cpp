/*
 * Drives a modal amount dialog with key and mouse events and checks the amount and payment type it
 * gives back. Run queues the operator's actions on a zero timer and then enters Execute, whose
 * event loop carries them out; the test goes on once the dialog has closed. With the currency
 * chosen in SetUp, the limit in each test is 9999 minus the summaNow passed to Run.
 */
#include "data/config.h"
#include "windows/money_dialog.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <functional>
#include <gtest/gtest.h>

namespace {

// The dialog is worked only through what an operator can do: keys sent to
// the focused widget and clicks on its buttons.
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
        QTimer::singleShot(0, &FDialog, [this, operate] {
            // Until the window is active, focusWidget() can be null, and the key helpers send to
            // whatever it returns.
            EXPECT_TRUE(QTest::qWaitForWindowActive(&FDialog));
            operate(FDialog);
            if (FDialog.isVisible()) {
                FDialog.reject(); // never leave the test waiting in exec()
            }
        });
        QString card = "card";
        const bool result = FDialog.Execute(FSumma, FPayType, card, summaNow);
        EXPECT_EQ(card, "card");
        return result;
    }

    static void Click(TFormMoney& d, const QString& caption) {
        for (QPushButton* button : d.findChildren<QPushButton*>()) {
            if (button->text() == caption) {
                QTest::mouseClick(button, Qt::LeftButton);
                return;
            }
        }
        ADD_FAILURE() << "no button " << caption.toStdString();
    }

    static void Type(const QString& text) { QTest::keyClicks(QApplication::focusWidget(), text); }
    static void PressReturn() { QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return); }

    std::shared_ptr<const TConfigData> FSaved;
    // Constructed before SetUp changes the currency, so a limit fixed in the constructor could
    // belong to another one.
    TFormMoney FDialog;
    // A marker rather than an amount: finding -7 after a run shows that Execute wrote nothing.
    int FSumma = -7;
    int FPayType = -7;
};

TEST_F(FormMoneyTest, KeypadAndKeyboardBuildTheAmount) {
    EXPECT_TRUE(Run(1000, [](TFormMoney& d) {
        EXPECT_EQ(d.MaxSummaLabel()->text(), "8999 RUB");
        EXPECT_EQ(QApplication::focusWidget(), d.SummaEdit());
        Click(d, "5");
        Click(d, "0");
        Click(d, "7");
        // 507 loses its last digit and becomes 50; the typed 0 then makes it 500. The field takes
        // the focus back first because Type writes to whichever widget has it.
        Click(d, "←");
        d.SummaEdit()->setFocus();
        Type("0");
        EXPECT_EQ(d.SummaEdit()->text(), "500");
        Click(d, "Ввод");
    }));
    EXPECT_EQ(FSumma, 500);
    EXPECT_EQ(FPayType, 1);
}

TEST_F(FormMoneyTest, OneEnterInTheFieldConfirmsOnce) {
    EXPECT_TRUE(Run(0, [](TFormMoney& d) {
        Type("250");
        PressReturn();
        EXPECT_FALSE(d.isVisible());
    }));
    EXPECT_EQ(FSumma, 250);
}

TEST_F(FormMoneyTest, OverLimitIsReplacedByTheLimitAndNeedsAnotherEnter) {
    EXPECT_TRUE(Run(6000, [](TFormMoney& d) {
        // 5000 is above 9999 - 6000 = 3999, so the first Enter puts 3999 into the field and tints
        // it, and the second confirms that amount.
        Type("5000");
        PressReturn();
        EXPECT_TRUE(d.isVisible()) << "one Enter only offers the limit";
        EXPECT_EQ(d.SummaEdit()->text(), "3999");
        EXPECT_EQ(d.SummaEdit()->palette().color(QPalette::Base), QColor(255, 191, 223));
        PressReturn();
        EXPECT_FALSE(d.isVisible());
    }));
    EXPECT_EQ(FSumma, 3999);
}

TEST_F(FormMoneyTest, ZeroEmptyOrClosedLeavesTheValuesAlone) {
    const std::function<void(TFormMoney&)> endings[] = {
        [](TFormMoney&) { PressReturn(); },
        [](TFormMoney& d) {
            Click(d, "0");
            Click(d, "Ввод");
        },
        [](TFormMoney& d) {
            Click(d, "5");
            Click(d, "C");
            Click(d, "Ввод");
        },
        [](TFormMoney& d) {
            Click(d, "5");
            Click(d, "Закрыть");
        },
    };
    // One dialog and one pair of variables serve all the endings in turn, so a value written by an
    // earlier ending would still show in the later checks.
    for (const auto& ending : endings) {
        EXPECT_FALSE(Run(0, ending));
        EXPECT_EQ(FSumma, -7);
        EXPECT_EQ(FPayType, -7);
    }
}

TEST_F(FormMoneyTest, PostAboveTheMaximumGetsANegativeLimit) {
    // The limit is 9999 - 10000 = -1. Even 1 is above it, so the first Enter replaces the text
    // with -1, and the second cannot turn that into a result.
    EXPECT_FALSE(Run(10000, [](TFormMoney& d) {
        EXPECT_EQ(d.SummaLimit(), -1);
        Type("1");
        PressReturn();
        EXPECT_EQ(d.SummaEdit()->text(), "-1");
        PressReturn(); // -1 is not a positive amount
    }));
    EXPECT_EQ(FSumma, -7);
}

} // namespace
