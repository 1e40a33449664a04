#pragma once

#include <QDialog>
#include <QStandardItemModel>
#include <memory>

class QLabel;
class QPushButton;
class QTableView;
class TDataBlock;
class TWindowMessages;
class TWindowMessageBoxes;

// The card history "Иформация по RFID-карте": the card's data and its
// operations read back from the operation log. Modal; created once.
class TFormCardInfo : public QDialog {
    Q_OBJECT

public:
    explicit TFormCardInfo(TDataBlock& ADataBlock, QWidget* AParent = nullptr);
    ~TFormCardInfo() override;

    void SetMessages(TWindowMessages* AMessages);
    // Fills the window for the card; false (and nothing shown) for key 0 or
    // an empty number.
    bool Load(int ACardID, const QString& ACardNumber);
    // Load, then show modally.
    bool Execute(int ACardID, const QString& ACardNumber);

    const QStandardItemModel& Model() const { return FModel; }
    QLabel* LabelNumber = nullptr;
    QLabel* LabelSummaCaption = nullptr;
    QLabel* LabelSumma = nullptr;
    QLabel* LabelName = nullptr;
    QLabel* LabelState = nullptr;
    QTableView* gridInfo = nullptr;
    QPushButton* btnSave = nullptr;

private:
    void btnSaveClick();

    TDataBlock& FData;
    QStandardItemModel FModel;
    std::unique_ptr<TWindowMessageBoxes> FBoxes;
    TWindowMessages* FMessages;
};
