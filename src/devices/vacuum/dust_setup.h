#pragma once

#include "data/device_data.h"

#include <QList>
#include <QString>
#include <array>
#include <functional>

class TFrameDustDevice;

// The values the vacuum post setup dialog shows for one post: what the
// operator edits, in the stored units.
struct TDustSetupValues {
    QString AdText;
    qint32 NotUse = 0;
    quint16 PriceMoney = 0;
    quint16 PricePaper = 0;
    quint16 PriceTicket = 0;
    quint16 PriceAir = 0;   // old-price mode: seconds of air per money unit
    quint16 CreditTime = 0; // old-price mode: seconds of vacuum per money unit
    quint16 PriceAirNew = 0;
    quint16 PriceDustNew = 0;
    quint16 PriceMode3New = 0;
    std::array<quint16, 8> PriceState{}; // states 1..7 at 1..7
    quint8 DisplayType = 0;
    quint8 DisplayClock = 0;
    quint8 DisplayTemper = 0;
    quint8 Paperpriem = 0;
    quint8 Ticketpriem = 0;
    quint8 Moneypriem = 0;
    quint8 ReturnBalance = 0;
    quint8 DisplayControl = 0;
    quint8 DisplayBright = 0;
    quint8 WaitCredit = 0;
    quint16 FreePauseTime = 0;
    quint16 FreeCreditTime = 0;
    qint32 DustType = 0;
    quint8 SpecRFID = 0;
    qint32 ScreenRow = 0;
    qint32 ScreenCol = 0;
    std::array<QString, kDustFunctionCount> Captions;
    std::array<qint32, kDustFunctionCount> PortBits{}; // 16-bit masks
    QString COMPortName;
};

// The work of the vacuum post setup dialog without its widgets: loading and
// storing the records, handing the shown values to the post frames and
// writing them to the posts.
//
// A post keeps its own protocol variant (`ConfigIsNewPrice`) and identity:
// the dialog edits the values, not what the post speaks.
class TDustSetup {
public:
    // Result of a write to the checked posts.
    enum class TWriteResult { NothingChecked, Written, Failed };

    using TFrameLookup = std::function<TFrameDustDevice*(int AIndex)>;

    explicit TDustSetup(TFrameLookup ALookup) : FLookup(std::move(ALookup)) {}

    static TDustSetupValues LoadValues(const TDustDeviceData& AData);
    // Stores the shown values in a record; the screen position only with
    // `AWithPosition`. The protocol variant stays the record's own.
    static void ApplyValues(TDustDeviceData& AData, const TDustSetupValues& AValues,
                            bool AWithPosition);
    // The frame takes over the shown values (not its variant).
    static void TakeValues(TFrameDustDevice& AFrame, const TDustSetupValues& AValues);

    // Why the address list cannot be stored: an address outside 35..55, or
    // one used by a wash post, an exchange terminal or another vacuum post.
    // Empty when it can.
    static QString CheckAddresses(const QList<int>& AAddresses);
    // Why `ANewAddr` cannot be given to vacuum post `AIndex`; empty when it can.
    static QString CheckNewAddress(int AIndex, int ANewAddr);

    // "Сохранить": the post count and addresses, the shown values into the
    // record of post `ASelected`, the checked posts' frames take them over;
    // then the configuration file is written. Returns an error text (the
    // addresses, the file), empty when saved.
    QString Save(int ACount, bool ADustVersion1, const QList<int>& AAddresses, int ASelected,
                 const TDustSetupValues& AValues, const QList<int>& AChecked);

    // "Установить все настройки" for the checked posts, each stopping at the
    // first command that cannot be queued; the configuration is saved.
    TWriteResult WriteAll(bool ADustVersion1, const QList<int>& AAddresses,
                          const TDustSetupValues& AValues, const QList<int>& AChecked);
    // The "Уст." button of caption row `ARow`.
    TWriteResult WriteCaption(int ARow, const QString& AText, qint32 APortMask, bool ADustVersion1,
                              const QList<int>& AChecked);
    TWriteResult WriteAdText(const QString& AText, const QList<int>& AChecked);
    TWriteResult WriteTime(const QList<int>& AChecked);

    // Why the last write failed (the sender's reason).
    QString LastError;

private:
    bool WriteAllTo(TFrameDustDevice& AFrame, bool ADustVersion1, const TDustSetupValues& AValues);
    TWriteResult ForChecked(const QList<int>& AChecked,
                            const std::function<bool(TFrameDustDevice&)>& AWrite);
    static QString SaveConfigFile();

    TFrameLookup FLookup;
};
