/*
 * Plays one customer at a simulated exchange terminal, making at most one move per timer tick. The
 * terminal's own fields decide the move: finish dispensing, pay in, hold the card, wait for a
 * hand-over or choose what to do with the sum. Everything runs inside WithDevice, so the
 * simulator's thread cannot change the terminal halfway.
 */
#include "demo_exchange.h"

#include "sim_exchange.h"

namespace devsim {

TDemoExchange::TDemoExchange(TDeviceSimulator& ASim, quint8 AAddr, int APostCount, QObject* AParent)
    : QObject(AParent), FSim(ASim), FAddr(AAddr), FPostCount(APostCount), FRandom(7) {
    connect(&FTimer, &QTimer::timeout, this, &TDemoExchange::Tick);
    FTimer.start(kTickMs);
}

void TDemoExchange::Tick() {
    FSim.WithDevice(FAddr, [this](TSimDevice& ADevice) {
        auto* terminal = dynamic_cast<TSimExchange*>(&ADevice);
        if (!terminal) {
            return;
        }
        // Returning here leaves the ready state in place until the next tick, when a new move is
        // chosen.
        if (terminal->StateCode == 1 || terminal->StateCode == 2 || terminal->StateCode == 6) {
            terminal->StateCode = TSimExchange::kReady; // dispensing done
            return;
        }
        if (terminal->Summa == 0) {
            // One tick in three brings money, from 50 to 300 in steps of 50.
            if (FRandom.bounded(3) == 0) {
                terminal->InsertMoney(50 * (1 + FRandom.bounded(6)));
            }
            return;
        }
        if (terminal->StateCode == 0) {
            // The customer holds the card to the reader until the sum has
            // gone onto it.
            terminal->PresentCard(kCard);
            return;
        }
        if (terminal->PostRequest != 0) {
            return; // waiting for the hand-over
        }
        switch (FRandom.bounded(3)) {
        case 0:
            terminal->Answer(0x71, {});
            break;
        case 1:
            terminal->StateCode = 0;
            terminal->PresentCard(kCard);
            break;
        default:
            // Post numbers run from 1 to FPostCount. With no posts this choice does nothing, and
            // the next tick draws again.
            if (FPostCount > 0) {
                terminal->RequestPost(quint8(1 + FRandom.bounded(FPostCount)));
            }
            break;
        }
    });
}

} // namespace devsim
