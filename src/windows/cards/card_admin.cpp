/*
 * Carries out the card actions behind the windows and returns each outcome as a result with a
 * message kind and text, so the caller decides how to show it. The actions that take typed fields
 * normalise and check them first, then write through the data block, and print a receipt only
 * after the write succeeded. Changes to an existing balance are passed as functions of the stored
 * balance, not as totals computed from an earlier read. Import works in two steps: PlanImport
 * parses and checks the text without touching the database, and Import writes the resulting plan.
 */
#include "windows/cards/card_admin.h"

#include "data/config.h"
#include "data/database/data_block.h"
#include "data/database/log_event_types.h"
#include "data/money.h"
#include "data/text_helpers.h"
#include "data/text_logs.h"
#include "fiscal/receipt_printer.h"
#include "windows/cards/csv_text.h"

namespace {

constexpr quint64 kCardNumberMask = 0xFFFFFF;
// Columns of the card list and its files.
constexpr int kFileColumns = 14;
// Zero-based positions in a file row. PlanImport accepts only rows of exactly kFileColumns fields,
// so these indexes are always in range there.
constexpr int kColNumber = 1;
constexpr int kColName = 2;
constexpr int kColActive = 7;
constexpr int kColKind = 8;
constexpr int kColBonus = 9;
constexpr int kColEmail = 11;
constexpr int kColPhone = 12;
constexpr int kColSumma = 13;

// Strips outer spaces, parentheses and hyphens; inner spaces and a plus sign stay. For example,
// "(12) 34-56" becomes "12 3456". Both the check and the stored value go through here, so what is
// validated is what gets saved.
QString CleanPhone(QString phone) {
    phone = phone.trimmed();
    phone.remove(QLatin1Char('('));
    phone.remove(QLatin1Char(')'));
    phone.remove(QLatin1Char('-'));
    return phone;
}

// Reverses UseTypeCaption by trying each kind in turn, so a caption changed there changes what
// imports recognise. The loop relies on cutClient and cutRobotBonus3 being the ends of the range
// of kinds. A non-empty caption that matches none gives cutClient.
int UseTypeFromCaption(const QString& caption) {
    for (int kind = cutClient; kind <= cutRobotBonus3; ++kind) {
        if (caption == TCardAdmin::UseTypeCaption(kind)) {
            return kind;
        }
    }
    return cutClient;
}

// Accepts whole numbers only: " 25 " gives 25, while "12.50", empty text or a value too large for
// int gives 0.
int IntOr0(const QString& text) {
    bool ok = false;
    const int value = text.trimmed().toInt(&ok);
    return ok ? value : 0;
}

} // namespace

TCardAdmin::TCardAdmin(TDataBlock& ADataBlock) : FData(ADataBlock) {}

std::optional<QString> TCardAdmin::CardNumberText(const QString& ATyped) {
    bool ok = false;
    const qint64 value = ATyped.trimmed().toLongLong(&ok);
    // The mask keeps the low 24 bits, so 16777217 becomes 1, and 16777216 becomes 0 and is
    // refused. Different typed numbers can therefore name the same card, and this is why
    // duplicates are looked up with the reduced number.
    const quint64 number = static_cast<quint64>(value) & kCardNumberMask;
    if (!ok || number == 0) {
        return std::nullopt;
    }
    return QString::number(number);
}

// Empty contacts are accepted, since both are optional. The e-mail is checked first, so when both
// are bad only its message is returned.
QString TCardAdmin::ContactProblem(const QString& AEmail, const QString& APhone) {
    const QString email = AEmail.trimmed();
    if (!email.isEmpty() && !IsValidEmail(email)) {
        return QStringLiteral("Неверный EMAIL");
    }
    const QString phone = CleanPhone(APhone);
    if (!phone.isEmpty() && !IsPhoneNumber(phone)) {
        return QStringLiteral("Неверный ТЕЛЕФОН");
    }
    return {};
}

QString TCardAdmin::ReceiptItem() {
    const QString name = Config->CardNameFR;
    return name.isEmpty() ? QStringLiteral("Пополнение счета карты") : name;
}

QString TCardAdmin::UseTypeCaption(int AUseType) {
    switch (AUseType) {
    case cutClient:
        return QStringLiteral("Обычн.");
    case cutService:
        return QStringLiteral("Технич.");
    case cutBonus:
        return QStringLiteral("Бонус");
    case cutRobotBonus1:
        return QStringLiteral("1 уров");
    case cutRobotBonus2:
        return QStringLiteral("2 уров");
    case cutRobotBonus3:
        return QStringLiteral("3 уров");
    default:
        return {};
    }
}

void TCardAdmin::PrintTopUp(int ASumma, const TRFIDCard& ACard) {
    // A receipt needs the fiscal printer turned on in the settings and a positive amount. Callers
    // may therefore pass 0, for example for a card added without money.
    if (Config->UseFR > 0 && ASumma > 0) {
        ReceiptPrinter().DoCheck(ASumma, 1, &ACard, ReceiptItem(), {});
    }
}

TCardActionResult TCardAdmin::AddCard(const TCardFields& AFields) {
    TCardActionResult result;
    if (AFields.Number.trimmed().isEmpty()) {
        return {false, 0, TCardMessageKind::Error, QStringLiteral("Не указан номер карты")};
    }
    const std::optional<QString> number = CardNumberText(AFields.Number);
    if (!number) {
        return {false, 0, TCardMessageKind::Error, QStringLiteral("Неверный номер карты")};
    }
    TRFIDCard existing;
    // Looked up by the reduced number and before any write. Here an existing card is an error,
    // whereas SaveCardDialog tops it up.
    if (FData.FindRFIDCardByNumber(*number, existing) != 0) {
        return {false, 0, TCardMessageKind::Error,
                QStringLiteral("Такая карта уже есть в базе данных")};
    }
    const QString problem = ContactProblem(AFields.Email, AFields.Phone);
    if (!problem.isEmpty()) {
        return {false, 0, TCardMessageKind::Warning, problem};
    }
    TRFIDCard card;
    card.Number = number->toUInt();
    card.Name = AFields.Name.trimmed();
    card.Email = AFields.Email.trimmed();
    card.Phone = CleanPhone(AFields.Phone);
    // A negative starting balance is stored as 0.
    card.Summa = qMax(0, AFields.Summa);
    card.IsActive = AFields.IsActive;
    card.UseType = AFields.UseType;
    // With individual bonuses turned off a new card gets 0. UpdateCard instead keeps the bonus the
    // card already has, so editing a card does not erase it.
    card.Bonus = Config->UseIndividualBonusRFID > 0 ? AFields.Bonus : 0;
    // The amount and the total are the same figure because a new card starts from nothing: a start
    // of 500 is a top-up of 500 with 500 on the card.
    const QString text = QStringLiteral("Пополнение RFID-карты №") + *number +
                         QStringLiteral(" на сумму ") + FormatMoney(card.Summa) +
                         QStringLiteral(" Итого на карте: ") + FormatMoney(card.Summa);
    const int id = FData.AddRFIDCardBookedDB(card, *number, text);
    if (id <= 0) {
        return {false, 0, TCardMessageKind::Error,
                QStringLiteral("Карта не добавлена: ошибка записи в базу данных")};
    }
    // The key exists only after the insert, and is set so that the receipt gets a card with its
    // real key.
    card.DB_Id = id;
    PrintTopUp(card.Summa, card);
    return {true, id, TCardMessageKind::Information, QStringLiteral("Карта добавлена")};
}

TCardActionResult TCardAdmin::UpdateCard(int AIdCard, const TCardFields& AFields, int AAdd,
                                         int ASubtract, std::optional<int> ASetSumma) {
    if (AIdCard < 1) {
        return {false, 0, TCardMessageKind::Error, QStringLiteral("Не выбрана карта")};
    }
    // This read supplies the number, the present bonus and the receipt data. The new balance is
    // not computed from its Summa. AFields.Number is not used, so a card's number cannot be
    // changed here.
    TRFIDCard card;
    if (FData.FindRFIDCardByID(AIdCard, card) == 0) {
        return {false, 0, TCardMessageKind::Error,
                QStringLiteral("Карта не найдена в базе данных")};
    }
    const QString problem = ContactProblem(AFields.Email, AFields.Phone);
    if (!problem.isEmpty()) {
        return {false, AIdCard, TCardMessageKind::Warning, problem};
    }
    const QString number = QString::number(card.Number);
    TRFIDCardEdit edit;
    edit.CardId = AIdCard;
    edit.Name = AFields.Name.trimmed();
    edit.Email = AFields.Email.trimmed();
    edit.Phone = CleanPhone(AFields.Phone);
    edit.WriteFlags = true;
    edit.IsActive = AFields.IsActive;
    edit.UseType = AFields.UseType;
    edit.Bonus = Config->UseIndividualBonusRFID > 0 ? AFields.Bonus : card.Bonus;
    // The first applicable request wins: with both AAdd and ASubtract positive, only the addition
    // is made. If none applies, NewSumma stays unset and the edit asks for no balance change.
    if (AAdd > 0) {
        edit.NewSumma = [AAdd](int old) { return old + AAdd; };
    } else if (ASubtract > 0) {
        // Takes at most what is there: with 300 stored, subtracting 500 leaves 0. A balance that
        // is already negative is left as it is, because the inner qMax makes the amount 0.
        edit.NewSumma = [ASubtract](int old) { return old - qMin(ASubtract, qMax(0, old)); };
    } else if (ASetSumma) {
        const int target = qMax(0, *ASetSumma);
        edit.NewSumma = [target](int) { return target; };
    }
    // The callback gets the difference and the final balance as arguments, so the text describes
    // the balance actually written. The delta is negative when money was taken away. The number is
    // captured by value and does not depend on this function's locals.
    edit.MemoText = [number](int delta, int newSumma) {
        return QStringLiteral("Изменение суммы на RFID-карте №") + number +
               QStringLiteral(" на сумму ") + FormatMoney(delta) +
               QStringLiteral(" Итого на карте: ") + FormatMoney(newSumma);
    };
    edit.LogParam1 = [](int delta) { return delta; };
    const TRFIDCardEditResult written = FData.EditRFIDCardDB(edit);
    if (!written.Ok) {
        // Found separates a card that was missing at the moment of the edit, perhaps deleted since
        // the read above, from a write that failed.
        return {false, AIdCard, TCardMessageKind::Error,
                written.Found ? QStringLiteral("Карта не изменена: ошибка записи в базу данных")
                              : QStringLiteral("Карта не найдена в базе данных")};
    }
    // Only an addition that changed the balance prints here; subtracting or setting the balance
    // does not. PrintNoRFID must be 0 as well, a condition the other top-up paths do not test.
    if (AAdd > 0 && written.Delta() != 0 && Config->PrintNoRFID == 0) {
        // The receipt uses the holder data just saved, not the values read before the edit.
        card.Name = edit.Name;
        card.Email = edit.Email;
        card.Phone = edit.Phone;
        PrintTopUp(AAdd, card);
    }
    return {true, AIdCard, TCardMessageKind::None, {}};
}

TCardActionResult TCardAdmin::DeleteCard(int AIdCard) {
    if (AIdCard < 1) {
        return {false, 0, TCardMessageKind::Error, QStringLiteral("Не выбрана карта")};
    }
    TRFIDCard card;
    if (FData.FindRFIDCardByID(AIdCard, card) == 0) {
        return {false, 0, TCardMessageKind::Error,
                QStringLiteral("Карта не найдена в базе данных")};
    }
    // The number has to come from the card read above, because the delete call takes both the key
    // and the number.
    if (FData.DeleteRFIDCardDB(AIdCard, QString::number(card.Number)) != 1) {
        return {false, AIdCard, TCardMessageKind::Error,
                QStringLiteral("Карта не удалена: ошибка записи в базу данных")};
    }
    return {true, AIdCard, TCardMessageKind::None, {}};
}

TCardActionResult TCardAdmin::SetBonusAll(int ABonus) {
    // The percentage is clamped, so 150 becomes 100 and -5 becomes 0. The log entry below records
    // the clamped value.
    const int bonus = qBound(0, ABonus, 100);
    if (FData.SetBonusRFIDCardsAllDB(bonus) != 1) {
        return {false, 0, TCardMessageKind::Error,
                QStringLiteral("Бонусы не изменены: ошибка записи в базу данных")};
    }
    FData.AddLogDB(letCardHolderData,
                   QStringLiteral("Изменение бонуса ВСЕХ бонусных RFID-карт - ") +
                       QString::number(bonus) + QLatin1Char('%'));
    return {true, 0, TCardMessageKind::Information, QStringLiteral("Операция выполнена!")};
}

// Uses ANumber as given, without the 24-bit reduction of CardNumberText, so the caller must pass
// the final decimal text. The entry is logged only for a positive key, and any other result is
// returned to the caller unchanged.
int TCardAdmin::AutoAddCard(const QString& ANumber, int ASumma) {
    TRFIDCard card;
    card.Number = ANumber.toUInt();
    card.Summa = qMax(0, ASumma);
    card.IsActive = 1;
    card.UseType = cutKeep;
    const int id = FData.AddRFIDCardDB(card, ANumber);
    if (id > 0) {
        FData.AddLogDB(letCardBalance, QStringLiteral("Инициализация RFID-карты ") + ANumber +
                                           QStringLiteral(" на сумму ") + FormatMoney(card.Summa));
    }
    return id;
}

TCardActionResult TCardAdmin::SaveCardDialog(const TRFIDCard& ACard, bool AIsNewCard,
                                             const QString& AName, const QString& AEmail,
                                             const QString& APhone, int AAdded) {
    const QString problem = ContactProblem(AEmail, APhone);
    if (!problem.isEmpty()) {
        return {false, ACard.DB_Id, TCardMessageKind::Warning, problem};
    }
    const QString number = QString::number(ACard.Number);
    // A negative amount counts as 0, so this dialog can only add money.
    const int added = qMax(0, AAdded);
    TRFIDCard card = ACard;
    card.Name = AName.trimmed();
    card.Email = AEmail.trimmed();
    card.Phone = CleanPhone(APhone);
    // A card registered meanwhile (by another dialog or automatically) is
    // topped up instead of being added twice.
    TRFIDCard stored;
    const int known = FData.FindRFIDCardByNumber(number, stored);
    // The lookup result, not just the caller's flag, picks the path. New and unknown is inserted;
    // unknown but not new is an error; known is edited even when the dialog thought it was new.
    if (AIsNewCard && known == 0) {
        card.IsActive = 1;
        card.UseType = cutKeep;
        card.Summa = added;
        Logs().WriteLinkLog(QStringLiteral("Добавление карты: ") + number +
                            QStringLiteral(" [8003]"));
        const int id =
            FData.AddRFIDCardBookedDB(card, number,
                                      QStringLiteral("Пополнение RFID-карты №") + number +
                                          QStringLiteral(" на сумму ") + FormatMoney(added));
        Logs().WriteLinkLog(QStringLiteral("Результат добавления: ") + QString::number(id) +
                            QStringLiteral(" [8004]"));
        if (id <= 0) {
            return {false, 0, TCardMessageKind::Error,
                    QStringLiteral("Карта не добавлена: ошибка записи в базу данных")};
        }
        card.DB_Id = id;
        PrintTopUp(added, card);
        return {true, id, TCardMessageKind::None, {}};
    }
    if (known == 0) {
        return {false, 0, TCardMessageKind::Error,
                QStringLiteral("Карта не найдена в базе данных")};
    }
    TRFIDCardEdit edit;
    // The key found by number is used rather than ACard.DB_Id, which may be unset if the card was
    // registered after the dialog opened.
    edit.CardId = known;
    edit.Name = card.Name;
    edit.Email = card.Email;
    edit.Phone = card.Phone;
    if (added != 0) {
        // Adds to the balance stored at write time: with 500 stored and 300 added the card ends at
        // 800, whatever ACard.Summa says.
        edit.NewSumma = [added](int old) { return old + added; };
    }
    edit.MemoText = [number, added](int, int) {
        return QStringLiteral("Пополнение RFID-карты №") + number + QStringLiteral(" на сумму ") +
               FormatMoney(added);
    };
    edit.UnchangedLogText = QStringLiteral("Изменение персональных данных RFID-карты ") + number;
    const TRFIDCardEditResult written = FData.EditRFIDCardDB(edit);
    if (!written.Ok) {
        return {false, known, TCardMessageKind::Error,
                QStringLiteral("Карта не изменена: ошибка записи в базу данных")};
    }
    card.DB_Id = known;
    // Prints the change that was really written. Editing only the holder data gives a delta of 0,
    // and PrintTopUp then prints nothing.
    PrintTopUp(written.Delta(), card);
    return {true, known, TCardMessageKind::None, {}};
}

TCardImportPlan TCardAdmin::PlanImport(const QString& AText) {
    TCardImportPlan plan;
    const csv_text::TParsed parsed = csv_text::Parse(AText);
    // A parse error yields a plan with no items, only the line and the reason.
    if (parsed.ErrorLine != 0) {
        plan.ErrorLine = parsed.ErrorLine;
        plan.Error = parsed.Error;
        return plan;
    }
    // The first row is the header and is not counted. An empty text would give -1, hence the lower
    // bound of 0. Rows skipped below still count, so this figure can exceed the number of items.
    plan.CardsInFile = qMax(0, int(parsed.Rows.size()) - 1);
    for (qsizetype i = 1; i < parsed.Rows.size(); ++i) {
        const QStringList& row = parsed.Rows[i];
        // One row of the wrong width rejects the whole file. The items collected so far are
        // dropped, but BalanceTotal keeps its partial sum, so ErrorLine must be tested before the
        // other fields are used.
        if (row.size() != kFileColumns) {
            plan.Items.clear();
            plan.ErrorLine = parsed.LineNumbers[i];
            plan.Error = QStringLiteral("ожидается полей: ") + QString::number(kFileColumns) +
                         QStringLiteral(", найдено: ") + QString::number(row.size());
            return plan;
        }
        const QString numberColumn = row[kColNumber].trimmed();
        // Rows with at most two characters in the number column are passed over without an error,
        // as are those whose number CardNumberText refuses.
        if (numberColumn.size() <= 2) {
            continue;
        }
        const std::optional<QString> number = CardNumberText(numberColumn);
        if (!number) {
            continue;
        }
        TRFIDCardImportItem item;
        item.NumberText = *number;
        item.Card.Number = number->toUInt();
        item.Card.Name = row[kColName];
        item.Card.Email = row[kColEmail];
        item.Card.Phone = row[kColPhone];
        item.Card.Summa = qMax(0, IntOr0(row[kColSumma]));
        // Only a capital "V" marks an active card; anything else, including an empty cell, imports
        // it as blocked.
        item.Card.IsActive = row[kColActive].trimmed() == QStringLiteral("V") ? 1 : 0;
        item.Card.UseType = UseTypeFromCaption(row[kColKind].trimmed());
        item.Card.Bonus = qBound(0, IntOr0(row[kColBonus]), 100);
        // Summed in 64 bits, so many large int balances do not overflow the total.
        plan.BalanceTotal += item.Card.Summa;
        plan.Items.append(item);
    }
    return plan;
}

TCardActionResult TCardAdmin::Import(const TCardImportPlan& APlan) {
    // A plan with an error never reaches the database, and the message tells the operator which
    // line to look at.
    if (APlan.ErrorLine != 0) {
        return {false, 0, TCardMessageKind::Error,
                QStringLiteral("Ошибка в строке ") + QString::number(APlan.ErrorLine) +
                    QStringLiteral(": ") + APlan.Error +
                    QStringLiteral(".\r\nДанные не импортированы.")};
    }
    const TRFIDCardImportResult result =
        FData.ImportRFIDCardsDB(APlan.Items, [](const TRFIDCardImportItem& item) {
            // Cards without money get an empty text, and the others get one naming the number and
            // the imported balance.
            return item.Card.Summa == 0
                       ? QString()
                       : QStringLiteral("Импорт RFID-карты №") + item.NumberText +
                             QStringLiteral(" на сумму ") + FormatMoney(item.Card.Summa);
        });
    if (!result.Ok) {
        return {false, 0, TCardMessageKind::Error,
                QStringLiteral("Ошибка записи в базу данных.\r\nДанные не импортированы.")};
    }
    // Known and Added come from the write itself, while CardsInFile comes from the plan and
    // includes skipped rows, so the first two need not add up to it. The error count is a fixed 0
    // because a failed import has already returned above.
    return {true, 0, TCardMessageKind::Information,
            QStringLiteral("Данные импортированы.\r\nВсего карт в файле: ") +
                QString::number(APlan.CardsInFile) + QStringLiteral("\r\n") +
                QStringLiteral("Известных карт: ") + QString::number(result.Known) +
                QStringLiteral("\r\n") + QStringLiteral("Добавлено карт: ") +
                QString::number(result.Added) + QStringLiteral("\r\n") +
                QStringLiteral("Ошибок добавления: 0")};
}
