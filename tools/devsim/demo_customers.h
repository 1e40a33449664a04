#pragma once

#include "device_simulator.h"

#include <QList>
#include <QObject>
#include <QRandomGenerator>
#include <QTimer>

namespace devsim {

// Customers for a demonstration: now and then a wash post gets money (cash,
// or a loyalty card at its reader) and a program starts; the money runs down
// while the program runs, and the post pauses when it is spent. A customer
// who pauses early takes the remainder back onto a card.
class TDemoCustomers : public QObject {
    Q_OBJECT

public:
    static constexpr int kTickMs = 2000;

    TDemoCustomers(TDeviceSimulator& ASim, QList<quint8> APosts, QObject* AParent = nullptr);

    // One step of every post (the timer calls it).
    void Tick();

private:
    TDeviceSimulator& FSim;
    const QList<quint8> FPosts;
    QTimer FTimer;
    QRandomGenerator FRandom;
};

} // namespace devsim
