#pragma once

#include "device_simulator.h"

#include <QObject>
#include <QRandomGenerator>
#include <QTimer>

namespace devsim {

// Customers at an exchange terminal for a demonstration: now and then one
// pays in and then takes tokens, has the sum moved onto a loyalty card, or
// asks for it to be handed over to a wash post.
class TDemoExchange : public QObject {
    Q_OBJECT

public:
    static constexpr int kTickMs = 3000;
    // The loyalty card the demo customers hold (also on the desk reader).
    static constexpr quint32 kCard = 0x00A1B2C3;

    TDemoExchange(TDeviceSimulator& ASim, quint8 AAddr, int APostCount, QObject* AParent = nullptr);

    void Tick();

private:
    TDeviceSimulator& FSim;
    const quint8 FAddr;
    const int FPostCount;
    QTimer FTimer;
    QRandomGenerator FRandom;
};

} // namespace devsim
