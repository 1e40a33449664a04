#pragma once

#include "bus/packet.h"
#include "data/money_in_flight.h"
#include "data/money_paid.h"
#include "devices/return_counter.h"

#include <QtGlobal>
#include <functional>
#include <mutex>

// A device's money command in flight (wash posts and exchange terminals): an
// amount (0x81, with a control number the device takes once: a credit, a
// card payment or a terminal's hand-over) or a return (0x80: a pay-out, a
// return to a card or a terminal's sum given up for a hand-over). The
// caller records it in the database before it goes out; this decides when
// it is booked:
// - acknowledged: booked (a return with what the device's count says it
//   paid, once read);
// - given up by the ring unacknowledged, or found at start-up: once the
//   device is heard again, an amount goes out again with its own control
//   number, a return is booked when the count moved and dropped when it did
//   not (without a count, booked when the device shows itself empty).
//
// `TFrame` offers what `TReturnCounter` needs plus `BufferTx` (the command
// ring), `Summa`, `StatusReplies` and `IsRxVersion`. `Acknowledged` runs in
// the reply handling with the frame locked; everything else on the main
// thread without the frame lock.
template <class TFrame> class TCommandInFlight {
public:
    // The device's own steps, each run without the frame lock except
    // `IsHeard`.
    struct TSteps {
        // The device answers (with the frame locked).
        std::function<bool()> IsHeard;
        // Sends the amount again with its own control number.
        std::function<void(qint32 ASumma, quint8 AControl)> SendAgain;
        // Books the command; `APaid` is what the device's count says it paid
        // back (-1: the amount recorded).
        std::function<void(qint64 APaid)> Book;
        // Drops a return the device never carried out.
        std::function<void()> Drop;
    };

    // `AControlMask`: the bits of the control byte that carry the number.
    TCommandInFlight(TFrame& AFrame, TReturnCounter<TFrame>& ACounter, quint8 AControlMask,
                     TSteps ASteps)
        : FFrame(AFrame), FCounter(ACounter), FControlMask(AControlMask),
          FSteps(std::move(ASteps)) {}

    const TMoneyInFlight& Money() const { return FMoney; }
    bool InFlight() const { return FMoney.InFlight; }
    bool IsAmount() const { return IsAmount(FMoney); }
    // A hand-over is an amount at the post that takes it and a return at the
    // terminal that gives its sum up (whose record names the post).
    static bool IsAmount(const TMoneyInFlight& AMoney) {
        return AMoney.Oper == moCredit || AMoney.Oper == moCardPayment ||
               (AMoney.Oper == moExchangeTransfer && AMoney.Target < 0);
    }

    // The count of returns to store with a return about to be recorded (-1:
    // none read since the last return).
    qint64 CountBefore() const { return FCounter.HasFreshReading() ? FCounter.Reading() : -1; }

    // The command was recorded and goes out now. `AOwned` false: another
    // part of the device settles it (a card payment), unless it hands it
    // over with `TakeOver`.
    void Start(const TMoneyInFlight& AMoney, bool AOwned) {
        std::lock_guard lock(FFrame.Mutex());
        FMoney = AMoney;
        FOwned = AOwned;
        FAcked = false;
        FLostAt = -1;
    }
    // A command found in flight at start-up: decided once the device is
    // heard.
    void Recover(const TMoneyInFlight& AMoney) { Start(AMoney, true); }
    // Settled here from now on; `AAcknowledged`: the device carried it out.
    void TakeOver(bool AAcknowledged) {
        std::lock_guard lock(FFrame.Mutex());
        FOwned = true;
        FAcked = FAcked || AAcknowledged;
    }

    // The device acknowledged `ACommand` (address, code and data as sent),
    // with the frame locked: true when it is this command.
    bool Acknowledged(const quint8* ACommand, int ALen) {
        if (!FMoney.InFlight || !FOwned || FAcked || ALen < 2) {
            return false;
        }
        const bool matches =
            IsAmount() ? ALen >= 5 && ACommand[1] == kAmountCode &&
                             bus::Word(ACommand + 2) == FMoney.Summa &&
                             (ACommand[4] & FControlMask) == (FMoney.Control & FControlMask)
                       : ACommand[1] == kReturnCode;
        FAcked = matches;
        return matches;
    }

    // Moves the command on; while none is in flight, keeps the count of
    // returns fresh for the next return.
    void Check() {
        std::unique_lock lock(FFrame.Mutex());
        if (!FMoney.InFlight) {
            lock.unlock();
            FCounter.KeepFresh();
            return;
        }
        if (!FOwned) {
            return;
        }
        if (FAcked) {
            // Acknowledged, but the booking has not been written yet.
            lock.unlock();
            if (IsAmount()) {
                FSteps.Book(-1);
            } else {
                FCounter.SettleAcknowledged(FMoney.ReturnCounter, FSteps.Book);
            }
            return;
        }
        const quint8 code = IsAmount() ? kAmountCode : kReturnCode;
        for (const auto& slot : FFrame.BufferTx) {
            if (slot.Len != 0 && slot.Buf[1] == code) {
                return; // still going out
            }
        }
        // The ring gave the command up unacknowledged: the device's next
        // status decides, once its version (and so its status) is known.
        if (FLostAt < 0 || !FFrame.IsRxVersion) {
            FLostAt = FFrame.StatusReplies;
            return;
        }
        if (qint64(FFrame.StatusReplies) == FLostAt || !FSteps.IsHeard()) {
            return;
        }
        const bool empty = FFrame.Summa == 0;
        lock.unlock();
        if (IsAmount()) {
            // The device takes an amount once per control number: sent
            // again, it is credited only when the first one never arrived.
            FSteps.SendAgain(FMoney.Summa, quint8(FMoney.Control));
            FLostAt = -1;
            return;
        }
        FCounter.SettleLost(FMoney.ReturnCounter, empty, FSteps.Book, FSteps.Drop);
    }

    // The command was booked or dropped.
    void Settle() {
        bool wasReturn = false;
        {
            std::lock_guard lock(FFrame.Mutex());
            wasReturn = !IsAmount();
            FMoney.InFlight = false;
            FOwned = false;
            FAcked = false;
            FLostAt = -1;
        }
        FCounter.EndRound();
        if (wasReturn) {
            // Any count read so far predates this return: the next return
            // needs one read after it.
            FCounter.Forget();
            FCounter.KeepFresh();
        }
    }

private:
    static constexpr quint8 kAmountCode = 0x81;
    static constexpr quint8 kReturnCode = 0x80;

    TFrame& FFrame;
    TReturnCounter<TFrame>& FCounter;
    const quint8 FControlMask;
    const TSteps FSteps;
    TMoneyInFlight FMoney;
    bool FOwned = false;
    bool FAcked = false;
    // Status replies counted when the command was seen gone from the ring
    // without an acknowledgement (-1: not seen gone).
    qint64 FLostAt = -1;
};
