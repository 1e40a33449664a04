/*
 * These tests drive the settings dialog with real key and mouse events and then look at four
 * places: the Config in memory, the "config.xml" file, the user table and the recorded messages.
 * The fixture replaces Config before a test and puts it back afterwards, and its hooks and message
 * recorder stand in for the station, so a test changes their answers through plain fields. A test
 * first prepares Config, AdminMode or the users, then passes its actions to Run, which opens the
 * dialog and returns once it is closed. Checks inside Run see live widgets; checks after it see
 * what was kept.
 */
#include "data/config_reader.h"
#include "data/cp1251.h"
#include "data/database/accounting_fixture.h"
#include "data/database/log_event_types.h"
#include "data/password_hash.h"
#include "windows/form_setup.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QGroupBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTabBar>
#include <QTabWidget>
#include <QTableWidget>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>
#include <gtest/gtest.h>

namespace {

// Stands in for message boxes, which would block a test waiting for a click. Each call is kept in
// order in the list of its kind, and Confirm gives the current Answer until a test changes it.
class TRecordedSetupMessages : public TSetupMessages {
public:
    void Info(const QString& AText) override { Infos.append(AText); }
    void Error(const QString& AText) override { Errors.append(AText); }
    void Warning(const QString& AText) override { Warnings.append(AText); }
    bool Confirm(const QString& AText) override {
        Questions.append(AText);
        return Answer;
    }
    QStringList Infos;
    QStringList Errors;
    QStringList Warnings;
    QStringList Questions;
    bool Answer = true;
};

// One call of the SendValuta hook, kept whole so that a test can check the number and the code
// that were sent together.
struct TSentValuta {
    int Valuta;
    QString Code;
};

// The settings dialog on a real database, with Config in a fresh data folder
// and the station around it recorded.
class FormSetupTest : public TAccountingTest {
protected:
    // The snapshot must be taken before the update, or TearDown would restore the test's own
    // values. The hooks capture the fixture and read its fields when called, so a test may flip
    // AdminMode or AdminAllowed even while the dialog is open.
    void SetUp() override {
        TAccountingTest::SetUp();
        FSaved = Config.Snapshot();
        Config.Update([this](TConfigData& c) {
            c = DefaultConfigData();
            c.DeviceData = {DefaultDeviceData()};
            c.XMLConfigFilePath = Folder.Path();
            c.XMLConfigFileName = "config.xml";
            c.DataFilePath = Folder.Path();
        });
        TFormSetupHooks hooks;
        hooks.IsAdminMode = [this] { return AdminMode; };
        hooks.AdminAllow = [this] { return AdminAllowed; };
        hooks.SetAdminMode = [this](bool mode) { AdminMode = mode; };
        hooks.SendValuta = [this](int valuta, const QString& code) {
            SentValuta.push_back({valuta, code});
        };
        hooks.SendValutaDotPos = [this](int dotPos) { SentDotPos.push_back(dotPos); };
        hooks.OpenPostSetup = [this](int index) { OpenedPosts.push_back(index); };
        // A fixed list keeps the result independent of the serial ports of the machine running the
        // test.
        hooks.PortNames = [] { return QStringList{"ttyS0", "ttyUSB0"}; };
        Form = std::make_unique<TFormSetup>(*Block, std::move(hooks));
        Form->SetMessages(&Messages);
    }

    // The dialog goes first: it was given the database block by reference, the message recorder by
    // pointer, and hooks that use the fixture. The base class may take the database down only
    // after that.
    void TearDown() override {
        Form.reset();
        Config.Update([this](TConfigData& c) { c = *FSaved; });
        TAccountingTest::TearDown();
    }

    // Runs the dialog modally: `work` acts on it through its inputs and must
    // close it.
    bool Run(bool usersOnly, const std::function<void()>& work) {
        // The zero timer fires once the dialog's own event loop runs, so `work` finds the dialog
        // open although Execute blocks here. With the form as context, the timer dies with it.
        QTimer::singleShot(0, Form.get(), [this, work] {
            work();
            // A failed ASSERT inside `work` leaves only that lambda, and a refused save keeps the
            // dialog open. Rejecting it here lets Execute return instead of hanging the test.
            if (Form->isVisible()) {
                Form->reject();
            }
        });
        return Form->Execute(usersOnly);
    }

    // Replaces the text of a field the way a user does, so validators and edit signals take part,
    // which a plain setText would bypass in part. An empty `text` just clears the field.
    static void Type(QLineEdit* edit, const QString& text) {
        edit->selectAll();
        QTest::keyClick(edit, Qt::Key_Delete);
        // Character by character with its text, Cyrillic included.
        for (const QChar ch : text) {
            QTest::sendKeyEvent(QTest::Click, edit, Qt::Key_unknown, QString(ch), Qt::NoModifier);
        }
    }

    // Finds the control of a setting by its key and casts it to the wanted widget class. An
    // unknown key or another class records a failure naming the key and yields null.
    template <class W> W* Control(const char* key) {
        auto* w = qobject_cast<W*>(Form->Control(key));
        EXPECT_NE(w, nullptr) << key;
        return w;
    }

    // Reads the saved file back through the program's own parser, after decoding it from CP1251.
    // If there is no file the result is empty, and looking up a key in it gives an empty string.
    TConfigAttributes FileAttributes() const {
        QFile file(Folder.File("config.xml"));
        if (!file.open(QIODevice::ReadOnly)) {
            return {};
        }
        TConfigAttributes attributes;
        QString error;
        EXPECT_TRUE(ParseConfigXml(DecodeCp1251(file.readAll()), &attributes, &error));
        return attributes;
    }

    std::unique_ptr<TFormSetup> Form;
    TRecordedSetupMessages Messages;
    bool AdminMode = true;
    bool AdminAllowed = false;
    std::vector<TSentValuta> SentValuta;
    std::vector<int> SentDotPos;
    std::vector<int> OpenedPosts;

private:
    // The Config in force before the test. It is a shared snapshot, so the updates made by the
    // test leave it unchanged.
    std::shared_ptr<const TConfigData> FSaved;
};

// What to type into the control of a setting and what the file then holds.
struct TTypedValue {
    QString Typed;  // text typed; for a choice its index; for a switch "1"
    QString Stored; // the attribute's text
};

// Picks a value that suits the kind of setting. `n` is different for each setting, so most typed
// values differ from one another, and a value stored under a neighbour's key shows up.
TTypedValue ValueFor(const TProgramSetting& s, int n) {
    switch (s.Kind) {
    case TSettingKind::Switch:
        return {"1", "1"};
    case TSettingKind::Choice: {
        // The second item is chosen, index 1. With stored values {0, 5} the file gets 5, not 1;
        // without such a list the index itself is stored.
        const int stored = s.ChoiceValues.isEmpty() ? 1 : s.ChoiceValues.value(1);
        return {"1", QString::number(stored)};
    }
    case TSettingKind::Number: {
        // Keeps the value between Min + 1 and Max: for Min 1, Max 5 and n = 7 it is 1 + 1 + 7 % 4
        // = 5. The max() avoids a division by zero when both limits are equal.
        qint64 value = s.Min + 1 + n % std::max<qint64>(1, s.Max - s.Min);
        if (s.Key == "period_data_store") {
            value = 100 + n;
        }
        return {QString::number(value), QString::number(value)};
    }
    case TSettingKind::Money: // typed with the one decimal of BYN
        // For n = 7 the text typed is "7.5" and the file holds 75, the amount counted in tenths.
        return {QString::number(n) + ".5", QString::number(n * 10 + 5)};
    case TSettingKind::Secret:
        // A secret with its own check gets six digits, 100007 for n = 7; the others get a short
        // text such as "s7".
        if (s.Check) {
            return {QString::number(100000 + n), QString::number(100000 + n)};
        }
        return {"s" + QString::number(n), "s" + QString::number(n)};
    case TSettingKind::Port:
        // These names are not among those PortNames returns, so the port field has to accept a
        // typed name as well as a listed one.
        return {"ttyV" + QString::number(n), "ttyV" + QString::number(n)};
    case TSettingKind::Text:
        if (s.Key == "report_email_port") {
            return {QString::number(2000 + n), QString::number(2000 + n)};
        }
        if (s.Key == "report_send_time") {
            return {"07:45", "07:45"};
        }
        if (s.Key == "valuta_code") {
            return {"QX", "QX"};
        }
        // The Cyrillic letter makes each plain text setting also test the CP1251 encoding on the
        // way out and back.
        return {"т" + QString::number(n), "т" + QString::number(n)};
    }
    return {};
}

// Every setting, on every tab, typed through its control, goes through
// "Сохранить" into "config.xml" under its own key, and comes back into the
// same control at the next opening.
TEST_F(FormSetupTest, EverySettingRoundTripsThroughTheFile) {
    // Every switch off and every choice on its first item, so that what is
    // typed differs from what was there.
    Config.Update([](TConfigData& c) {
        // Choices with stored values start on the first of those, not on 0, because 0 need not be
        // in their list.
        for (const TProgramSetting& s : ProgramSettings()) {
            if (s.Kind == TSettingKind::Switch) {
                s.SetNumber(c, 0);
            } else if (s.Kind == TSettingKind::Choice) {
                s.SetNumber(c, s.ChoiceValues.isEmpty() ? 0 : s.ChoiceValues.first());
            }
        }
        c.ExchangeCount = kMaxExchangeCount;
    });
    // Filled while typing in the first opening, then used twice: Stored is compared with the file,
    // Typed with the controls of the second opening.
    std::map<QString, TTypedValue> expected;
    const bool saved = Run(false, [&] {
        // The counter runs on through both loops, so no two settings share a number.
        int n = 1;
        // Switches first: they enable the fields of their groups.
        for (const TProgramSetting& s : ProgramSettings()) {
            if (s.Kind == TSettingKind::Switch) {
                // Space toggles the box, and each one was set to 0 above, so a single press leaves
                // it on.
                QTest::keyClick(Control<QCheckBox>(s.Key.toUtf8()), Qt::Key_Space);
                expected[s.Key] = ValueFor(s, n++);
            }
        }
        for (const TProgramSetting& s : ProgramSettings()) {
            if (s.Kind == TSettingKind::Switch) {
                continue;
            }
            const TTypedValue value = ValueFor(s, n++);
            expected[s.Key] = value;
            QWidget* control = Form->Control(s.Key);
            // A disabled control would ignore the keys. Failing here leaves the lambda before the
            // save button, so `saved` is false and the test stops after Run, with the key already
            // reported.
            ASSERT_TRUE(control->isEnabled()) << s.Key.toStdString();
            // Three ways to enter a value: a fixed list goes Home and one Down, to index 1; an
            // editable list takes text in its inner line edit; the rest are plain line edits.
            if (auto* combo = qobject_cast<QComboBox*>(control); combo && !combo->isEditable()) {
                QTest::keyClick(combo, Qt::Key_Home);
                QTest::keyClick(combo, Qt::Key_Down);
            } else if (combo) {
                Type(combo->lineEdit(), value.Typed);
            } else {
                Type(qobject_cast<QLineEdit*>(control), value.Typed);
            }
        }
        // The post address grid: the first post gets address 7.
        QTableWidgetItem* address = Form->gridNetAddrs->item(0, 1);
        // Row 0 of the grid is the first post, which the file stores under a key counted from one,
        // "device_addr_1".
        address->setText("7");
        QTest::mouseClick(Form->btnSave, Qt::LeftButton);
    });
    ASSERT_TRUE(saved) << Messages.Errors.join('\n').toStdString();
    // Comparing the whole list also proves that the message appeared once and that no other
    // information was shown.
    EXPECT_EQ(Messages.Infos,
              QStringList{"Конфигурация сохранена.\r\nНеобходимо перезапустить программу!"});

    const TConfigAttributes file = FileAttributes();
    for (const TProgramSetting& s : ProgramSettings()) {
        // value() gives an empty string for a missing key, so a setting that was never written
        // fails here too, since every expected text is non-empty.
        EXPECT_EQ(file.value(s.Key), expected[s.Key].Stored)
            << SetupTabCaption(s.Tab).toStdString() << ": " << s.Key.toStdString();
    }
    EXPECT_EQ(file.value("device_addr_1"), "7");

    // The next opening shows the stored values (secrets stay hidden).
    ASSERT_EQ(LoadConfig(Folder.File("config.xml")), QStringList());
    // Config has just been loaded from the file, so these values come through the file. Nothing is
    // saved this time; Run closes the dialog itself.
    Run(false, [&] {
        for (const TProgramSetting& s : ProgramSettings()) {
            QWidget* control = Form->Control(s.Key);
            QString shown;
            if (auto* box = qobject_cast<QCheckBox*>(control)) {
                shown = box->isChecked() ? "1" : "0";
            } else if (auto* combo = qobject_cast<QComboBox*>(control)) {
                // The forms match what ValueFor calls Typed: the text for an editable list, but
                // the index for a fixed one, whose expected value is "1".
                shown = combo->isEditable() ? combo->currentText()
                                            : QString::number(combo->currentIndex());
            } else {
                shown = qobject_cast<QLineEdit*>(control)->text();
            }
            // A secret has been stored, yet its field must be blank, so the expected text is empty
            // instead of the typed one.
            const QString want = s.Kind == TSettingKind::Secret ? QString() : expected[s.Key].Typed;
            EXPECT_EQ(shown, want) << s.Key.toStdString();
        }
        EXPECT_EQ(Form->gridNetAddrs->item(0, 1)->text(), "7");
    });
}

// A good value and a bad one are entered together. The good title must stay out of Config as well,
// which shows that the bad field stops the save before anything is applied.
TEST_F(FormSetupTest, ABadValueIsRefusedWithItsFieldAndNothingIsSaved) {
    const bool saved = Run(false, [&] {
        Type(Control<QLineEdit>("station_title"), "Мойка");
        Type(Control<QLineEdit>("time_wait_link_rx"), "5");
        QTest::mouseClick(Form->btnSave, Qt::LeftButton);
    });
    EXPECT_FALSE(saved);
    // The size is asserted first because the next check reads element 0.
    ASSERT_EQ(Messages.Errors.size(), 1);
    EXPECT_TRUE(Messages.Errors[0].contains("«Ожидание ответа, мс» (Моечные посты)"))
        << Messages.Errors[0].toStdString();
    // The title still has the empty text of the default Config, not the one typed before the
    // refused field.
    EXPECT_EQ(Config->StationTitle, "");
    EXPECT_FALSE(QFile::exists(Folder.File("config.xml")));
}

// With this currency an amount has one decimal, and both Config and the file keep it as a whole
// number of tenths: "5.5" becomes 55.
TEST_F(FormSetupTest, TenthsCurrencyAmountIsStoredTimesTen) {
    Config.Update([](TConfigData& c) { c.Valuta = 1; });
    Run(false, [&] {
        Type(Control<QLineEdit>("rfid_card_summa_once"), "5.5");
        QTest::mouseClick(Form->btnSave, Qt::LeftButton);
    });
    EXPECT_EQ(Config->RFIDCardSummaOnce, 55);
    EXPECT_EQ(FileAttributes().value("rfid_card_summa_once"), "55");
}

// One opening covers the whole path from read-only to administrator mode, so the controls have to
// change while the dialog stays open.
TEST_F(FormSetupTest, WithoutAdministratorModeSettingsAreReadOnly) {
    AdminMode = false;
    Run(false, [&] {
        EXPECT_FALSE(Control<QLineEdit>("station_title")->isEnabled());
        EXPECT_FALSE(Form->IsRowShown("set_password_setup"));
        // Being read-only doesn't hide everything: one server row disappears while the station
        // code stays in view.
        EXPECT_FALSE(Form->IsRowShown("server_url"));
        EXPECT_TRUE(Form->IsRowShown("server_station_code"));
        EXPECT_FALSE(Form->Pages->isTabVisible(Form->TabIndex(TSetupTab::Backup)));
        // Refused: still read-only.
        QTest::mouseClick(Form->btnAdminMode, Qt::LeftButton);
        EXPECT_EQ(Messages.Errors, QStringList{"Доступ запрещен!"});
        EXPECT_FALSE(Control<QLineEdit>("station_title")->isEnabled());
        // Allowed: the station's mode is switched on with the dialog's.
        AdminAllowed = true;
        QTest::mouseClick(Form->btnAdminMode, Qt::LeftButton);
        // The test set this field to false and doesn't touch it again, so true here means the
        // dialog called the SetAdminMode hook.
        EXPECT_TRUE(AdminMode);
        EXPECT_TRUE(Control<QLineEdit>("station_title")->isEnabled());
        EXPECT_TRUE(Form->IsRowShown("set_password_setup"));
        EXPECT_TRUE(Form->Pages->isTabVisible(Form->TabIndex(TSetupTab::Backup)));
        // The operation names are kept but their tab is never shown.
        EXPECT_FALSE(Form->Pages->isTabVisible(Form->TabIndex(TSetupTab::Captions)));
        // A group's fields follow its switch.
        EXPECT_FALSE(Control<QLineEdit>("video_url")->isEnabled());
        // The switch starts off in the default data, so one Space turns it on and the field below
        // it must become editable at once.
        QTest::keyClick(Control<QCheckBox>("use_video"), Qt::Key_Space);
        EXPECT_TRUE(Control<QLineEdit>("video_url")->isEnabled());
    });
}

// Opens the dialog in its users-only form twice, first outside administrator mode and then in it.
// Setting up the first administrator password has to stay possible in the first state, so the
// password group is usable there.
TEST_F(FormSetupTest, AccessShowsOnlyUsersAndOutsideAdminModeOnlyThePassword) {
    AdminMode = false;
    Run(true, [&] {
        // Walks over all tabs and compares each with the users tab, so a tab that wrongly stays
        // visible is reported by its index.
        for (int i = 0; i < kSetupTabCount; ++i) {
            EXPECT_EQ(Form->Pages->isTabVisible(i), i == Form->TabIndex(TSetupTab::Users)) << i;
        }
        EXPECT_EQ(Form->Pages->currentIndex(), Form->TabIndex(TSetupTab::Users));
        EXPECT_TRUE(Form->GroupAdminPassword->isVisible());
        EXPECT_TRUE(Form->btnSetPassword->isEnabled());
        EXPECT_FALSE(Form->GroupUsers->isVisible());
    });
    // The same dialog object is opened again, so the mode has to be looked up at each opening, not
    // just when the dialog is built.
    AdminMode = true;
    Run(true, [&] { EXPECT_TRUE(Form->GroupUsers->isVisible()); });
}

// The two currency buttons act at once on the station and on Config, after a question. Closing
// without saving leaves those changes in memory but writes no file.
TEST_F(FormSetupTest, CurrencyIsSentAtOnceButSavedOnlyWithSave) {
    Run(false, [&] {
        auto* valuta = Control<QComboBox>("valuta");
        QTest::keyClick(valuta, Qt::Key_End); // "Своя валюта 2"
        Type(Control<QLineEdit>("valuta_code"), "QXZ");
        // First the question is declined, and nothing may be sent. The same click is then repeated
        // with consent, which is why the first question is expected twice below.
        Messages.Answer = false;
        QTest::mouseClick(Form->btnSetValuta, Qt::LeftButton);
        EXPECT_TRUE(SentValuta.empty());
        Messages.Answer = true;
        QTest::mouseClick(Form->btnSetValuta, Qt::LeftButton);
        Type(Control<QLineEdit>("valuta_dot_pos"), "1");
        QTest::mouseClick(Form->btnSetValutaDotPos, Qt::LeftButton);
        QTest::mouseClick(Form->btnClose, Qt::LeftButton);
    });
    EXPECT_EQ(Messages.Questions,
              QStringList({"Вы уверены, что хотите изменить валюту!",
                           "Вы уверены, что хотите изменить валюту!",
                           "Вы уверены, что хотите изменить позицию десятичной точки валюты!"}));
    ASSERT_EQ(SentValuta.size(), 1u);
    // The last item of the list stands for currency number 9. The hook receives that stored
    // number, not the position in the list.
    EXPECT_EQ(SentValuta[0].Valuta, 9);
    EXPECT_EQ(SentValuta[0].Code, "QXZ");
    EXPECT_EQ(SentDotPos, std::vector<int>{1});
    EXPECT_EQ(Config->Valuta, 9);
    EXPECT_EQ(Config->ValutaDotPos, 1);
    EXPECT_FALSE(QFile::exists(Folder.File("config.xml")));
}

// Typing a new number of posts must resize the address grid before any save, and the link in a row
// must pass on that row's index.
TEST_F(FormSetupTest, PostGridLinkOpensThatPostsSetup) {
    Config.Update([](TConfigData& c) {
        c.DevicesCount = 2;
        c.DeviceData = {DefaultDeviceData(), DefaultDeviceData()};
    });
    Run(false, [&] {
        ASSERT_EQ(Form->gridNetAddrs->rowCount(), 2);
        Type(Control<QLineEdit>("devices_count"), "3");
        // Row index 2 is the third post, which is new and gets its own number, 3, as address. The
        // assertion comes first because the row is read next.
        ASSERT_EQ(Form->gridNetAddrs->rowCount(), 3);
        EXPECT_EQ(Form->gridNetAddrs->item(2, 1)->text(), "3");
        // The button is fetched after the grid has grown, so it belongs to the rows now shown. Row
        // 1 is the second post, and the hook gets the index 1, counted from zero.
        auto* link = qobject_cast<QPushButton*>(Form->gridNetAddrs->cellWidget(1, 3));
        ASSERT_NE(link, nullptr);
        QTest::mouseClick(link, Qt::LeftButton);
    });
    EXPECT_EQ(OpenedPosts, std::vector<int>{1});
}

// One attempt to change the password. Message is expected among the Infos when Changed is true and
// among the Errors otherwise; WithAdmin says whether an administrator account exists beforehand.
struct TPasswordCase {
    const char* Name;
    bool WithAdmin;
    const char* Old;
    const char* New;
    const char* Repeat;
    const char* Message;
    bool Changed;
};

// GoogleTest finds this by the type of its argument and prints the case name in place of raw
// bytes. It has to stay in the namespace of TPasswordCase for that lookup to work.
void PrintTo(const TPasswordCase& c, std::ostream* out) {
    *out << c.Name;
}

// Adds the parameter to the dialog fixture, so each case starts with its own database, Config and
// dialog.
class AdminPasswordTest : public FormSetupTest,
                          public testing::WithParamInterface<TPasswordCase> {};

// The administrator password panel, reached through "Доступ" outside
// administrator mode. The administrator's password is "old-pass"; the
// factory code is "306182" and the master code "947350" (their defaults).
TEST_P(AdminPasswordTest, ChecksInOrder) {
    const TPasswordCase& c = GetParam();
    if (c.WithAdmin) {
        ASSERT_EQ(Block->InsertUser(TUser{0, "Admin", "old-pass", kRoleAdministrator, 0}), 1);
    }
    AdminMode = false;
    Run(true, [&] {
        Type(Form->EditOldPassword, c.Old);
        Type(Form->EditNewPassword, c.New);
        Type(Form->EditNewPassword2, c.Repeat);
        QTest::mouseClick(Form->btnSetPassword, Qt::LeftButton);
    });
    const QStringList& shown = c.Changed ? Messages.Infos : Messages.Errors;
    // Exactly one message is allowed. When several things are wrong, the first check that fails
    // has to end the attempt.
    EXPECT_EQ(shown, QStringList{c.Message});
    const TUser admin = Block->GetUserDataByRole(kRoleAdministrator);
    if (c.Changed) {
        // This also covers the case without an account: a successful change then creates the
        // administrator under this name.
        EXPECT_EQ(admin.Name, "Admin");
        EXPECT_TRUE(VerifyPassword(c.New, admin.Password));
    } else if (c.WithAdmin) {
        // After a refusal the old password must still verify. It is checked by VerifyPassword
        // because the stored text is not compared directly.
        EXPECT_TRUE(VerifyPassword("old-pass", admin.Password));
    } else {
        // With no account before and the change refused, none may have been created; the lookup
        // then gives a record with Id 0.
        EXPECT_EQ(admin.Id, 0);
    }
    // Only a successful reset by the master code leaves this event in the log. The change with the
    // old password and the one with the factory code must count 0.
    const int masterLogged =
        Value("SELECT COUNT(*) FROM LOGS WHERE EVENT_TYPE = ?", {letAdminPwdReset}).toInt();
    EXPECT_EQ(masterLogged, c.WithAdmin && c.Changed && QString(c.Old) == "947350" ? 1 : 0);
}

// The cases follow the order of the checks: old password empty, new one empty, the two entries
// different, then the old password itself. "old-pas" lacks just the last letter, so a comparison
// of beginnings would fail. The two codes are each tried with and without an account, because each
// is accepted in only one of these situations.
INSTANTIATE_TEST_SUITE_P(
    Steps, AdminPasswordTest,
    testing::Values(
        TPasswordCase{"NoOld", true, "", "n1", "n1", "Не указан старый пароль!", false},
        TPasswordCase{"NoNew", true, "old-pass", "", "", "Не задан новый пароль!", false},
        TPasswordCase{"Differ", true, "old-pass", "n1", "n2",
                      "Новый пароль - различный в полях ввода!", false},
        TPasswordCase{"NoAdminWrongCode", false, "old-pass", "n1", "n1",
                      "Указан неверный пароль администратора!", false},
        TPasswordCase{"NoAdminMasterCodeIsNotFactory", false, "947350", "n1", "n1",
                      "Указан неверный пароль администратора!", false},
        TPasswordCase{"NoAdminFactoryCode", false, "306182", "n1", "n1", "Пароль изменен успешно.",
                      true},
        TPasswordCase{"WrongOld", true, "old-pas", "n1", "n1",
                      "Указан неверный старый пароль администратора!", false},
        TPasswordCase{"FactoryCodeOnceAdminExists", true, "306182", "n1", "n1",
                      "Указан неверный старый пароль администратора!", false},
        TPasswordCase{"OldPassword", true, "old-pass", "n1", "n1", "Пароль изменен успешно.", true},
        TPasswordCase{"MasterCode", true, "947350", "n2", "n2", "Пароль изменен успешно.", true}));

// Ticks the rights nodes in `bits` and unticks the others, by keyboard.
void TickRights(QTreeWidget* tree, int bits) {
    tree->setFocus();
    for (int i = 0; i < tree->topLevelItemCount(); ++i) {
        QTreeWidgetItem* node = tree->topLevelItem(i);
        tree->setCurrentItem(node);
        // The node at position i stands for bit i. With bits = 5, binary 101, nodes 0 and 2 end up
        // ticked and the others unticked.
        const bool want = (bits & (1 << i)) != 0;
        // Space toggles, so it is pressed only where the state differs; the result doesn't depend
        // on what was ticked before.
        if ((node->checkState(0) == Qt::Checked) != want) {
            QTest::keyClick(tree, Qt::Key_Space);
        }
    }
}

// Clicks the row of the account on the users tab.
void SelectUser(TFormSetup& form, const QString& name) {
    // The tab has to be in front first, because the click below needs a grid that is laid out and
    // visible.
    form.Pages->setCurrentIndex(form.TabIndex(TSetupTab::Users));
    QTableWidget* grid = form.gridUsers;
    for (int r = 0; r < grid->rowCount(); ++r) {
        if (grid->item(r, 1)->text() == name) {
            // Scrolling brings the row into the viewport, so that the centre of its rectangle is a
            // point that can be clicked. The viewport, not the table itself, receives the mouse.
            grid->scrollToItem(grid->item(r, 1));
            QTest::mouseClick(grid->viewport(), Qt::LeftButton, {},
                              grid->visualItemRect(grid->item(r, 1)).center());
            return;
        }
    }
    // Reached when no row has this name. The failure doesn't stop the caller, so later checks may
    // fail as a consequence.
    ADD_FAILURE() << "no row " << name.toStdString();
}

// Adds an operator with two rights, then selects the new row and replaces both name-independent
// parts of it: the rights change, while the password field is left blank.
TEST_F(FormSetupTest, OperatorAccountsWithRightsByBit) {
    ASSERT_EQ(Block->InsertUser(TUser{0, "Admin", "a", kRoleAdministrator, 0}), 1);
    Config.Update([](TConfigData& c) { c.UseAccessFlags = 1; });
    // Reads an account afresh from the database by name; if it isn't there, the default record
    // makes the checks on role and rights fail.
    const auto row = [this](const QString& name) {
        QList<TUser> users;
        Block->GetAllUsers(users);
        for (const TUser& u : users) {
            if (u.Name == name) {
                return u;
            }
        }
        return TUser{};
    };
    Run(false, [&] {
        QTest::mouseClick(
            Form->Pages->tabBar(), Qt::LeftButton, {},
            Form->Pages->tabBar()->tabRect(Form->TabIndex(TSetupTab::Users)).center());
        QTest::mouseClick(Form->btnNewUser, Qt::LeftButton);
        EXPECT_EQ(Form->btnSaveUser->text(), "Добавить");
        Type(Form->EditUserName, "Кассир");
        Type(Form->EditUserPassword, "1234");
        TickRights(Form->TreeAccess, kAccessIncassa | kAccessRFIDCards);
        QTest::mouseClick(Form->btnSaveUser, Qt::LeftButton);
        // The administrator and the new operator make two rows, so the account was added and the
        // grid refreshed without reopening the dialog.
        ASSERT_EQ(Form->gridUsers->rowCount(), 2);

        SelectUser(*Form, "Кассир");
        EXPECT_EQ(Form->btnSaveUser->text(), "Обновить");
        EXPECT_EQ(Form->EditUserName->text(), "Кассир");
        EXPECT_EQ(Form->EditUserPassword->text(), "");
        // The tree must show the stored rights of the selected account: node 2 belongs to the set
        // just saved and node 0 doesn't.
        EXPECT_EQ(Form->TreeAccess->topLevelItem(2)->checkState(0), Qt::Checked);
        EXPECT_EQ(Form->TreeAccess->topLevelItem(0)->checkState(0), Qt::Unchecked);
        TickRights(Form->TreeAccess, kAccessProgramSetup | kAccessReports);
        QTest::mouseClick(Form->btnSaveUser, Qt::LeftButton);
    });
    const TUser cashier = row("Кассир");
    EXPECT_EQ(cashier.Role, kRoleUser);
    // Equality, not a test of single bits: the two rights given at first must be gone, not merged
    // with the new ones.
    EXPECT_EQ(cashier.AccessFlags, kAccessProgramSetup | kAccessReports);
    // The empty password field kept the password.
    EXPECT_EQ(Block->GetUserDataByLogin("Кассир", "1234").Id, cashier.Id);
    EXPECT_TRUE(Messages.Errors.isEmpty()) << Messages.Errors.join('\n').toStdString();
}

// Two rules guard against locking everyone out of the settings: the administrator can't be
// deleted, and without one the last account with the setup right can neither lose that right nor
// be deleted.
TEST_F(FormSetupTest, TheAdministratorAndTheLastSetupRightStay) {
    ASSERT_EQ(Block->InsertUser(TUser{0, "Admin", "a", kRoleAdministrator, 0}), 1);
    ASSERT_EQ(Block->InsertUser(TUser{0, "Оператор", "b", kRoleUser, kAccessIncassa}), 1);
    Run(false, [&] {
        SelectUser(*Form, "Admin");
        QTest::mouseClick(Form->btnDeleteUser, Qt::LeftButton);
        SelectUser(*Form, "Оператор");
        QTest::mouseClick(Form->btnDeleteUser, Qt::LeftButton);
    });
    // One error for two deletions: the operator could go because the administrator remained.
    EXPECT_EQ(Messages.Errors, QStringList{"Учетную запись администратора удалить нельзя!"});
    QList<TUser> users;
    Block->GetAllUsers(users);
    ASSERT_EQ(users.size(), 1);
    EXPECT_EQ(users[0].Name, "Admin");

    // Without an administrator account, the one operator with the setup
    // right keeps it.
    Exec("DELETE FROM USERS");
    // Now this account alone can reach the settings, and the access flags are switched on below so
    // that its rights count.
    ASSERT_EQ(Block->InsertUser(TUser{0, "Старший", "c", kRoleUser, kAccessProgramSetup}), 1);
    Config.Update([](TConfigData& c) { c.UseAccessFlags = 1; });
    Messages.Errors.clear();
    Run(false, [&] {
        SelectUser(*Form, "Старший");
        TickRights(Form->TreeAccess, kAccessIncassa);
        QTest::mouseClick(Form->btnSaveUser, Qt::LeftButton);
        SelectUser(*Form, "Старший");
        QTest::mouseClick(Form->btnDeleteUser, Qt::LeftButton);
    });
    // One refusal for the save without the setup right, one for the deletion.
    ASSERT_EQ(Messages.Errors.size(), 2);
    users.clear();
    Block->GetAllUsers(users);
    ASSERT_EQ(users.size(), 1);
    EXPECT_EQ(users[0].AccessFlags, kAccessProgramSetup);
}

TEST_F(FormSetupTest, SecretsAreMaskedAndNeverShown) {
    Config.Update([](TConfigData& c) { c.ReportEmailPassword = "mail-secret"; });
    Run(false, [&] {
        auto* edit = Control<QLineEdit>("report_email_password");
        EXPECT_EQ(edit->echoMode(), QLineEdit::Password);
        EXPECT_EQ(edit->text(), "");
        EXPECT_FALSE(edit->placeholderText().contains("mail-secret"));
        // Saved with the field left blank, which has to mean "keep the old secret", not "clear
        // it"; the file below still has the stored text.
        QTest::mouseClick(Form->btnSave, Qt::LeftButton);
    });
    EXPECT_EQ(FileAttributes().value("report_email_password"), "mail-secret");
}

// Space is pressed twice, on and then off. One warning in total shows that unticking gives none.
TEST_F(FormSetupTest, CompanyCardSwitchWarnsWhenTicked) {
    Run(false, [&] {
        QTest::keyClick(Control<QCheckBox>("use_company_card_service"), Qt::Key_Space);
        QTest::keyClick(Control<QCheckBox>("use_company_card_service"), Qt::Key_Space);
    });
    EXPECT_EQ(Messages.Warnings.size(), 1);
}

} // namespace
