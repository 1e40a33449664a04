/*
 * Tests the card administration against a database: adding, changing, deleting, importing and
 * exporting cards. An action is judged by its result message and by the traces it leaves, namely
 * the card row, the PAYMENTS rows, the LOGS entries and the printed receipts, which have to agree
 * with each other. Several tests change a balance behind the back of an open dialog or from
 * another thread, to prove that amounts are applied to the stored balance and not to an old copy.
 * Imports go in two steps: a plan is made from the text alone, and only then applied to the
 * database.
 */
#include "data/config.h"
#include "data/database/accounting_fixture.h"
#include "recording_printer.h"
#include "windows/cards/card_admin.h"
#include "windows/cards/card_list_model.h"
#include "windows/cards/csv_text.h"

#include <thread>

namespace {

class TCardAdminTest : public TAccountingTest {
protected:
    void SetUp() override {
        // The configuration is global, so the whole of it is saved here and put back in TearDown;
        // otherwise these values would leak into later tests. Admin is built on the Block of the
        // base fixture, hence created after the base SetUp and released before the base TearDown.
        FSaved = Config.Snapshot();
        Config.Update([](TConfigData& c) {
            c.Valuta = 0;
            c.UseFR = 1;
            c.PrintNoRFID = 0;
            c.UseIndividualBonusRFID = 1;
            c.CardNameFR.clear();
        });
        TAccountingTest::SetUp();
        Admin = std::make_unique<TCardAdmin>(*Block);
    }
    void TearDown() override {
        Admin.reset();
        TAccountingTest::TearDown();
        Config.Update([this](TConfigData& c) { c = *FSaved; });
    }

    // `summa` is the opening balance when the card is added. UpdateCard does not use it.
    TCardFields Fields(const QString& number, int summa) const {
        TCardFields fields;
        fields.Number = number;
        fields.Name = QStringLiteral("Клиент");
        fields.Summa = summa;
        return fields;
    }
    int Balance(int id) { return Value("SELECT SUMMA FROM RFID_CARDS WHERE ID = ?", {id}).toInt(); }
    int Count(const QString& table, const QString& where = QStringLiteral("1 = 1")) {
        return Value("SELECT COUNT(*) FROM " + table + " WHERE " + where).toInt();
    }
    // Ledger rows of card top-ups: amount per row, oldest first.
    QList<int> TopUps(int id) {
        // A failed query gives an empty list, the same as a card without top-ups. Deductions made
        // through UpdateCard show up here as negative amounts.
        QList<int> amounts;
        for (const TSqlRow& row :
             Sql()
                 .Select("SELECT SUMMA FROM PAYMENTS WHERE OPERATION = 6 AND CARD_ID = ? "
                         "ORDER BY ID",
                         {id})
                 .value_or(TSqlRows{})) {
            amounts << row[0].toInt();
        }
        return amounts;
    }

    TRecordingPrinter Printer;
    std::unique_ptr<TCardAdmin> Admin;

private:
    std::shared_ptr<const TConfigData> FSaved;
};

TEST_F(TCardAdminTest, NewCardIsStoredBookedAndPrintedOnlyWhenItExists) {
    // 16777217 is 2^24 + 1, so its low 24 bits leave 1. The card is therefore found, logged and
    // later refused as a duplicate under the number 1.
    const TCardActionResult added = Admin->AddCard(Fields("16777217", 300));
    ASSERT_TRUE(added.Done) << added.Message.toStdString();
    EXPECT_EQ(added.Message, "Карта добавлена");
    TRFIDCard card;
    ASSERT_EQ(Block->FindRFIDCardByNumber("1", card), added.CardId); // low 24 bits
    EXPECT_EQ(card.Summa, 300);
    EXPECT_EQ(TopUps(added.CardId), QList<int>{300});
    EXPECT_EQ(Value("SELECT INFO FROM LOGS WHERE EVENT_TYPE = 9").toString(),
              "Пополнение RFID-карты №1 на сумму 300 RUB Итого на карте: 300 RUB");
    ASSERT_EQ(Printer.Checks.size(), 1);
    EXPECT_EQ(Printer.Checks[0].Summa, 300);
    EXPECT_EQ(Printer.Checks[0].Text, "Пополнение счета карты");

    const TCardActionResult again = Admin->AddCard(Fields("1", 50));
    EXPECT_FALSE(again.Done);
    EXPECT_EQ(again.Message, "Такая карта уже есть в базе данных");

    // A card the database refuses (a name longer than its column) leaves no
    // ledger row, no log entry and no receipt behind.
    TCardFields tooLong = Fields("77", 500);
    tooLong.Name = QString(300, QLatin1Char('x'));
    EXPECT_FALSE(Admin->AddCard(tooLong).Done);
    EXPECT_EQ(Count("RFID_CARDS"), 1);
    EXPECT_EQ(Count("PAYMENTS", "OPERATION = 6"), 1);
    EXPECT_EQ(Count("LOGS", "EVENT_TYPE = 9"), 1);
    EXPECT_EQ(Printer.Checks.size(), 1);
}

TEST_F(TCardAdminTest, InputFaultsWriteNothing) {
    // Each row has a single fault; number 5 is valid, so there the email or the phone is to blame.
    // The sum of 100 is not zero, so a row let through would also leave a payment and a receipt.
    struct TCase {
        QString Number, Email, Phone, Message;
    } cases[] = {
        {"", "", "", "Не указан номер карты"},        {"abc", "", "", "Неверный номер карты"},
        {"16777216", "", "", "Неверный номер карты"}, // reduces to 0
        {"5", "not-an-email", "", "Неверный EMAIL"},  {"5", "", "12", "Неверный ТЕЛЕФОН"},
    };
    for (const TCase& c : cases) {
        TCardFields fields = Fields(c.Number, 100);
        fields.Email = c.Email;
        fields.Phone = c.Phone;
        const TCardActionResult result = Admin->AddCard(fields);
        EXPECT_FALSE(result.Done);
        EXPECT_EQ(result.Message, c.Message) << c.Number.toStdString();
    }
    EXPECT_EQ(Count("RFID_CARDS"), 0);
    EXPECT_EQ(Count("PAYMENTS"), 0);
    EXPECT_TRUE(Printer.Checks.isEmpty());
}

TEST_F(TCardAdminTest, UpdateChangesTheStoredBalanceAndBooksTheDifference) {
    // Booked starts with the 100 from adding the card, followed by the change that really took
    // place: taking 500 from 100 books -100, and a typed balance of 40 books 40 - 100 = -60.
    // Receipts counts the one for adding too, so it reaches 2 only where money is put on the card;
    // deductions print nothing.
    struct TCase {
        const char* Name;
        int Add, Subtract;
        std::optional<int> Set;
        int Expected;
        QList<int> Booked;
        int Receipts;
    } cases[] = {
        {"add wins over subtract", 10, 5, std::nullopt, 110, {100, 10}, 2},
        {"subtract above the balance empties it", 0, 500, std::nullopt, 0, {100, -100}, 1},
        {"name only", 0, 0, std::nullopt, 100, {100}, 1},
        {"balance typed", 0, 0, 40, 40, {100, -60}, 1},
        {"negative typed balance is 0", 0, 0, -5, 0, {100, -100}, 1},
    };
    int n = 0;
    for (const TCase& c : cases) {
        // Receipts of the previous case would be counted otherwise. Cards stay in the database
        // between cases, so each case takes its own number, from 1000 up.
        Printer.Checks.clear();
        const QString number = QString::number(1000 + n++);
        const int id = Admin->AddCard(Fields(number, 100)).CardId;
        ASSERT_GT(id, 0);
        // 999 must not turn up in any balance: the update takes money only from its add, subtract
        // and set arguments.
        TCardFields fields = Fields(number, 999);
        fields.Name = "Новое имя";
        const TCardActionResult result = Admin->UpdateCard(id, fields, c.Add, c.Subtract, c.Set);
        ASSERT_TRUE(result.Done) << c.Name;
        EXPECT_EQ(Balance(id), c.Expected) << c.Name;
        EXPECT_EQ(TopUps(id), c.Booked) << c.Name;
        EXPECT_EQ(Printer.Checks.size(), c.Receipts) << c.Name;
        EXPECT_EQ(Value("SELECT NAME FROM RFID_CARDS WHERE ID = ?", {id}).toString(), "Новое имя");
    }
    // Four of the five cases move money; "name only" writes no such entry. The entries for adding
    // the cards begin with other words and are not counted.
    EXPECT_EQ(Count("LOGS", "EVENT_TYPE = 9 AND INFO STARTING WITH 'Изменение суммы'"), 4);
    EXPECT_EQ(Admin->UpdateCard(0, Fields("1", 0), 0, 0, {}).Message, "Не выбрана карта");
    EXPECT_EQ(Admin->UpdateCard(9999, Fields("1", 0), 0, 0, {}).Message,
              "Карта не найдена в базе данных");
}

TEST_F(TCardAdminTest, DialogTopUpOfAStaleCopyKeepsAPaymentMadeMeanwhile) {
    const int id = Admin->AddCard(Fields("4242", 100)).CardId;
    TRFIDCard shown;
    ASSERT_EQ(Block->FindRFIDCardByID(id, shown), id);
    // A post takes 30 from the card while the dialog is open.
    int balance = 0;
    // Leaves 70 in the database while `shown` still says 100. The top-up of 50 must give 120;
    // adding it to the copy would give 150 and undo the payment.
    ASSERT_EQ(Block->MoveRFIDCardMoneyDB(id, -30, 30, 2, 0, 1, "4242", balance), 0);
    const TCardActionResult saved =
        Admin->SaveCardDialog(shown, false, "Иван", "ivan@example.com", "", 50);
    ASSERT_TRUE(saved.Done);
    EXPECT_EQ(Balance(id), 120);
    EXPECT_EQ(TopUps(id), (QList<int>{100, 50}));
    EXPECT_EQ(Value("SELECT EMAIL FROM RFID_CARDS WHERE ID = ?", {id}).toString(),
              "ivan@example.com");

    // Holder data only: no ledger row, the holder-data log entry.
    ASSERT_TRUE(Admin->SaveCardDialog(shown, false, "Пётр", "", "", 0).Done);
    EXPECT_EQ(Balance(id), 120);
    EXPECT_EQ(TopUps(id).size(), 2);
    EXPECT_EQ(Count("LOGS", "EVENT_TYPE = 14"), 1);
}

TEST_F(TCardAdminTest, DialogNewCardIsAddedOnceAndTopsUpACardAddedMeanwhile) {
    TRFIDCard fresh;
    fresh.Number = 555;
    ASSERT_TRUE(Admin->SaveCardDialog(fresh, true, "Первый", "", "", 70).Done);
    // A second dialog for the same number (opened before the first saved).
    ASSERT_TRUE(Admin->SaveCardDialog(fresh, true, "Второй", "", "", 30).Done);
    EXPECT_EQ(Count("RFID_CARDS", "CARD_ID = '555'"), 1);
    TRFIDCard card;
    ASSERT_GT(Block->FindRFIDCardByNumber("555", card), 0);
    EXPECT_EQ(card.Summa, 100);
    EXPECT_EQ(TopUps(card.DB_Id), (QList<int>{70, 30}));
    EXPECT_EQ(Printer.Checks.size(), 2);
}

TEST_F(TCardAdminTest, ConcurrentPostPaymentsAndTopUpsAllLand) {
    // 10,000 covers all 25 payments of 7 even if they run before any top-up, so none can fail for
    // lack of money.
    const int id = Admin->AddCard(Fields("31337", 10000)).CardId;
    TRFIDCard shown;
    ASSERT_EQ(Block->FindRFIDCardByID(id, shown), id);
    constexpr int kRounds = 25;
    std::thread post([&] {
        for (int i = 0; i < kRounds; ++i) {
            int balance = 0;
            EXPECT_EQ(Block->MoveRFIDCardMoneyDB(id, -7, 7, 2, 0, 1, "31337", balance), 0);
        }
    });
    for (int i = 0; i < kRounds; ++i) {
        EXPECT_TRUE(Admin->SaveCardDialog(shown, false, "Клиент", "", "", 11).Done);
    }
    // The balance is final only after the join, and the thread uses local variables by reference.
    // Expected is 10,000 + 25 * 4 = 10,100. As 11 and 7 differ, a lost payment and a lost top-up
    // cannot cancel out one for one.
    post.join();
    EXPECT_EQ(Balance(id), 10000 + kRounds * (11 - 7));
}

TEST_F(TCardAdminTest, DeleteAndBonusForAll) {
    const int id = Admin->AddCard(Fields("12345", 0)).CardId;
    EXPECT_TRUE(Admin->DeleteCard(id).Done);
    EXPECT_EQ(Admin->DeleteCard(id).Message, "Карта не найдена в базе данных");
    TCardFields bonusCard = Fields("777", 0);
    bonusCard.UseType = cutBonus;
    const int bonusId = Admin->AddCard(bonusCard).CardId;
    // 150 is cut to 100, both in the card and in the log entry.
    const TCardActionResult result = Admin->SetBonusAll(150);
    EXPECT_EQ(result.Message, "Операция выполнена!");
    EXPECT_EQ(Value("SELECT BONUS FROM RFID_CARDS WHERE ID = ?", {bonusId}).toInt(), 100);
    EXPECT_EQ(Value("SELECT INFO FROM LOGS WHERE EVENT_TYPE = 14").toString(),
              "Изменение бонуса ВСЕХ бонусных RFID-карт - 100%");
}

TEST_F(TCardAdminTest, ImportRejectsAFaultyFileWholeAndNamesTheLine) {
    const QString header = "; №;Имя;Сумма;Дата;;;Актив;Тип.исп;Бонус %;ID;EMAIL;PHONE;SUMMA\n";
    const QString good = "1;1001;\"Иванов; Пётр \"\"Гонщик\"\"\";10;;;;V;Бонус;5;0;a@b.ru;;250\n";
    const QString skipped = "2;12;short;;;;;;;;;;;\n3;0000;zero;;;;;;;;;;;\n";
    const QString bad = "4;1002;Сидоров;unquoted;;;;V;;;;;;;;\n"; // 16 fields
    const TCardImportPlan faulty = TCardAdmin::PlanImport(header + good + skipped + bad);
    EXPECT_EQ(faulty.ErrorLine, 5);
    const TCardActionResult refused = Admin->Import(faulty);
    EXPECT_FALSE(refused.Done);
    EXPECT_TRUE(refused.Message.startsWith("Ошибка в строке 5:")) << refused.Message.toStdString();
    EXPECT_EQ(Count("RFID_CARDS"), 0);

    // A quote that is never closed is reported for the line it is in.
    EXPECT_EQ(TCardAdmin::PlanImport(header + "1;\"1003;x;;;;;;;;;;;\n").ErrorLine, 2);

    Admin->AddCard(Fields("1004", 80));
    const TCardImportPlan plan =
        TCardAdmin::PlanImport(header + good + skipped + "5;1004;Известная;1;;;;V;;;;;;999\n");
    ASSERT_EQ(plan.ErrorLine, 0);
    // The count takes in the two skipped rows. Of the 4 cards one is known and one is added; the
    // rows numbered 12 and 0000 appear in neither count, nor as errors.
    EXPECT_EQ(plan.CardsInFile, 4);
    const TCardActionResult imported = Admin->Import(plan);
    ASSERT_TRUE(imported.Done);
    EXPECT_EQ(imported.Message, "Данные импортированы.\r\nВсего карт в файле: 4\r\n"
                                "Известных карт: 1\r\nДобавлено карт: 1\r\nОшибок добавления: 0");
    TRFIDCard card;
    ASSERT_GT(Block->FindRFIDCardByNumber("1001", card), 0);
    EXPECT_EQ(card.Name, "Иванов; Пётр \"Гонщик\"");
    EXPECT_EQ(card.Summa, 250);
    EXPECT_EQ(card.UseType, int(cutBonus));
    EXPECT_EQ(card.Bonus, 5);
    EXPECT_EQ(card.IsActive, 1);
    EXPECT_EQ(Value("SELECT COUNT(*) FROM LOGS WHERE INFO = ?",
                    {"Импорт RFID-карты №1001 на сумму 250 RUB"})
                  .toInt(),
              1);
    ASSERT_GT(Block->FindRFIDCardByNumber("1004", card), 0);
    EXPECT_EQ(card.Summa, 80); // known cards stay as they are
}

TEST_F(TCardAdminTest, ExportedListImportsBackUnchanged) {
    TCardFields a = Fields("2001", 150);
    // Separator, quotes, a line break and outer spaces in one name: each would damage the row or
    // be lost if the export did not quote the field.
    a.Name = " ; \"кавычки\"\nи перевод ";
    a.Email = "client@mail.ru";
    a.Phone = "(900)123-45-67";
    a.UseType = cutService;
    a.Bonus = 7;
    TCardFields b = Fields("2002", 0);
    b.IsActive = 0;
    ASSERT_TRUE(Admin->AddCard(a).Done);
    ASSERT_TRUE(Admin->AddCard(b).Done);
    TCardListModel model;
    model.SetCards(*Block->SearchRFIDCardsDB({}, -1), true);
    const QByteArray file = csv_text::FileBytes(model.AllRows());

    // Without deleting them, the import would pass over the cards as known and prove nothing. The
    // model is not reloaded, so it keeps the exported rows for the comparison below.
    for (int row = 0; row < model.CardCount(); ++row) {
        ASSERT_TRUE(Admin->DeleteCard(model.Card(row).DB_Id).Done);
    }
    const TCardImportPlan plan = TCardAdmin::PlanImport(csv_text::DecodeFile(file));
    ASSERT_EQ(plan.ErrorLine, 0) << plan.Error.toStdString();
    ASSERT_TRUE(Admin->Import(plan).Done);
    TCardListModel again;
    again.SetCards(*Block->SearchRFIDCardsDB({}, -1), true);
    ASSERT_EQ(again.CardCount(), 2);
    for (int row = 0; row < 2; ++row) {
        // Going by the header in the import test, the columns left out include the date and the
        // ID, which a card added anew need not keep.
        for (int column : {1, 2, 3, 7, 8, 9, 11, 12, 13}) {
            EXPECT_EQ(again.Text(row, column), model.Text(row, column)) << row << "/" << column;
        }
    }
}

TEST(TCsvTextTest, OldWindowsFilesAreRead) {
    // These bytes are not valid UTF-8, which is how such a file can be told from a newer one.
    const QByteArray cp1251("\xC8\xEC\xFF;1");
    EXPECT_EQ(csv_text::DecodeFile(cp1251), "Имя;1");
    // Text after a closing quote is a fault, not part of the field.
    EXPECT_EQ(csv_text::Parse("a;\"b\"c").ErrorLine, 1);
}

} // namespace
