#pragma once

#include "data/date_time.h"
#include "data/dos_date_time.h"

#include <QDateTime>
#include <QString>
#include <QtGlobal>

// Event kinds the remote service knows.
enum TServerOperation : qint32 {
    soPayment = 1,           // cash or cashless payment to a post
    soProgramEnded = 2,      // a program of a post ended
    soSmenaClosed = 3,       // a shift or a cash collection closed
    soPayOut = 100,          // cash paid out
    soCloudCardAsk = 990,    // balance of a cloud card (card service)
    soCloudCardChange = 991, // balance change of a cloud card (card service)
    soLinkStarted = 992,     // the server link started
};

// One event for the remote service, as its producer fills it.
struct TServerData {
    // The post's number at the service (its "device_id_server" read as a
    // whole number); 0 for station events.
    qint32 postId = 0;
    qint32 operation = 0;
    // Kind-specific: program runs carry the post's slave state code.
    qint32 functionId = 0;
    qint32 data1 = 0;
    qint32 data2 = 0;
    qint32 data3 = 0;
    qint32 data4 = 0;
    qint32 data5 = 0;
    // The producer's current date-time as a DOS file date-time.
    quint32 globalId = 0;
    // Start and end of what is reported (both the current time for instant
    // events).
    TDateTime timeOn = 0;
    TDateTime timeOff = 0;
    // A card number, or the shift record text.
    QString str1;
    // The post's local index (cloud card requests).
    qint32 localPostId = 0;
};

// An event of `AOperation` for the post `APostId` happening now: `globalId`,
// `timeOn` and `timeOff` set from the current clock, everything else 0.
TServerData MakeServerEvent(qint32 APostId, qint32 AOperation);
