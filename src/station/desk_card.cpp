/*
 * Turns card reads and bad frames into a label text and a request to open the card, with a
 * single-shot timer that resets the state. FRFIDCardNumber and FCleared decide the label, while
 * FProducedCardNumber remembers the opened card and filters its repeated reads until ClearCard
 * zeroes it.
 */
#include "station/desk_card.h"

#include "data/clock.h"

TDeskCard::TDeskCard(QObject* parent) : QObject(parent) {
    FClearTimer.setSingleShot(true);
    FClearTimer.setInterval(kClearIntervalMs);
    connect(&FClearTimer, &QTimer::timeout, this, &TDeskCard::ClearCard);
}

QString TDeskCard::LabelText() const {
    if (FCleared) {
        return QStringLiteral("RFID-карта: ");
    }
    if (FRFIDCardNumber == 0) {
        return QStringLiteral("RFID-карта: ошибка");
    }
    // Card 1193046 gives "1193046 [00123456]": decimal, then hexadecimal padded to eight digits.
    return QStringLiteral("RFID-карта: %1 [%2]")
        .arg(FRFIDCardNumber)
        .arg(QString::number(static_cast<quint32>(FRFIDCardNumber), 16)
                 .toUpper()
                 .rightJustified(8, '0'));
}

void TDeskCard::OnCardRead(quint32 number) {
    const auto card = static_cast<qint32>(number);
    // Returning here does not restart the timer, so a card left on the reader can still be
    // forgotten and opened again.
    if (card == FProducedCardNumber) {
        // The same card still lying on the reader.
        return;
    }
    FRFIDCardNumber = card;
    FCleared = false;
    emit LabelChanged(LabelText());
    OpenCard(card);
    FClearTimer.start();
}

void TDeskCard::OnBadFrame() {
    // FProducedCardNumber stays, so a bad frame between two reads does not open the same card
    // twice.
    FRFIDCardNumber = 0;
    FCleared = false;
    emit LabelChanged(LabelText());
    FClearTimer.start();
}

void TDeskCard::ClearCard() {
    FCleared = true;
    FProducedCardNumber = 0;
    emit LabelChanged(LabelText());
}

void TDeskCard::OpenCard(qint32 number) {
    if (number <= 0) {
        return;
    }
    const qint64 now = CurrentClock().MonotonicMs();
    const bool justOpened = number == FProducedCardNumber && FTimeLastCardProduceMs &&
                            now - *FTimeLastCardProduceMs < kReopenGuardMs;
    if (!justOpened) {
        FTimeLastCardProduceMs = now;
        FProducedCardNumber = number;
        emit ShowCard(QString::number(number));
    }
    emit RefreshSelected();
}
