/*
 * Plays a fiscal register at the far end of a serial line. Run gathers bytes from the port and
 * cuts out frames, HandleFrame records each one whose CRC matches, Answer moves the shift and
 * receipt state and builds the reply, and Send writes it with any scripted fault applied. A
 * receipt can open only in an open, unexpired shift, and its items, payment and closing are
 * refused until it is open. The line thread and the callers that script faults or read results
 * share this state under FMutex.
 */
#include "sim_fiscal_register.h"

#include "fiscal/fr_protocol.h"

#include <chrono>

namespace devsim {

namespace {

// Error codes the simulated register answers with.
constexpr quint8 kErrWrongState = 0x02;
constexpr quint8 kErrUnknownCommand = 0x01;
constexpr quint8 kErrSmenaClosed = 0x11;
constexpr quint8 kErrReceiptOpen = 0x12;

void Sleep(int AMs) {
    std::this_thread::sleep_for(std::chrono::milliseconds(AMs));
}

// The value of the first element with `ATag` in a list of elements.
QByteArray FindTag(const QByteArray& AData, quint16 ATag) {
    int at = 0;
    // An element is a two-byte tag, a two-byte length, both low byte first, then the value. The
    // bytes 07 04 02 00 10 27 hold tag 0x0407 (1031), length 2 and value 10 27.
    while (at + 4 <= AData.size()) {
        const quint16 tag = static_cast<quint16>(static_cast<quint8>(AData[at]) |
                                                 (static_cast<quint8>(AData[at + 1]) << 8));
        const int len =
            static_cast<quint8>(AData[at + 2]) | (static_cast<quint8>(AData[at + 3]) << 8);
        // A length that runs past the end of the data stops the search, and the caller gets an
        // empty value as if the tag were absent.
        if (at + 4 + len > AData.size()) {
            break;
        }
        if (tag == ATag) {
            return AData.mid(at + 4, len);
        }
        at += 4 + len;
    }
    return {};
}

// Goes from the last byte to the first, because the lowest byte comes first: 10 27 gives 0x27 =
// 39, then 39 * 256 + 16 = 10000. An empty value gives 0.
qint64 LeValue(const QByteArray& AValue) {
    qint64 value = 0;
    for (int i = static_cast<int>(AValue.size()) - 1; i >= 0; --i) {
        value = (value << 8) | static_cast<quint8>(AValue[i]);
    }
    return value;
}

} // namespace

TSimFiscalRegister::~TSimFiscalRegister() {
    // Destroying a std::thread that is still joinable ends the program, so the thread is joined
    // first.
    Stop();
}

void TSimFiscalRegister::Start() {
    // Cleared before the thread starts, or a start after Stop would leave Run at once. A running
    // thread has to be stopped before another Start, since assigning over a joinable std::thread
    // ends the program.
    FStop = false;
    FThread = std::thread([this] { Run(); });
}

void TSimFiscalRegister::Stop() {
    // Run looks at the flag between reads, so the join waits for the read timeout of 50 ms and for
    // any reply still being sent. A second call finds nothing to join.
    FStop = true;
    if (FThread.joinable()) {
        FThread.join();
    }
}

void TSimFiscalRegister::RefuseNext(quint8 ACmd, quint8 AErrorCode, int ATimes) {
    std::lock_guard lock(FMutex);
    // Replaces an earlier script for the same command; a count of 0 cancels it.
    FRefuse[ACmd] = {AErrorCode, ATimes};
}

void TSimFiscalRegister::CorruptCrc(int ATimes) {
    std::lock_guard lock(FMutex);
    FCorruptCrc = ATimes;
}

void TSimFiscalRegister::SplitReplies(int AGapMs) {
    std::lock_guard lock(FMutex);
    FSplitGapMs = AGapMs;
}

void TSimFiscalRegister::SetSilent(bool ASilent) {
    std::lock_guard lock(FMutex);
    FSilent = ASilent;
}

void TSimFiscalRegister::SetReplyDelayMs(int AMs) {
    std::lock_guard lock(FMutex);
    FReplyDelayMs = AMs;
}

void TSimFiscalRegister::ExpireSmena() {
    std::lock_guard lock(FMutex);
    // Only an open shift can expire; with a closed one the flag stays false.
    FSmenaExpired = FSmenaOpen;
}

void TSimFiscalRegister::SetSmenaOpen(bool AOpen) {
    std::lock_guard lock(FMutex);
    // Sets the shift without a command: its number, receipt count and the values saved at the last
    // close stay as they are.
    FSmenaOpen = AOpen;
    FSmenaExpired = false;
}

QList<TSimFiscalRegister::TRequest> TSimFiscalRegister::Requests() const {
    std::lock_guard lock(FMutex);
    return FRequests;
}

QList<TSimFiscalRegister::TRequest> TSimFiscalRegister::Operations() const {
    QList<TRequest> operations;
    // Requests() takes FMutex itself and returns a copy, so the mutex must not be held here; it is
    // not recursive.
    for (const TRequest& request : Requests()) {
        if (request.Cmd != fr::cmdGetState && request.Cmd != fr::cmdGetFNState &&
            request.Cmd != fr::cmdSmenaState) {
            operations.append(request);
        }
    }
    return operations;
}

void TSimFiscalRegister::ClearRequests() {
    std::lock_guard lock(FMutex);
    FRequests.clear();
}

QList<TSimFiscalRegister::TPrinted> TSimFiscalRegister::Printed() const {
    std::lock_guard lock(FMutex);
    return FPrinted;
}

bool TSimFiscalRegister::IsSmenaOpen() const {
    std::lock_guard lock(FMutex);
    return FSmenaOpen;
}

qint32 TSimFiscalRegister::SmenaNumber() const {
    std::lock_guard lock(FMutex);
    return FSmenaNumber;
}

bool TSimFiscalRegister::IsReceiptOpen() const {
    std::lock_guard lock(FMutex);
    return FReceiptOpen;
}

QByteArray TSimFiscalRegister::Done(const QByteArray& AData) const {
    return fr::BuildFrame(0, AData);
}

QByteArray TSimFiscalRegister::Refused(quint8 ACode) const {
    return fr::BuildFrame(1, QByteArray(1, static_cast<char>(ACode)));
}

QByteArray TSimFiscalRegister::Answer(quint8 ACmd, const QByteArray& AData) {
    // Held for the whole reply, so Done and Refused must not lock it. Scripted refusals come first
    // and leave the shift and receipt untouched.
    std::lock_guard lock(FMutex);
    auto refuse = FRefuse.find(ACmd);
    if (refuse != FRefuse.end() && refuse->second.second > 0) {
        const quint8 code = refuse->second.first;
        // With a count of 2, two requests are refused and the third is handled normally. The code
        // is copied beforehand because erasing invalidates the iterator.
        if (--refuse->second.second == 0) {
            FRefuse.erase(refuse);
        }
        return Refused(code);
    }
    const bool receiptStep = ACmd == fr::cmdCheckItem || ACmd == fr::cmdCheckPayment ||
                             ACmd == fr::cmdAutomat || ACmd == fr::cmdCheckClose ||
                             ACmd == fr::cmdCorrectionData || ACmd == fr::cmdCorrectionClose;
    if (receiptStep && !FReceiptOpen) {
        return Refused(kErrWrongState);
    }
    switch (ACmd) {
    case fr::cmdGetState: {
        // Bytes 17..20 of the data carry the register's state word.
        QByteArray data(21, '\0');
        // Bit 0 is the open shift and bit 1 the open receipt, so a receipt in progress within a
        // shift gives 0x03.
        data[17] = static_cast<char>((FSmenaOpen ? 0x01 : 0x00) | (FReceiptOpen ? 0x02 : 0x00));
        return Done(data);
    }
    case fr::cmdGetFNState:
        return Done(QByteArray(4, '\0'));
    case fr::cmdSmenaState: {
        // With the shift closed, the number and receipt count come from the values saved at the
        // last close.
        const qint32 number = FSmenaOpen ? FSmenaNumber : FLastSmenaNumber;
        const qint32 count = FSmenaOpen ? FCheckCount : FLastCheckCount;
        return Done(QByteArray(1, FSmenaOpen ? '\x01' : '\x00') + fr::LittleEndian(number, 2) +
                    fr::LittleEndian(count, 2));
    }
    case fr::cmdSmenaOpenBegin:
        return FSmenaOpen ? Refused(kErrWrongState) : Done();
    case fr::cmdSmenaOpen:
        if (FSmenaOpen) {
            return Refused(kErrWrongState);
        }
        FSmenaOpen = true;
        FSmenaExpired = false;
        // The number grows on opening, not on closing: after shift 1 is closed, the next one
        // opened is 2 and counts its receipts from 0.
        ++FSmenaNumber;
        FCheckCount = 0;
        return Done(QByteArray(1, '\x01'));
    case fr::cmdSmenaCloseBegin:
        return FSmenaOpen && !FReceiptOpen ? Done() : Refused(kErrWrongState);
    case fr::cmdSmenaClose:
        if (!FSmenaOpen) {
            return Refused(kErrWrongState);
        }
        FSmenaOpen = false;
        FSmenaExpired = false;
        FLastSmenaNumber = FSmenaNumber;
        FLastCheckCount = FCheckCount;
        return Done(QByteArray(1, '\x00'));
    case fr::cmdCheckOpen:
    case fr::cmdCorrectionOpen:
        if (!FSmenaOpen) {
            return Refused(kErrSmenaClosed);
        }
        // An expired shift still counts as open, so the close command is accepted and clears the
        // expiry.
        if (FSmenaExpired) {
            return Refused(fr::kErrorSmenaExpired);
        }
        if (FReceiptOpen) {
            return Refused(kErrReceiptOpen);
        }
        FReceiptOpen = true;
        FReceiptCorrection = ACmd == fr::cmdCorrectionOpen;
        FReceiptCash = true;
        return Done();
    case fr::cmdCheckPayment:
    case fr::cmdCorrectionData:
        // A positive amount under tag 1031 makes the whole receipt cash; a zero or absent one
        // makes it cashless.
        FReceiptCash = LeValue(FindTag(AData, 1031)) > 0;
        return Done();
    case fr::cmdCheckItem:
    case fr::cmdAutomat:
        return Done();
    case fr::cmdCheckClose:
    case fr::cmdCorrectionClose: {
        // The total is four bytes, low byte first, after one leading byte: 01 10 27 00 00 gives
        // 10000, that is 100.00. Shorter data counts as 0.
        const qint64 total = AData.size() >= 5 ? LeValue(AData.mid(1, 4)) : 0;
        // The whole total goes to a single counter, and a correction is taken off: a cash sale of
        // 10000 and a cash correction of 2500 leave 7500.
        FPrinted.append({FReceiptCorrection, FReceiptCash, total});
        (FReceiptCash ? FCashTotal : FBeznalTotal) += FReceiptCorrection ? -total : total;
        FReceiptOpen = false;
        ++FCheckCount;
        return Done();
    }
    case fr::cmdCancel:
        if (!FReceiptOpen) {
            return Refused(kErrWrongState);
        }
        // A cancelled receipt is neither printed nor counted, and the money counters stay as they
        // were.
        FReceiptOpen = false;
        return Done();
    case fr::cmdGetMoney:
        return Done(fr::LittleEndian(static_cast<quint64>(FCashTotal), 5) +
                    fr::LittleEndian(static_cast<quint64>(FBeznalTotal), 5));
    case fr::cmdSetTime:
        return Done();
    default:
        return Refused(kErrUnknownCommand);
    }
}

void TSimFiscalRegister::Send(const QByteArray& AFrame) {
    int gap = 0;
    int delay = 0;
    QByteArray frame = AFrame;
    {
        // The fault settings are copied under the lock and the sleeps come after it, so a delayed
        // reply does not block callers that change or read the state.
        std::lock_guard lock(FMutex);
        gap = FSplitGapMs;
        delay = FReplyDelayMs;
        if (FCorruptCrc > 0) {
            --FCorruptCrc;
            // Flipping bits in the last byte, part of the CRC, guarantees a mismatch while the
            // length and body stay intact.
            frame[frame.size() - 1] = static_cast<char>(frame[frame.size() - 1] ^ 0x5A);
        }
    }
    if (delay > 0) {
        Sleep(delay);
    }
    const auto* bytes = reinterpret_cast<const quint8*>(frame.constData());
    const int size = static_cast<int>(frame.size());
    if (gap > 0 && size > 3) {
        // A frame of 9 bytes goes out as 4 and then 5.
        const int first = size / 2;
        FPort.Write(bytes, first);
        Sleep(gap);
        FPort.Write(bytes + first, size - first);
    } else {
        FPort.Write(bytes, size);
    }
}

void TSimFiscalRegister::HandleFrame(const QByteArray& AFrame) {
    const quint8 cmd = static_cast<quint8>(AFrame[4]);
    // Four bytes of marker and length, the command byte and two CRC bytes surround the data, so a
    // 10-byte frame carries 3. Run passes on only frames with a body of at least one byte, so the
    // command byte exists.
    const QByteArray data = AFrame.mid(5, AFrame.size() - 7);
    bool silent = false;
    {
        std::lock_guard lock(FMutex);
        // Recorded before the silence check, so unanswered requests are listed too. The lock ends
        // with this block because Answer takes the same mutex.
        FRequests.append({cmd, data, AFrame});
        silent = FSilent;
    }
    if (silent) {
        return;
    }
    Send(Answer(cmd, data));
}

void TSimFiscalRegister::Run() {
    QByteArray buffer;
    quint8 chunk[256];
    while (!FStop) {
        const int count = FPort.Read(chunk, sizeof(chunk), 50);
        if (count < 0) {
            // Without the pause a failing port would make this loop spin.
            Sleep(50);
            continue;
        }
        buffer.append(reinterpret_cast<const char*>(chunk), count);
        // Frames: 0xB6 0x29, length, body, CRC. Anything else is skipped.
        while (true) {
            const qsizetype start = buffer.indexOf(QByteArray("\xB6\x29", 2));
            if (start < 0) {
                buffer.clear();
                break;
            }
            buffer.remove(0, start);
            if (buffer.size() < 4) {
                break;
            }
            // The length has its high byte first, unlike the CRC. It counts the body alone;
            // marker, length and CRC add the other 6 bytes.
            const int len = (static_cast<quint8>(buffer[2]) << 8) | static_cast<quint8>(buffer[3]);
            if (len < 1 || len + 6 > fr::kMaxFrameSize) {
                // With an impossible length the marker was chance data. Only its two bytes are
                // dropped, so a real frame starting right behind it is still found.
                buffer.remove(0, 2);
                continue;
            }
            // An incomplete frame stays in the buffer until later reads bring the rest.
            if (buffer.size() < len + 6) {
                break;
            }
            const QByteArray frame = buffer.left(len + 6);
            buffer.remove(0, len + 6);
            const auto* bytes = reinterpret_cast<const quint8*>(frame.constData());
            const quint16 crc = static_cast<quint16>(bytes[len + 4] | (bytes[len + 5] << 8));
            // The CRC covers the length and body but not the marker. A frame that fails is dropped
            // without a reply or a record.
            if (crc == fr::Crc16(bytes + 2, len + 2)) {
                HandleFrame(frame);
            }
        }
    }
}

} // namespace devsim
