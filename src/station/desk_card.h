#pragma once

#include <QObject>
#include <QString>
#include <QTimer>
#include <optional>

// What the desk reader's cards do in the main window: the card label, opening
// a card once while it lies on the reader, and forgetting it 10 s after the
// last read so that it can be opened again.
class TDeskCard : public QObject {
    Q_OBJECT

public:
    static constexpr int kClearIntervalMs = 10000;
    static constexpr qint64 kReopenGuardMs = 2000;

    explicit TDeskCard(QObject* parent = nullptr);

    void OnCardRead(quint32 number);
    void OnBadFrame();
    // The card-clear timer's work.
    void ClearCard();

    QString LabelText() const;
    qint32 RFIDCardNumber() const { return FRFIDCardNumber; }
    qint32 ProducedCardNumber() const { return FProducedCardNumber; }
    bool IsClearTimerActive() const { return FClearTimer.isActive(); }

signals:
    void LabelChanged(const QString& text);
    // Open the card in the card window.
    void ShowCard(const QString& cardNumber);
    // Refresh the selected post's side panel.
    void RefreshSelected();

private:
    void OpenCard(qint32 number);

    QTimer FClearTimer;
    qint32 FRFIDCardNumber = 0;
    qint32 FProducedCardNumber = 0;
    std::optional<qint64> FTimeLastCardProduceMs;
    bool FCleared = true;
};
