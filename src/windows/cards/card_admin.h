#pragma once

#include "data/rfid_card.h"

#include <QList>
#include <QString>
#include <optional>

class TDataBlock;
struct TRFIDCardImportItem;

// How the operator is told about the outcome of a card action.
enum class TCardMessageKind { None, Information, Warning, Error };

struct TCardActionResult {
    bool Done = false;
    int CardId = 0;
    TCardMessageKind Kind = TCardMessageKind::None;
    QString Message;
};

// The editing fields of the card list.
struct TCardFields {
    QString Number;
    QString Name;
    QString Email;
    QString Phone;
    int Summa = 0; // stored units
    int IsActive = 1;
    int UseType = cutKeep;
    int Bonus = 0;
};

// An import file read and checked, before anything is written.
struct TCardImportPlan {
    QList<TRFIDCardImportItem> Items;
    // Lines after the header line.
    int CardsInFile = 0;
    // Sum of the balances the file would give to new cards.
    qint64 BalanceTotal = 0;
    // 0 when the file can be imported; else the line of the first fault.
    int ErrorLine = 0;
    QString Error;
};

// The card operations of the card windows, without a screen: every check,
// write, ledger row, log entry and receipt of adding, changing, topping up,
// deleting and importing cards. Balances change relative to the balance
// stored at the moment of the write, never from a copy shown earlier.
class TCardAdmin {
public:
    explicit TCardAdmin(TDataBlock& ADataBlock);

    // The number as typed, read as a 64-bit integer and reduced to its low
    // 24 bits (what the readers deliver), as decimal text; none when it is
    // not a number or reduces to 0.
    static std::optional<QString> CardNumberText(const QString& ATyped);
    // "Неверный EMAIL" / "Неверный ТЕЛЕФОН" for a bad contact, else empty.
    static QString ContactProblem(const QString& AEmail, const QString& APhone);
    // The receipt item of a card top-up.
    static QString ReceiptItem();
    // Caption of a card kind in the list ("Обычн.", ...), empty for others.
    static QString UseTypeCaption(int AUseType);

    // "Новая": a card with its starting balance, booked and with a receipt.
    TCardActionResult AddCard(const TCardFields& AFields);
    // "Обновить": holder data and flags, and the balance: `AAdd` > 0 adds,
    // else `ASubtract` > 0 takes away (no more than the balance), else
    // `ASetSumma`, when the operator changed the balance field, sets it.
    TCardActionResult UpdateCard(int AIdCard, const TCardFields& AFields, int AAdd, int ASubtract,
                                 std::optional<int> ASetSumma);
    TCardActionResult DeleteCard(int AIdCard);
    TCardActionResult SetBonusAll(int ABonus);
    // A card read at the desk and added automatically with `ASumma`; its key.
    int AutoAddCard(const QString& ANumber, int ASumma);
    // The new-card dialog's "Добавить" / "Сохранить".
    TCardActionResult SaveCardDialog(const TRFIDCard& ACard, bool AIsNewCard, const QString& AName,
                                     const QString& AEmail, const QString& APhone, int AAdded);

    static TCardImportPlan PlanImport(const QString& AText);
    // Adds the plan's cards (all or none).
    TCardActionResult Import(const TCardImportPlan& APlan);

private:
    void PrintTopUp(int ASumma, const TRFIDCard& ACard);

    TDataBlock& FData;
};
