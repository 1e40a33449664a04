#pragma once

#include "station/selected_post_view.h"

#include <QWidget>
#include <array>
#include <vector>

class QFrame;
class QGridLayout;
class QLabel;
class QListWidget;
class QPushButton;
class QStackedWidget;
class QTabWidget;
class QTreeWidget;

// The side panel of the selected wash post. It shows a `TSelectedPostView`
// and reports its buttons; what they do is up to the window that holds it.
class TSelectedPostPanel : public QWidget {
    Q_OBJECT

public:
    // Pages in their order.
    enum TPage { PageInfo, PageService, PageProtocol, PagePorts, PageDebug };

    explicit TSelectedPostPanel(QWidget* AParent = nullptr);

    // Brings every label, icon, button and page up to the view; only what
    // differs from the display is touched.
    void ShowView(const TSelectedPostView& AView);
    // Shows the counters panel (true) or the state panel (false).
    void SetCountersShown(bool AShown);
    bool CountersShown() const;

    QFrame* PanelPost = nullptr;
    QLabel* LabelName = nullptr;
    QLabel* LabelSumma = nullptr;
    QLabel* LabelBonus = nullptr;
    QLabel* LabelProgram = nullptr;
    QStackedWidget* StateCounters = nullptr;
    QWidget* PanelState = nullptr;
    QWidget* PanelCounters = nullptr;
    QLabel* LabelNoneCleared = nullptr;
    QLabel* LabelCleared = nullptr;
    QPushButton* ButtonAskNoneCleared = nullptr;
    QPushButton* ButtonAskCleared = nullptr;

    QLabel* IconLink = nullptr;
    QLabel* IconEngine = nullptr;
    QLabel* IconErrors = nullptr;
    QLabel* IconPayment = nullptr;
    QLabel* IconWater = nullptr;
    QLabel* IconWinter = nullptr;
    QLabel* IconTest = nullptr;

    QPushButton* ButtonPause = nullptr;
    QPushButton* ButtonPay = nullptr;
    QPushButton* ButtonReturn = nullptr;
    QPushButton* ButtonTest = nullptr;
    QPushButton* ButtonSetup = nullptr;
    // "Статистика" of page "Инфо".
    QPushButton* ButtonStatistic = nullptr;

    QTabWidget* Pages = nullptr;
    QLabel* LabelPressure = nullptr;
    QLabel* LabelWaterTemperature = nullptr;
    QLabel* LabelWaterFlow = nullptr;
    std::array<QLabel*, TSelectedPostView::kPumps> LabelPumps{};
    QLabel* LabelError = nullptr;
    QLabel* LabelMaster = nullptr;
    QLabel* LabelSlave = nullptr;
    QLabel* LabelMotoHours = nullptr;
    std::array<QPushButton*, TSelectedPostView::kProgramButtons> ProgramButtons{};
    QListWidget* ListStatistics = nullptr;
    std::array<QLabel*, TSelectedPostView::kPinGroups> LabelPinGroups{};
    std::vector<QFrame*> PinShapes;
    QTreeWidget* ListDebug = nullptr;

signals:
    void PayClicked();
    void ReturnClicked();
    void PauseClicked();
    void TestClicked();
    void SetupClicked();
    void StatisticClicked();
    // A program button of page "Сервис": `AProgram` 1 ... 14.
    void ProgramClicked(int AProgram);
    // The "?" buttons of the counters panel: ask the non-cleared sum, the
    // cleared sum.
    void AskNoneClearedClicked();
    void AskClearedClicked();
    // A click on the state panel or the counters panel.
    void StatePanelClicked();
    void PageChanged(int APage);

protected:
    bool eventFilter(QObject* AWatched, QEvent* AEvent) override;

private:
    QWidget* CreateInfoPage();
    QWidget* CreateServicePage();
    QWidget* CreatePortsPage();
    void ShowIcon(QLabel* AIcon, const TPanelIcon& AView);
    void ShowPins(const TSelectedPostView& AView);
    void ShowDebug(const TSelectedPostView& AView);

    QGridLayout* FPinGrid = nullptr;
};
