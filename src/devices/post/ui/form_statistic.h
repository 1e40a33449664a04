#pragma once

#include "devices/post/post_statistic.h"
#include "devices/post/ui/dialog_messages.h"

#include <QTimer>
#include <QWidget>
#include <functional>

class QChartView;
class QLabel;
class QPieSeries;
class QPlainTextEdit;
class QPushButton;
class QTableWidget;

// "Статистика работы": how long each function of a wash post ran since its
// counters were last reset, as a table and a pie chart, with the reset.
// Not modal; created once and reused.
class TFormStatistic : public QWidget {
    Q_OBJECT

public:
    static constexpr int kDataDelayMs = 5000;

    // `AResetAllowed` is the timed administrator check of the reset.
    TFormStatistic(TPostStatistic::TGetOption AGet, TPostStatistic::TSetOption ASet,
                   std::function<bool()> AResetAllowed, QWidget* AParent = nullptr);

    // Shows the window for a post and asks it for its counters.
    bool Execute(TFrameDevice* ADevice);

    void SetMessages(TDialogMessages* AMessages) { FMessages = AMessages; }
    // How long the window waits for the counters (tests shorten it).
    void SetDataDelay(int AMs) { FTimerData.setInterval(AMs); }
    TPostStatistic& Statistic() { return FStatistic; }

    QLabel* LabelTitle = nullptr;
    QPlainTextEdit* MemoReset = nullptr;
    QTableWidget* Table = nullptr;
    QPieSeries* Pie = nullptr;
    QChartView* ChartView = nullptr;
    QLabel* PanelWait = nullptr;
    QPushButton* btnReset = nullptr;

    void btnResetClick();
    void TimerDataTimer();

protected:
    void resizeEvent(QResizeEvent* AEvent) override;

private:
    void CenterWaitPanel();

    TPostStatistic FStatistic;
    std::function<bool()> FResetAllowed;
    TDialogMessageBoxes FMessageBoxes{this};
    TDialogMessages* FMessages = &FMessageBoxes;
    QTimer FTimerData;
};
