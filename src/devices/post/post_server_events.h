#pragma once

#include <QtGlobal>

class TFrameDevice;

// Codes of the events about a post's cash for the remote service.
inline constexpr int kServerEventPayment = 1;
inline constexpr int kServerEventPayOut = 100;

// Queues the event of cash `AAmount` reaching (payment) or leaving (pay-out)
// the post, when the server link is on and the post has a whole number as
// its id there.
void QueuePostCashEvent(TFrameDevice& APost, int AOperation, qint32 AAmount);
