#pragma once

#include "data/date_time.h"

#include <QString>
#include <QtGlobal>
#include <functional>

// An event for the remote service, as the post builds it.
struct TPostServerEvent {
    qint32 postId = 0;
    qint32 operation = 0;
    qint32 functionId = 0;
    qint32 data1 = 0;
    qint32 data2 = 0;
    quint32 globalId = 0;
    TDateTime timeOn = 0;
    TDateTime timeOff = 0;
    QString str1;
    qint32 localPostId = 0;
};

// The steps of a wash post that belong to the card payments, receipts,
// robot orders, the selected-post panel and the server link. Each is
// optional; an empty one does nothing.
struct TPostHooks {
    // A card number was read at the post (`CardNumber`); true allows unknown cards.
    std::function<void(bool AMode)> ProduceRFIDCard;
    // Feeds an event to the running card transaction.
    std::function<void(int ANewState)> UpdateTransaction;
    // Time-out check of the running card transaction, at every tile refresh.
    std::function<void()> CheckActiveTransaction;
    // The post asks for a receipt.
    std::function<void()> NewCheckProduce;
    // The test mode the post reports changed.
    std::function<void(quint8 ANewTestModeState)> LogTestMode;
    // The post answered a receipt request: the data and where its "Ok" is.
    std::function<void(const quint8* AData, int AOkPos)> CheckReply;
    // A barrier post holds money with an order mode 1..4.
    std::function<void()> RobotOrder;
    // The post acknowledged the command at the head of the ring (address,
    // code and data as sent).
    std::function<void(const quint8* ACommand, int ALen)> CommandAcknowledged;
    // Cash the operator moves (ledger operation 1 credit, 4 pay-out): records
    // it in flight before its command goes out; it is booked once the post
    // acknowledged the command. False: nothing may be sent.
    std::function<bool(int AOper, qint32 ASumma)> BeginCash;
    // An exchange terminal's hand-over: the money the terminal `AFromDevId`
    // gave up becomes the post's credit in flight (one database step), goes
    // out and is booked once the post acknowledged it. False: not now.
    std::function<bool(qint32 ASumma, int AFromDevId)> TakeHandOver;
    // The post's count of returns is on its way: a return sent now would
    // have no count to be settled by after a lost answer.
    std::function<bool()> ReturnCountAwaited;
    // Queues an event for the remote service.
    std::function<void(const TPostServerEvent& AEvent)> QueueServerEvent;
};
