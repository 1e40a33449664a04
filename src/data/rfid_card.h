#pragma once

#include "data/date_time.h"

#include <QList>
#include <QString>
#include <cstdint>

// Card kinds (`RFID_CARDS.USE_TYPE`).
enum TCardUseType : int {
    cutKeep = -1, // in a write: leave the stored kind unchanged
    cutClient = 0,
    cutService = 1,
    cutBonus = 2,
    cutRobotBonus1 = 3,
    cutRobotBonus2 = 4,
    cutRobotBonus3 = 5,
};

// One RFID card as passed between the data module, the device frames, the
// windows and the server link.
struct TRFIDCard {
    int32_t DB_Id = 0; // key in RFID_CARDS; 0 when there is no card
    uint32_t Number = 0;
    QString Name;
    QString Email;
    QString Phone;
    int32_t Summa = 0;
    int32_t IsActive = 0;
    int32_t UseType = 0;
    int32_t Bonus = 0;
    TDateTime CreateTime = 0;
    TDateTime UpdateTime = 0;

    // Context of a card transaction between the device frames and the server
    // link; the database operations neither read nor write it.
    int32_t UpdateAction = 0;
    int32_t ActionSumma = 0;
    int32_t PayType = 0;
    int32_t PaymentId = 0;
    int32_t DeviceId = 0;
    bool IsSpecRFID = false;
    int32_t WashingPos = 0;
    QString Memo;
};

using TArrRFIDCard = QList<TRFIDCard>;
