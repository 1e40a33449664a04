/*
 * Describes the program settings in one table and edits a text copy of their values.
 * ProgramSettings builds the table once; an entry ties a key, a tab, limits and a pair of
 * accessors to a TConfigData field. Load turns a configuration into strings, the setters change
 * those strings, Problems checks them, and ApplyTo writes them back only if nothing is wrong. Save
 * does this on the shared Config, writes the file and restores the earlier snapshot if that fails.
 * Settings refer to each other by key text, so a renamed key must be followed in the conditions
 * below.
 */
#include "windows/program_settings.h"

#include "data/text_logs.h"

#include <QRegularExpression>
#include <QTime>
#include <cmath>
#include <limits>

namespace {

using TTab = TSetupTab;
using TKind = TSettingKind;

// Largest amount an amount field takes, in stored units.
constexpr qint64 kMaxAmount = 100'000'000;
constexpr qint64 kInt32Min = std::numeric_limits<int32_t>::min();
// Upper limit for amounts and bonus bounds, whose targets are 32-bit integers. Texts checked
// against it can later be converted with toInt without overflow.
constexpr qint64 kInt32Max = std::numeric_limits<int32_t>::max();

// Base of the numeric settings. The accessors widen the field to qint64 and narrow it back with a
// plain cast, so AMin and AMax must fit the type T. The wrappers below accept int32_t members
// only; a field of another type has to be registered through this template directly.
template <class T>
TProgramSetting NumberSetting(TTab ATab, const QString& ABox, const QString& AKey,
                              const QString& ACaption, T TConfigData::*AField, qint64 AMin,
                              qint64 AMax, TKind AKind = TKind::Number) {
    TProgramSetting s;
    s.Key = AKey;
    s.Caption = ACaption;
    s.Tab = ATab;
    s.Box = ABox;
    s.Kind = AKind;
    s.Min = AMin;
    s.Max = AMax;
    s.GetNumber = [AField](const TConfigData& c) { return static_cast<qint64>(c.*AField); };
    s.SetNumber = [AField](TConfigData& c, qint64 v) { c.*AField = static_cast<T>(v); };
    return s;
}

TProgramSetting Number(TTab ATab, const QString& ABox, const QString& AKey, const QString& ACaption,
                       int32_t TConfigData::*AField, qint64 AMin, qint64 AMax) {
    return NumberSetting(ATab, ABox, AKey, ACaption, AField, AMin, AMax);
}

// A switch is a number limited to 0 and 1, but its kind makes Load and ApplySetting treat it as on
// or off.
TProgramSetting Switch(TTab ATab, const QString& ABox, const QString& AKey, const QString& ACaption,
                       int32_t TConfigData::*AField) {
    return NumberSetting(ATab, ABox, AKey, ACaption, AField, 0, 1, TKind::Switch);
}

// The limits are in stored units, not in typed ones. With one decimal place the maximum of
// 100000000 corresponds to a typed 10000000.0.
TProgramSetting Money(TTab ATab, const QString& ABox, const QString& AKey, const QString& ACaption,
                      int32_t TConfigData::*AField) {
    return NumberSetting(ATab, ABox, AKey, ACaption, AField, 0, kMaxAmount, TKind::Money);
}

// With an empty AValues the position in the list is what gets stored, so reordering AChoices would
// change the meaning of saved configurations; new entries belong at the end. With AValues given,
// the number at the same position is stored instead, and the two lists must run in parallel.
TProgramSetting Choice(TTab ATab, const QString& ABox, const QString& AKey, const QString& ACaption,
                       int32_t TConfigData::*AField, const QStringList& AChoices,
                       const QList<int>& AValues = {}) {
    TProgramSetting s = NumberSetting(ATab, ABox, AKey, ACaption, AField, 0,
                                      static_cast<qint64>(AChoices.size()) - 1, TKind::Choice);
    s.Choices = AChoices;
    s.ChoiceValues = AValues;
    return s;
}

// Sets the text accessors only. GetNumber and SetNumber stay empty functions, and calling those
// would throw, so users of a setting have to look at Kind first.
TProgramSetting Text(TTab ATab, const QString& ABox, const QString& AKey, const QString& ACaption,
                     QString TConfigData::*AField, TKind AKind = TKind::Text) {
    TProgramSetting s;
    s.Key = AKey;
    s.Caption = ACaption;
    s.Tab = ATab;
    s.Box = ABox;
    s.Kind = AKind;
    s.GetText = [AField](const TConfigData& c) { return c.*AField; };
    s.SetText = [AField](TConfigData& c, const QString& v) { c.*AField = v; };
    return s;
}

// A text field of the kind whose stored content Load does not put into the edited values.
TProgramSetting Secret(TTab ATab, const QString& ABox, const QString& AKey, const QString& ACaption,
                       QString TConfigData::*AField) {
    return Text(ATab, ABox, AKey, ACaption, AField, TKind::Secret);
}

// Like the other checks below, returns an empty string for good input and otherwise the reason
// that Problems puts after the field name. The text is not trimmed, so six digits with a leading
// blank are refused.
QString SixDigits(const QString& AText) {
    static const QRegularExpression digits(QStringLiteral("^[0-9]{6}$"));
    return digits.match(AText).hasMatch() ? QString() : QStringLiteral("нужно шесть цифр");
}

// An empty field passes. "587" is accepted, "0" and "65536" are not, and a text that is no number
// fails through ok.
QString PortNumberText(const QString& AText) {
    const QString trimmed = AText.trimmed();
    if (trimmed.isEmpty()) {
        return {};
    }
    bool ok = false;
    const int port = trimmed.toInt(&ok);
    return ok && port >= 1 && port <= 65535 ? QString()
                                            : QStringLiteral("нужен номер порта от 1 до 65535");
}

// An empty time passes. "9:05" and "23:59" are valid, "24:00" and "9.05" are not.
QString TimeOfDay(const QString& AText) {
    if (AText.trimmed().isEmpty()) {
        return {};
    }
    return QTime::fromString(AText.trimmed(), QStringLiteral("H:mm")).isValid()
               ? QString()
               : QStringLiteral("нужно время в виде чч:мм");
}

// Only the length is limited; an empty code passes.
QString CurrencyCode(const QString& AText) {
    return AText.size() <= 3 ? QString() : QStringLiteral("не более трех символов");
}

// Both ends are included: 1 to 3 with the prefix "COM" gives COM1, COM2, COM3. If ALast is below
// AFirst, the list is empty.
QStringList Numbers(int AFirst, int ALast, const QString& APrefix = {},
                    const QString& ASuffix = {}) {
    QStringList items;
    for (int n = AFirst; n <= ALast; ++n) {
        items << APrefix + QString::number(n) + ASuffix;
    }
    return items;
}

// The name of wash operation `AIndex` (zero-based), "caption_<AIndex + 1>".
TProgramSetting OperationCaption(size_t AIndex) {
    TProgramSetting s;
    s.Key = QStringLiteral("caption_%1").arg(AIndex + 1);
    s.Caption = QStringLiteral("Операция %1:").arg(AIndex + 1);
    s.Tab = TTab::Captions;
    s.Kind = TKind::Text;
    // The accessors index Captions without a check, so AIndex must lie inside it. The key counts
    // from 1: index 0 belongs to "caption_1".
    s.GetText = [AIndex](const TConfigData& c) { return c.Captions[AIndex]; };
    s.SetText = [AIndex](TConfigData& c, const QString& v) { c.Captions[AIndex] = v; };
    return s;
}

// The bonus percents of the three tiers a bonus table gets when its switch is
// on and the table is empty ("<APrefix>1" ... "<APrefix>3").
void AddDefaultTiers(std::vector<TProgramSetting>& ASettings, const QString& ABox,
                     const QString& ASwitchKey, const QString& APrefix,
                     const std::array<int32_t TConfigData::*, 3>& AFields) {
    const QStringList captions = {QStringLiteral("0 - 199 руб."), QStringLiteral("200 - 499 руб."),
                                  QStringLiteral("500 руб. и более")};
    // The field at index 0 gets the key with suffix 1 and the first caption, so the fields must be
    // passed from the lowest tier to the highest.
    for (size_t i = 0; i < AFields.size(); ++i) {
        TProgramSetting s = Number(TTab::Cards, ABox, APrefix + QString::number(i + 1),
                                   captions[static_cast<qsizetype>(i)], AFields[i], 0, 1000)
                                .Needs(ASwitchKey);
        // The hint speaks of the three levels above it, so it hangs on the last field alone.
        if (i + 1 == AFields.size()) {
            s = s.Explain("Бонус в % для трех уровней сумм выше: их получает пустая таблица "
                          "при включении бонусов");
        }
        ASettings.push_back(s);
    }
}

// Builds the table in display and message order: Problems walks it from front to back. Admin,
// Needs, Explain and Checked return changed copies, which is why they are chained inside
// push_back. The key given to Needs is the key of a switch in this same table. A new setting needs
// a unique key, because the edited values are stored by it and a second entry would overwrite the
// first.
std::vector<TProgramSetting> BuildSettings() {
    const QString general = QString();
    const QString defence = QStringLiteral("Защита от мошенников");
    const QString test = QStringLiteral("Режим \"ТЕСТ\"");
    const QString currency = QStringLiteral("Валюта");
    const QString bus = QStringLiteral("Связь с постами");
    const QString cards = QStringLiteral("RFID-карты");
    const QString reader = QStringLiteral("Настольный считыватель");
    const QString cashback = QStringLiteral("Кэшбэк");
    const QString daily = QStringLiteral("Ежедневное пополнение");
    const QString protect = QStringLiteral("Защита паролем");
    const QString exch = QStringLiteral("Разменники");
    const QString exchWindow = QStringLiteral("Окно разменника");
    const QString dust = QStringLiteral("Пылесосы / парогенераторы");
    const QString fr = QStringLiteral("Фискальный регистратор");
    const QString email = QStringLiteral("Отчеты по e-mail");
    const QString server = QStringLiteral("Сервер");
    const QString video = QStringLiteral("Видеосервис");
    const QString service = QStringLiteral("Служебные параметры");

    std::vector<TProgramSetting> s;
    // "Общая информация"
    s.push_back(Text(TTab::General, general, "station_title",
                     "Название станции:", &TConfigData::StationTitle));
    // The position is stored: 0 is the shift system, 1 the collection system.
    s.push_back(Choice(TTab::General, general, "type_smena",
                       "Метод обработки общей суммы:", &TConfigData::TypeSmena,
                       {QStringLiteral("Система смен"), QStringLiteral("Система инкассаций")}));
    s.push_back(
        Switch(TTab::General, general, "use_logs", "Отладочный режим", &TConfigData::UseLogs)
            .Explain("Запись журналов связи, отладки и тестов в папку logs"));
    s.push_back(Switch(TTab::General, general, "auto_screen_position",
                       "Автоматическое расположение устройств", &TConfigData::AutoScreenPosition));
    s.push_back(Switch(TTab::General, general, "dont_use_broadcast_priority",
                       "Отключить приоритеты", &TConfigData::DontUseBroadcastPriority));
    // Positions in this list are used as numbers elsewhere: MoneyDecimals gives 1 (BYN) and 7
    // (GEL) one decimal place and lets 8 and 9, the two custom currencies, use the dot position.
    // IsVisible also tests for 8 and 9. A currency inserted in the middle would shift these and
    // the saved choice.
    s.push_back(Choice(TTab::General, currency, "valuta", "Валюта:", &TConfigData::Valuta,
                       {"RUB", "BYN", "KZT", "UZS", "UZO", "KGS", "AMD", "GEL",
                        QStringLiteral("Своя валюта 1"), QStringLiteral("Своя валюта 2")})
                    .Explain("Кнопка \"Уст.\" сразу передает валюту всем устройствам"));
    s.push_back(
        Text(TTab::General, currency, "valuta_code", "Код своей валюты:", &TConfigData::ValutaCode)
            .Checked(CurrencyCode));
    // Up to four decimal places. MoneyDecimals uses the value for the custom currencies alone, and
    // with it the money fields are parsed and shown.
    s.push_back(Number(TTab::General, currency, "valuta_dot_pos", "Позиция точки валюты",
                       &TConfigData::ValutaDotPos, 0, 4)
                    .Explain("Знаков после точки у своей валюты; \"Уст.\" передает ее постам"));
    s.push_back(Switch(TTab::General, test, "test_mode_use_cards",
                       "Использовать только RFID-карты для режима \"ТЕСТ\" ",
                       &TConfigData::TestModeUseCards)
                    .Admin());
    s.push_back(Number(TTab::General, test, "test_mode_time", "Длительность режима Тест, сек",
                       &TConfigData::TestModeTime, 0, 100000)
                    .Admin());
    s.push_back(Switch(TTab::General, defence, "use_defence", "Защита от мошенников",
                       &TConfigData::UseDefence)
                    .Admin());
    s.push_back(Number(TTab::General, defence, "defence_time", "Время, сек",
                       &TConfigData::DefenceTime, 1, 60)
                    .Admin()
                    .Needs("use_defence"));
    s.push_back(Number(TTab::General, defence, "defence_count", "Количество переключений",
                       &TConfigData::DefenceCount, 1, 1000)
                    .Admin()
                    .Needs("use_defence"));

    // "Моечные посты"
    s.push_back(Number(TTab::Posts, general, "devices_count",
                       "Количество постов:", &TConfigData::DevicesCount, 1, kMaxDevicesCount)
                    .Explain("Новые посты появятся после перезапуска программы"));
    s.push_back(Text(TTab::Posts, general, "com_port", "COM-порт постов:", &TConfigData::ComPort,
                     TKind::Port));
    s.push_back(Switch(TTab::Posts, general, "use_many_com_ports", "Несколько COM-портов",
                       &TConfigData::UseManyComPorts)
                    .Explain("Каждый пост на своем порту (столбец \"COM-порт\" таблицы)"));
    s.push_back(Switch(TTab::Posts, general, "show_button_trevoga",
                       "Кнопка \"Тревога\" на плитках постов", &TConfigData::ShowButtonTrevoga));
    s.push_back(Money(TTab::Posts, general, "min_summa_delta",
                      "Мин. уменьшение суммы поста:", &TConfigData::MinSummaDelta)
                    .Explain("Меньшее уменьшение суммы на посту не записывается в журнал"));
    // The speeds are not sorted, and must stay so: the stored number is the position, so 0 means
    // 57600, 1 means 115200 and 2 means 9600.
    s.push_back(Choice(TTab::Posts, bus, "com_port_speed", "Скорость обмена:",
                       &TConfigData::ComPortSpeed, {"57600", "115200", "9600", "19200", "38400"})
                    .Admin());
    s.push_back(Number(TTab::Posts, bus, "device_link_timeout", "Таймаут связи, мс",
                       &TConfigData::DeviceLinkTimeout, 20, 1000));
    s.push_back(NumberSetting(TTab::Posts, bus, "broadcast_code", "Код широковещательного опроса",
                              &TConfigData::BroadcastCode, 1, 255));
    s.push_back(Switch(TTab::Posts, bus, "use_broadcast_code_0", "Чередовать код опроса с кодом 0",
                       &TConfigData::UseBroadcastCode0)
                    .Explain("Каждый второй широковещательный опрос идет с кодом 0"));
    s.push_back(Number(TTab::Posts, bus, "dev_version", "Версия протокола постов",
                       &TConfigData::DevVersion, 0, 255)
                    .Admin()
                    .Explain("0 — посты передают бонусную сумму в ответе о состоянии; "
                             "другое значение — посты без нее"));
    s.push_back(Number(TTab::Posts, bus, "time_wait_link_rx", "Ожидание ответа, мс",
                       &TConfigData::TimeWaitLinkRx, 10, 1000));
    s.push_back(Number(TTab::Posts, bus, "time_wait_broadcast_rx", "Ожидание ответа на опрос, мс",
                       &TConfigData::TimeWaitBroadcastRx, 10, 1000));
    s.push_back(Number(TTab::Posts, bus, "time_broadcast_tx", "Период опроса, мс",
                       &TConfigData::TimeBroadcastTx, 10, 1000));
    s.push_back(
        Switch(TTab::Posts, bus, "debug_info", "Отладочная информация", &TConfigData::DebugInfo));

    // "RFID-карты"
    s.push_back(Money(TTab::Cards, cards, "rfid_card_summa_once",
                      "Сумма единовременного списания с RFID-карты",
                      &TConfigData::RFIDCardSummaOnce));
    s.push_back(Money(TTab::Cards, cards, "rfid_card_summa_dust",
                      "Сумма списания с RFID-карты на пылесосе", &TConfigData::RFIDCardSummaDust));
    s.push_back(Number(TTab::Cards, cards, "timeout_after_return", "Пауза после возврата, сек",
                       &TConfigData::TimeoutAfterReturn, 0, 255));
    s.push_back(Number(TTab::Cards, cards, "time_wait_add_new_card",
                       "Время на регистрацию новой карты, сек", &TConfigData::TimeWaitAddNewCard, 0,
                       255));
    s.push_back(
        Switch(TTab::Cards, cards, "use_rfid", "Использовать RFID-карты", &TConfigData::UseRFID));
    s.push_back(Switch(TTab::Cards, cards, "can_null_card", "Списывать до нулевого баланса",
                       &TConfigData::CanNullCard));
    s.push_back(Switch(TTab::Cards, cards, "not_use_card_wo_phone_email",
                       "Не учитывать карты в счетчиках инкассации",
                       &TConfigData::NotUseCardWoPhoneEmail));
    s.push_back(Switch(TTab::Cards, cards, "use_individual_bonus_rfid", "Индивидуальные бонусы",
                       &TConfigData::UseIndividualBonusRFID));
    s.push_back(Switch(TTab::Cards, cards, "use_bonus_post", "Бонусы на постах",
                       &TConfigData::UseBonusPost));
    s.push_back(Switch(TTab::Cards, cards, "use_rfid_summa_all", "Списывать весь баланс карты",
                       &TConfigData::UseRFIDSummaAll));
    s.push_back(Switch(TTab::Cards, cards, "show_dialog_add_card",
                       "Окно добавления неизвестной карты", &TConfigData::ShowDialogAddCard));
    s.push_back(Switch(TTab::Cards, cards, "auto_add_rfid", "Добавлять новые карты автоматически",
                       &TConfigData::AutoAddNewRFID));
    s.push_back(Switch(TTab::Cards, cards, "show_rfid_balance", "Показывать баланс карты",
                       &TConfigData::ShowRFIDBalance));
    s.push_back(Switch(TTab::Cards, cards, "sub_incassa_rfid",
                       "Вычитать деньги карт из суммы инкассации", &TConfigData::SubIncassaRFID));
    s.push_back(Switch(TTab::Cards, cards, "return_same_card",
                       "Возврат на ту же карту, которой оплачено", &TConfigData::ReturnSameCard));
    // Registered through the template because the Switch helper takes int32_t members only. The
    // limits and the kind make it behave like any other switch.
    s.push_back(NumberSetting(TTab::Cards, cards, "short_rfid_number",
                              "Короткие номера карт (3 байта)", &TConfigData::ShortRFIDNumber, 0, 1,
                              TKind::Switch));
    // A setting can name one switch only, so the reader fields below depend on this one, and this
    // one in turn depends on use_rfid.
    s.push_back(Switch(TTab::Cards, reader, "use_com_rfid", "Считыватель на своем COM-порту",
                       &TConfigData::UseRFIDCom)
                    .Needs("use_rfid"));
    s.push_back(Text(TTab::Cards, reader, "com_port_rfid",
                     "COM-порт считывателя:", &TConfigData::ComPortRFID, TKind::Port)
                    .Needs("use_com_rfid"));
    // The first entry is a custom speed, which shifts the rest by one: 110 is stored as 1, 9600 as
    // 7 and 115200 as 13.
    s.push_back(Choice(TTab::Cards, reader, "com_port_rfid_speed",
                       "Скорость:", &TConfigData::ComPortRFIDSpeed,
                       {QStringLiteral("Своя"), "110", "300", "600", "1200", "2400", "4800", "9600",
                        "14400", "19200", "38400", "56000", "57600", "115200", "128000", "256000"})
                    .Needs("use_com_rfid"));
    s.push_back(Choice(TTab::Cards, reader, "com_port_rfid_parity",
                       "Четность:", &TConfigData::ComPortRFIDParity,
                       {QStringLiteral("Нет"), QStringLiteral("Нечет"), QStringLiteral("Чет"),
                        QStringLiteral("Маркер"), QStringLiteral("Пробел")})
                    .Needs("use_com_rfid"));
    s.push_back(Choice(TTab::Cards, reader, "com_port_rfid_stops",
                       "Стоп-биты:", &TConfigData::ComPortRFIDStops, {"1", "1.5", "2"})
                    .Needs("use_com_rfid"));
    s.push_back(
        Number(TTab::Cards, reader, "rfid_type", "Тип считывателя", &TConfigData::RFIDType, 0, 255)
            .Needs("use_com_rfid")
            .Explain("1 — считыватель с кадрами ASCII"));
    const QString bonusExch = QStringLiteral("Бонусы разменников");
    s.push_back(Switch(TTab::Cards, bonusExch, "use_exch_bonus",
                       "Бонусы при пополнении на разменнике", &TConfigData::UseExchBonus));
    AddDefaultTiers(s, bonusExch, "use_exch_bonus", "bonus_percent_limit",
                    {&TConfigData::BonusPercentLimit1, &TConfigData::BonusPercentLimit2,
                     &TConfigData::BonusPercentLimit3});
    const QString bonusPost = QStringLiteral("Бонусы постов");
    s.push_back(Switch(TTab::Cards, bonusPost, "use_post_bonus",
                       "Бонусы при возврате на карту с поста", &TConfigData::UsePostBonus));
    AddDefaultTiers(s, bonusPost, "use_post_bonus", "bonus_percent_limit_post",
                    {&TConfigData::BonusPercentLimitPost1, &TConfigData::BonusPercentLimitPost2,
                     &TConfigData::BonusPercentLimitPost3});
    s.push_back(Switch(TTab::Cards, cashback, "use_cashback", "Кэшбэк", &TConfigData::UseCashback));
    // Position 1, the cashback for a period, is tested by IsVisible to show the period field and
    // by Caption to reword the minimum amount.
    s.push_back(
        Choice(TTab::Cards, cashback, "cashback_type", "Тип кэшбэка:", &TConfigData::CashbackType,
               {QStringLiteral("---"), QStringLiteral("За период"), QStringLiteral("За сумму")})
            .Needs("use_cashback"));
    s.push_back(Number(TTab::Cards, cashback, "cashback_value", "Кэшбэк, %",
                       &TConfigData::CashbackValue, 0, 100)
                    .Needs("use_cashback"));
    s.push_back(
        Money(TTab::Cards, cashback, "cashback_param", "Мин. сумма", &TConfigData::CashbackParam)
            .Needs("use_cashback"));
    s.push_back(Choice(TTab::Cards, cashback, "cashback_period",
                       "Период:", &TConfigData::CashbackPeriod,
                       {QStringLiteral("---"), QStringLiteral("Месяц"), QStringLiteral("Квартал"),
                        QStringLiteral("Полгода"), QStringLiteral("Год")})
                    .Needs("use_cashback"));
    s.push_back(Switch(TTab::Cards, daily, "use_company_card_service",
                       "Ежедневное пополнение RFID-карт", &TConfigData::UseCompanyCardService));
    s.push_back(Money(TTab::Cards, daily, "company_card_service_daily_value",
                      "Сумма ежедневного пополнения", &TConfigData::CompanyCardServiceDailyValue)
                    .Needs("use_company_card_service"));
    s.push_back(Switch(TTab::Cards, QStringLiteral("Бонусы на роботе"), "use_bonus_robot",
                       "Бонусы на роботе", &TConfigData::UseRobotBonus));

    // "Пользователи"
    s.push_back(Switch(TTab::Users, protect, "set_password_setup", "Защитить паролем настройки",
                       &TConfigData::SetPasswordSetup)
                    .Admin());
    s.push_back(Switch(TTab::Users, protect, "set_password_incassa", "Защитить паролем инкассацию",
                       &TConfigData::SetPasswordIncassa)
                    .Admin());
    s.push_back(Switch(TTab::Users, protect, "set_password_money",
                       "Защитить паролем операции с наличкой", &TConfigData::SetPasswordMoney)
                    .Admin());
    s.push_back(Switch(TTab::Users, protect, "use_access_flags",
                       "Использовать разделение доступа к функциям", &TConfigData::UseAccessFlags)
                    .Admin());

    // "Доп. оборудование"
    s.push_back(Switch(TTab::Equipment, exch, "use_exchange", "Использовать разменники",
                       &TConfigData::UseExchange));
    s.push_back(Switch(TTab::Equipment, exch, "auto_add_rfid_exch",
                       "Добавлять новые карты автоматически", &TConfigData::AutoAddNewRFIDExch)
                    .Needs("use_exchange"));
    s.push_back(Switch(TTab::Equipment, exch, "use_card_dispenser", "Диспенсер карт",
                       &TConfigData::UseCardDispanser)
                    .Needs("use_exchange"));
    s.push_back(Number(TTab::Equipment, exch, "delay_summa_to_post",
                       "Задержка зачисления на пост, сек", &TConfigData::DelaySummaToPost, 0, 100)
                    .Needs("use_exchange"));
    s.push_back(Switch(TTab::Equipment, exchWindow, "use_exch_window", "Окно разменника",
                       &TConfigData::UseExchWindow));
    // Here the exchanger number itself is stored: the first entry stores 1, not 0. The value list
    // must cover the entries that Numbers produces, since a position beyond it would be stored as
    // 0. Load shows only as many entries as ChoicesFor leaves.
    s.push_back(Choice(TTab::Equipment, exchWindow, "exch_number",
                       "Разменник:", &TConfigData::ExchNumber,
                       Numbers(1, kMaxExchangeCount, {}, " разменник"), {1, 2, 3, 4, 5})
                    .Needs("use_exch_window"));
    // Negative positions are allowed here and for the top edge; a monitor placed left of or above
    // the main one has such coordinates.
    s.push_back(Number(TTab::Equipment, exchWindow, "exch_window_left",
                       "Слева:", &TConfigData::ExchWindowLeft, -10000, 10000)
                    .Needs("use_exch_window"));
    s.push_back(Number(TTab::Equipment, exchWindow, "exch_window_top",
                       "Сверху:", &TConfigData::ExchWindowTop, -10000, 10000)
                    .Needs("use_exch_window"));
    s.push_back(Number(TTab::Equipment, exchWindow, "exch_window_width",
                       "Ширина:", &TConfigData::ExchWindowWidth, 0, 10000)
                    .Needs("use_exch_window"));
    s.push_back(Number(TTab::Equipment, exchWindow, "exch_window_height",
                       "Высота:", &TConfigData::ExchWindowHeight, 0, 10000)
                    .Needs("use_exch_window"));
    s.push_back(Text(TTab::Equipment, exchWindow, "exch_window_caption",
                     "Заголовок:", &TConfigData::ExchWindowCaption)
                    .Needs("use_exch_window"));
    s.push_back(Text(TTab::Equipment, exchWindow, "exch_window_caption1",
                     "Заголовок 1:", &TConfigData::ExchWindowCaption1)
                    .Needs("use_exch_window"));
    s.push_back(Text(TTab::Equipment, exchWindow, "exch_window_caption2",
                     "Заголовок 2:", &TConfigData::ExchWindowCaption2)
                    .Needs("use_exch_window"));
    s.push_back(Switch(TTab::Equipment, exchWindow, "show_btn_post", "Кнопка зачисления на пост",
                       &TConfigData::ShowBtnPost)
                    .Needs("use_exch_window"));
    s.push_back(Switch(TTab::Equipment, exchWindow, "show_btn_card", "Кнопка пополнения карты",
                       &TConfigData::ShowBtnCard)
                    .Needs("use_exch_window"));
    s.push_back(Switch(TTab::Equipment, exchWindow, "show_btn_card_out", "Кнопка выдачи карты",
                       &TConfigData::ShowBtnCardOut)
                    .Needs("use_exch_window"));
    s.push_back(Switch(TTab::Equipment, exchWindow, "exch_window_wo_btn", "Окно без кнопок",
                       &TConfigData::ExchWindowWOBtn)
                    .Needs("use_exch_window"));
    s.push_back(Switch(TTab::Equipment, dust, "use_dust", "Использовать пылесосы / парогенераторы",
                       &TConfigData::UseDust));
    s.push_back(Switch(TTab::Equipment, fr, "use_fr", "Использовать фискальный регистратор",
                       &TConfigData::UseFR));
    // IsVisible tests these positions: 1 shows the port name field, 2 and 4 show the driver port
    // and the speed. Another order would attach the wrong fields to a type.
    s.push_back(
        Choice(TTab::Equipment, fr, "type_fr", "Тип:", &TConfigData::TypeFR,
               {QStringLiteral("---"), QStringLiteral("Терминал-ФА"), QStringLiteral("Штрих-М-02Ф"),
                QStringLiteral("Имитатор"), QStringLiteral("АТОЛ-FPrint-22")})
            .Needs("use_fr"));
    s.push_back(
        Text(TTab::Equipment, fr, "com_port_fr", "COM-порт:", &TConfigData::ComPortFR, TKind::Port)
            .Needs("use_fr"));
    // The position is stored, so the number is one less than the port: COM1 is 0 and COM5 is 4.
    s.push_back(Choice(TTab::Equipment, fr, "com_port_index_fr",
                       "COM-порт драйвера:", &TConfigData::ComPortIndexFR, Numbers(1, 256, "COM"))
                    .Needs("use_fr"));
    // Stored by position as well: 2400 is 0 and 115200 is 6. This list and the one of the card
    // reader have different numbering, so their stored values cannot be exchanged.
    s.push_back(Choice(TTab::Equipment, fr, "speed_fr", "Скорость:", &TConfigData::SpeedIndexFR,
                       {"2400", "4800", "9600", "19200", "38400", "57600", "115200", "230400",
                        "460800", "921600"})
                    .Needs("use_fr"));
    s.push_back(Text(TTab::Equipment, fr, "tovar_name_fr", "Наличные", &TConfigData::TovarNameFR)
                    .Needs("use_fr")
                    .Explain("Наименование товара в чеке за наличные"));
    s.push_back(
        Text(TTab::Equipment, fr, "card_name_fr", "Пополнение карты", &TConfigData::CardNameFR)
            .Needs("use_fr")
            .Explain("Наименование товара в чеке пополнения карты"));
    s.push_back(Switch(TTab::Equipment, fr, "print_report__fr", "Печатать отчет при смене",
                       &TConfigData::PrintReportFR)
                    .Needs("use_fr"));
    s.push_back(Number(TTab::Equipment, fr, "nalog_fr", "Система налогообложения",
                       &TConfigData::NalogFR, 0, 5)
                    .Needs("use_fr")
                    .Explain("1 … 5; 0 — не передавать"));
    s.push_back(Number(TTab::Equipment, fr, "nds_fr", "Ставка НДС (код)", &TConfigData::NDS, 0, 255)
                    .Needs("use_fr"));
    s.push_back(Choice(TTab::Equipment, fr, "automatic_fr", "Режим:", &TConfigData::UseAutomaticFR,
                       {QStringLiteral("Обычный"), QStringLiteral("Автоматический")})
                    .Needs("use_fr"));
    s.push_back(Text(TTab::Equipment, fr, "address_fr", "Адрес расчетов:", &TConfigData::AddressFR)
                    .Needs("use_fr"));
    s.push_back(Text(TTab::Equipment, fr, "place_fr", "Место расчетов:", &TConfigData::PlaceFR)
                    .Needs("use_fr"));
    s.push_back(Text(TTab::Equipment, fr, "number_automat_fr",
                     "Номер автомата:", &TConfigData::NumberAutomatFR)
                    .Needs("use_fr"));
    s.push_back(Switch(TTab::Equipment, fr, "print_check_from_device", "Чеки оплат на постах",
                       &TConfigData::PrintCheckFromDevice)
                    .Needs("use_fr"));
    s.push_back(Switch(TTab::Equipment, fr, "print_check_from_exch", "Чеки разменников",
                       &TConfigData::PrintCheckFromExch)
                    .Needs("use_fr"));
    s.push_back(Switch(TTab::Equipment, fr, "print_no_check_rfid", "Без чеков пополнения карт",
                       &TConfigData::PrintNoRFID)
                    .Needs("use_fr"));
    s.push_back(Switch(TTab::Equipment, fr, "auto_close_open_fr",
                       "Автоматически переоткрывать смену", &TConfigData::AutoReopenFR)
                    .Needs("use_fr"));
    s.push_back(Switch(TTab::Equipment, fr, "need_sync_time_fr", "Синхронизировать время",
                       &TConfigData::NeedSyncTimeFR)
                    .Needs("use_fr"));
    s.push_back(Switch(TTab::Equipment, fr, "print_check_from_device_money",
                       "Чеки зачисления оператором", &TConfigData::PrintCheckFromDeviceMoney)
                    .Needs("use_fr"));

    // "Отчеты"
    s.push_back(Switch(TTab::Reports, email, "send_report_email", "Отправлять отчеты по e-mail",
                       &TConfigData::SendReportToEmail));
    s.push_back(
        Text(TTab::Reports, email, "report_email", "E-mail отправителя:", &TConfigData::ReportEmail)
            .Needs("send_report_email"));
    s.push_back(Secret(TTab::Reports, email, "report_email_password",
                       "Пароль:", &TConfigData::ReportEmailPassword)
                    .Needs("send_report_email"));
    s.push_back(Text(TTab::Reports, email, "report_email_server",
                     "Сервер SMTP:", &TConfigData::ReportEmailServer)
                    .Needs("send_report_email"));
    s.push_back(
        Text(TTab::Reports, email, "report_email_port", "Порт:", &TConfigData::ReportEmailPort)
            .Needs("send_report_email")
            .Checked(PortNumberText));
    s.push_back(
        Text(TTab::Reports, email, "report_email_subj", "Тема:", &TConfigData::ReportEmailSubj)
            .Needs("send_report_email"));
    s.push_back(Text(TTab::Reports, email, "report_email_rx",
                     "Получатели (через ,):", &TConfigData::ReportEmailRx)
                    .Needs("send_report_email"));
    // The stored position is the mode: 0 sends at the time given in the next field, 1 every hour,
    // 6 with each collection.
    s.push_back(Choice(TTab::Reports, email, "report_send_mode",
                       "Отправлять:", &TConfigData::ReportSendMode,
                       {QStringLiteral("В заданное время"), QStringLiteral("Каждый час"),
                        QStringLiteral("Каждые 2 часа"), QStringLiteral("Каждые 4 часа"),
                        QStringLiteral("Каждые 6 часов"), QStringLiteral("Каждые 12 часов"),
                        QStringLiteral("Каждую инкассацию")})
                    .Needs("send_report_email"));
    // The time is checked even when another send mode is chosen or sending is off, because
    // Problems looks neither at the mode nor at the switch. An empty field passes.
    s.push_back(Text(TTab::Reports, email, "report_send_time",
                     "Время отправки (чч:мм):", &TConfigData::ReportSendTime)
                    .Needs("send_report_email")
                    .Checked(TimeOfDay));
    s.push_back(Text(TTab::Reports, email, "email_ca_file",
                     "Сертификаты сервера почты (PEM):", &TConfigData::EmailCaFile)
                    .Needs("send_report_email")
                    .Explain("Файл удостоверяющих центров частного сервера; пусто — системные"));
    s.push_back(Text(TTab::Reports, server, "server_station_code",
                     "Код станции:", &TConfigData::ServerStationCode));
    s.push_back(Switch(TTab::Reports, server, "send_data_server", "Отправлять данные на сервер",
                       &TConfigData::SendDataToServer)
                    .Admin());
    s.push_back(
        Text(TTab::Reports, server, "server_url", "Сервер:", &TConfigData::ServerURL).Admin());
    s.push_back(Text(TTab::Reports, server, "server_client_code",
                     "ID клиента:", &TConfigData::ServerClientCode)
                    .Admin());
    s.push_back(Number(TTab::Reports, server, "server_period",
                       "Периодичность отправки данных на сервер, сек", &TConfigData::ServerPeriod,
                       30, 10000)
                    .Admin());
    s.push_back(Choice(TTab::Reports, server, "server_type",
                       "Тип сервера:", &TConfigData::ServerType,
                       {QStringLiteral("---"), QStringLiteral("Сервер типа 1"),
                        QStringLiteral("Сервер типа 2")})
                    .Admin());
    s.push_back(Text(TTab::Reports, server, "server_ca_file",
                     "Сертификаты сервера (PEM):", &TConfigData::ServerCaFile)
                    .Admin()
                    .Explain("Файл удостоверяющих центров частного сервера; пусто — системные"));
    s.push_back(Text(TTab::Reports, server, "server_events_host",
                     "Сервер событий (тип 2):", &TConfigData::ServerEventsHost)
                    .Admin()
                    .Explain("имя[:порт]; без порта — 7100"));
    s.push_back(Text(TTab::Reports, server, "server_cards_host",
                     "Сервер карт (тип 2):", &TConfigData::ServerCardsHost)
                    .Admin()
                    .Explain("имя[:порт] сервиса облачных карт"));
    s.push_back(Secret(TTab::Reports, server, "server_card_update_key",
                       "Ключ обновления карт:", &TConfigData::ServerCardUpdateKey)
                    .Admin()
                    .Explain("Ключ в адресе обновления баланса облачных карт"));

    // "Резервное копирование"
    s.push_back(Number(TTab::Backup, general, "backup_count", "Количество копий",
                       &TConfigData::BackupCount, 2, 60)
                    .Admin());
    s.push_back(
        Text(TTab::Backup, general, "backup_folder", "Папка копий:", &TConfigData::BackupFolder)
            .Admin()
            .Explain("Пусто — папка backup рядом с базой данных"));
    // The limits admit values from 1 up to the minimum term, which ApplySetting raises to that
    // minimum; 0 keeps its own meaning. A single arg call fills both places marked %1 in the hint.
    s.push_back(Number(TTab::Backup, general, "period_data_store",
                       "Длительность хранения данных, дней", &TConfigData::PeriodDataStore, 0, 1000)
                    .Admin()
                    .Explain(QStringLiteral("0 — хранить все данные. Минимальный срок — %1 дней: "
                                            "меньший срок сохраняется как %1.")
                                 .arg(kMinPeriodDataStore)));

    // "Специальные функции"
    s.push_back(Switch(TTab::Special, video, "use_video", "Использовать видеосервис",
                       &TConfigData::UseVideo));
    s.push_back(Number(TTab::Special, video, "video_timeout", "Период опроса камер, сек",
                       &TConfigData::VideoTimeout, 0, 100)
                    .Needs("use_video"));
    s.push_back(
        Text(TTab::Special, video, "video_url", "Адрес видеосервиса:", &TConfigData::VideoURL)
            .Needs("use_video"));
    s.push_back(Text(TTab::Special, video, "video_camera_id_1", "ID камеры кассы оператора",
                     &TConfigData::VideoCamera1)
                    .Needs("use_video"));
    s.push_back(Text(TTab::Special, video, "video_camera_id_2", "ID камеры терминала оплаты",
                     &TConfigData::VideoCamera2)
                    .Needs("use_video"));
    s.push_back(Text(TTab::Special, video, "video_camera_id_3", "ID камеры мойки",
                     &TConfigData::VideoCamera3)
                    .Needs("use_video"));
    s.push_back(
        Text(TTab::Special, video, "video_auth_user", "Пользователь:", &TConfigData::VideoAuthUser)
            .Needs("use_video"));
    s.push_back(Secret(TTab::Special, video, "video_auth_password",
                       "Пароль:", &TConfigData::VideoAuthPassword)
                    .Needs("use_video"));
    s.push_back(Text(TTab::Special, service, "http_server_address",
                     "Адрес сервера для робота:", &TConfigData::HttpServerAddress)
                    .Admin()
                    .Explain("Адрес, на котором станция принимает запросы робота (порт 8082); "
                             "0.0.0.0 — все адреса; действует после перезапуска"));
    s.push_back(Text(TTab::Special, service, "http_server_peers",
                     "Допустимые адреса робота:", &TConfigData::HttpServerPeers)
                    .Admin()
                    .Explain("Адреса через запятую, которым сервер отвечает; пусто — всем"));
    s.push_back(Text(TTab::Special, service, "db_user",
                     "Пользователь базы данных:", &TConfigData::DatabaseUser)
                    .Admin()
                    .Explain("Имя для входа в базу данных; действует после перезапуска"));
    s.push_back(Secret(TTab::Special, service, "db_password",
                       "Пароль базы данных:", &TConfigData::DatabasePassword)
                    .Admin()
                    .Explain("Пароль для входа в базу данных; действует после перезапуска"));
    // The six-digit check applies to a newly typed code only: the field is empty after Load, and
    // Problems skips an empty secret.
    s.push_back(Secret(TTab::Special, service, "service_code_1",
                       "Сервисный код 1:", &TConfigData::ServiceCode1)
                    .Admin()
                    .Checked(SixDigits)
                    .Explain("Шесть цифр; вводится с текущим временем ччмм вместо пароля"));
    s.push_back(Secret(TTab::Special, service, "service_code_2",
                       "Сервисный код 2:", &TConfigData::ServiceCode2)
                    .Admin()
                    .Checked(SixDigits)
                    .Explain("Как код 1, дополнительно включает сервисный режим"));
    s.push_back(
        Secret(TTab::Special, service, "factory_code", "Заводской код:", &TConfigData::FactoryCode)
            .Admin()
            .Checked(SixDigits)
            .Explain("Шесть цифр; старый пароль, пока нет администратора"));
    s.push_back(
        Secret(TTab::Special, service, "master_code", "Мастер-код:", &TConfigData::MasterCode)
            .Admin()
            .Checked(SixDigits)
            .Explain("Шесть цифр; сбрасывает забытый пароль администратора (с записью "
                     "в журнал)"));
    s.push_back(Secret(TTab::Special, service, "ad_link_passphrase",
                       "Ключевая фраза рекламной ссылки:", &TConfigData::AdLinkPassphrase)
                    .Admin()
                    .Explain("Ключ файла data.txt; после смены файл нужно создать заново"));
    s.push_back(Text(TTab::Special, service, "update_url",
                     "Адрес проверки обновлений:", &TConfigData::UpdateURL)
                    .Admin()
                    .Explain("Страница с описанием новой версии; пусто — без проверки"));

    // "Надписи"
    for (size_t i = 0; i < static_cast<size_t>(kWashOperationCount); ++i) {
        // One caption setting per wash operation, so the number of fields on this tab follows
        // kWashOperationCount.
        s.push_back(OperationCaption(i));
    }
    return s;
}

// The values of a choice list that depends on the configuration.
QStringList ChoicesFor(const TProgramSetting& ASetting, const TConfigData& AConfig) {
    // Cuts the list from its end, so positions still match ChoiceValues. With ExchangeCount 3 the
    // first three entries remain; with 0 one entry is kept, so that the list is not empty.
    if (ASetting.Key == QStringLiteral("exch_number")) {
        return ASetting.Choices.mid(0, std::max(1, AConfig.ExchangeCount));
    }
    return ASetting.Choices;
}

// Surrounding blanks are allowed; an empty text, "1.5" or a number beyond 64 bits gives false and
// leaves 0 in AValue.
bool ParseWhole(const QString& AText, qint64& AValue) {
    bool ok = false;
    AValue = AText.trimmed().toLongLong(&ok);
    return ok;
}

} // namespace

// The modifiers work on a copy and leave the original alone, so a call whose result is dropped has
// no effect.
TProgramSetting TProgramSetting::Admin() const {
    TProgramSetting s = *this;
    s.AdminOnly = true;
    return s;
}

// Records the key only. The name is not verified here, and Problems and ApplyTo do not read it, so
// a setting is checked and saved whether its switch is on or off.
TProgramSetting TProgramSetting::Needs(const QString& ASwitchKey) const {
    TProgramSetting s = *this;
    s.EnabledBy = ASwitchKey;
    return s;
}

TProgramSetting TProgramSetting::Explain(const QString& AHint) const {
    TProgramSetting s = *this;
    s.Hint = AHint;
    return s;
}

// Problems calls the check for text and port fields, and for a secret that is not empty. On a
// numeric, money, choice or switch setting it would not run.
TProgramSetting TProgramSetting::Checked(std::function<QString(const QString&)> ACheck) const {
    TProgramSetting s = *this;
    s.Check = std::move(ACheck);
    return s;
}

// There is no default branch, so a compiler can warn when a new tab is added to the enumeration
// but not here. The final return serves values outside it.
QString SetupTabCaption(TSetupTab ATab) {
    switch (ATab) {
    case TSetupTab::General:
        return QStringLiteral("Общая информация");
    case TSetupTab::Posts:
        return QStringLiteral("Моечные посты");
    case TSetupTab::Cards:
        return QStringLiteral("RFID-карты");
    case TSetupTab::Users:
        return QStringLiteral("Пользователи");
    case TSetupTab::Equipment:
        return QStringLiteral("Доп. оборудование");
    case TSetupTab::Reports:
        return QStringLiteral("Отчеты");
    case TSetupTab::Backup:
        return QStringLiteral("Резервное копирование");
    case TSetupTab::Special:
        return QStringLiteral("Специальные функции");
    case TSetupTab::Captions:
        return QStringLiteral("Надписи");
    }
    return {};
}

// Built at the first call and constant afterwards. Pointers and references to entries, such as
// those from FindProgramSetting, therefore stay valid until the program ends.
const std::vector<TProgramSetting>& ProgramSettings() {
    static const std::vector<TProgramSetting> settings = BuildSettings();
    return settings;
}

// Searches the table from the front; an unknown key gives null, which callers have to expect.
const TProgramSetting* FindProgramSetting(const QString& AKey) {
    for (const TProgramSetting& s : ProgramSettings()) {
        if (s.Key == AKey) {
            return &s;
        }
    }
    return nullptr;
}

// AValuta is the position in the currency list of BuildSettings. BYN (1) and GEL (7) have one
// decimal place, so a stored 125 is shown as 12.5. The custom currencies 8 and 9 take the
// configured dot position, and a position outside 0 to 4 counts as 0. Other currencies use whole
// units.
int MoneyDecimals(int AValuta, int AValutaDotPos) {
    if (AValuta == 1 || AValuta == 7) {
        return 1;
    }
    if (AValuta == 8 || AValuta == 9) {
        return AValutaDotPos >= 0 && AValutaDotPos <= 4 ? AValutaDotPos : 0;
    }
    return 0;
}

// Fills the edited copy from a configuration and discards earlier edits. The configuration is only
// read; changes return to one through ApplyTo.
void TProgramSettings::Load(const TConfigData& AConfig) {
    FValues.clear();
    FStoredSecrets.clear();
    FChoices.clear();
    // Taken from AConfig and not from the member function, which would read the currency from the
    // values cleared just above. The leading colons are needed because the member hides the free
    // function.
    const int decimals = ::MoneyDecimals(AConfig.Valuta, AConfig.ValutaDotPos);
    for (const TProgramSetting& s : ProgramSettings()) {
        QString value;
        switch (s.Kind) {
        case TKind::Switch:
            // A stored number above 0 shows as on, so a 5 becomes "1" and is written back as 1.
            value = s.GetNumber(AConfig) > 0 ? QStringLiteral("1") : QStringLiteral("0");
            break;
        case TKind::Number:
            value = QString::number(s.GetNumber(AConfig));
            break;
        case TKind::Money:
            // Stored units are divided by the power of ten: 1250 with two decimal places becomes
            // "12.50", with none "1250".
            value = QString::number(static_cast<double>(s.GetNumber(AConfig)) /
                                        std::pow(10.0, decimals),
                                    'f', decimals);
            break;
        case TKind::Choice: {
            // The list is stored before the position is checked, because the check below asks for
            // its size.
            FChoices.insert(s.Key, ChoicesFor(s, AConfig));
            const qint64 stored = s.GetNumber(AConfig);
            // Either the stored number is the position, or it is looked up among the choice
            // values, where indexOf gives -1 if it is absent. For the exchanger a stored 3 becomes
            // position 2.
            const qsizetype index = s.ChoiceValues.isEmpty()
                                        ? stored
                                        : s.ChoiceValues.indexOf(static_cast<int>(stored));
            // A stored number without a matching entry leaves the text empty. ApplySetting skips
            // an empty choice, so the stored number then survives a save unless the operator picks
            // another entry.
            if (index >= 0 && index < FChoices.value(s.Key).size()) {
                value = QString::number(index);
            }
            break;
        }
        case TKind::Secret:
            // Remembers only whether a secret is stored. The edited text stays empty, which
            // ApplySetting reads as no change.
            FStoredSecrets.insert(s.Key, !s.GetText(AConfig).isEmpty());
            break;
        case TKind::Text:
        case TKind::Port:
            value = s.GetText(AConfig);
            break;
        }
        // Inserted even when empty, because SetValue accepts only keys that are already here.
        FValues.insert(s.Key, value);
    }
    // Baseline for Problems, which does not range-check a number left as it was loaded.
    FLoaded = FValues;
    FPostRows.clear();
    // Shows a row for each configured post and for each stored record, whichever are more. With 6
    // posts and 4 records there are 6 rows.
    const int posts =
        std::max<int>(AConfig.DevicesCount, static_cast<int>(AConfig.DeviceData.size()));
    for (int i = 0; i < posts; ++i) {
        const TDeviceData* device = i < static_cast<int>(AConfig.DeviceData.size())
                                        ? &AConfig.DeviceData[static_cast<size_t>(i)]
                                        : nullptr;
        // A missing record or a stored address of 0 gets the row number as its address: the row at
        // index 4 is shown with address 5.
        const int address = device && device->NetAddr != 0 ? device->NetAddr : i + 1;
        FPostRows.push_back({QString::number(address), device ? device->COMPortName : QString()});
    }
    FBonusExch = TierRows(AConfig.BonusExchItems);
    FBonusPost = TierRows(AConfig.BonusPostItems);
    for (int i = 0; i < kRobotBonusLevels; ++i) {
        for (int j = 0; j < kRobotBonusValues; ++j) {
            FRobotBonuses[static_cast<size_t>(i)][static_cast<size_t>(j)] = QString::number(
                AConfig.RobotBonuses[static_cast<size_t>(i)][static_cast<size_t>(j)]);
        }
    }
}

// Turns stored bonus tiers into editable text. A type other than 0 becomes 1, the same rule
// TierItems follows on the way back.
std::vector<TBonusTierRow> TProgramSettings::TierRows(const std::vector<TBonusPostItem>& AItems) {
    std::vector<TBonusTierRow> rows;
    for (const TBonusPostItem& item : AItems) {
        rows.push_back({QString::number(item.SummaMin), QString::number(item.SummaMax),
                        QString::number(item.BonusValue), item.BonusType == 0 ? 0 : 1});
    }
    return rows;
}

// An unknown key gives an empty string, which the numeric conversions of the callers turn into 0.
QString TProgramSettings::Value(const QString& AKey) const {
    return FValues.value(AKey);
}

// Unknown keys are ignored, so the map keeps exactly the keys of the table. The text is taken
// unchecked; Problems judges it later.
void TProgramSettings::SetValue(const QString& AKey, const QString& AValue) {
    if (FValues.contains(AKey)) {
        FValues[AKey] = AValue;
    }
}

QStringList TProgramSettings::Choices(const QString& AKey) const {
    return FChoices.value(AKey);
}

// Works on the edited values, so choosing another type changes the visible fields before anything
// is saved. It concerns display only: a hidden field keeps its text and still goes through
// Problems and ApplyTo.
bool TProgramSettings::IsVisible(const TProgramSetting& ASetting) const {
    const int typeFR = Value(QStringLiteral("type_fr")).toInt();
    if (ASetting.Key == QStringLiteral("com_port_fr")) {
        return typeFR == 1;
    }
    if (ASetting.Key == QStringLiteral("com_port_index_fr") ||
        ASetting.Key == QStringLiteral("speed_fr")) {
        return typeFR == 2 || typeFR == 4;
    }
    if (ASetting.Key == QStringLiteral("cashback_period")) {
        return Value(QStringLiteral("cashback_type")) == QStringLiteral("1");
    }
    if (ASetting.Key == QStringLiteral("valuta_code")) {
        const int valuta = Value(QStringLiteral("valuta")).toInt();
        return valuta == 8 || valuta == 9;
    }
    return true;
}

QString TProgramSettings::Caption(const TProgramSetting& ASetting) const {
    if (ASetting.Key == QStringLiteral("cashback_param") &&
        Value(QStringLiteral("cashback_type")) == QStringLiteral("1")) {
        return QStringLiteral("Мин. сумма (0 - не учитывать)");
    }
    return ASetting.Caption;
}

// Uses the currency being edited, not the saved one, so money texts are read in the currency that
// will be stored with them. If RUB is changed to BYN and a field still says 50, it is stored as
// 500.
int TProgramSettings::MoneyDecimals() const {
    return ::MoneyDecimals(Value(QStringLiteral("valuta")).toInt(),
                           Value(QStringLiteral("valuta_dot_pos")).toInt());
}

void TProgramSettings::SetPostRow(int ARow, const TPostAddressRow& AValue) {
    if (ARow >= 0 && ARow < static_cast<int>(FPostRows.size())) {
        FPostRows[static_cast<size_t>(ARow)] = AValue;
    }
}

// Only adds rows. Going from 6 to 8 posts appends rows with addresses 7 and 8 and the port now
// entered for the posts. A smaller count leaves the extra rows, with their addresses and ports, in
// place. The devices_count value itself is not changed here.
void TProgramSettings::SetDevicesCount(int ACount) {
    const int count = std::clamp(ACount, 0, kMaxDevicesCount);
    while (static_cast<int>(FPostRows.size()) < count) {
        const int number = static_cast<int>(FPostRows.size()) + 1;
        FPostRows.push_back({QString::number(number), Value(QStringLiteral("com_port"))});
    }
}

// A level or program outside the table gives an empty string, and the setter below ignores such a
// position, so callers may pass unchecked indexes.
QString TProgramSettings::RobotBonus(int ALevel, int AProgram) const {
    if (ALevel < 0 || ALevel >= kRobotBonusLevels || AProgram < 0 ||
        AProgram >= kRobotBonusValues) {
        return {};
    }
    return FRobotBonuses[static_cast<size_t>(ALevel)][static_cast<size_t>(AProgram)];
}

void TProgramSettings::SetRobotBonus(int ALevel, int AProgram, const QString& AValue) {
    if (ALevel >= 0 && ALevel < kRobotBonusLevels && AProgram >= 0 &&
        AProgram < kRobotBonusValues) {
        FRobotBonuses[static_cast<size_t>(ALevel)][static_cast<size_t>(AProgram)] = AValue;
    }
}

// A text that is no whole number and one out of range get the same message, which names both
// limits; for the defence time it asks for a number from 1 to 60.
QString TProgramSettings::NumberProblem(const TProgramSetting& ASetting,
                                        const QString& AText) const {
    const QString range =
        QStringLiteral("нужно целое число от %1 до %2").arg(ASetting.Min).arg(ASetting.Max);
    qint64 value = 0;
    if (!ParseWhole(AText, value)) {
        return range;
    }
    return value < ASetting.Min || value > ASetting.Max ? range : QString();
}

namespace {

// The typed amount in stored units for `decimals` places; false when it is
// not a number with at most that many decimals.
bool ParseAmount(const QString& AText, int ADecimals, qint64& AStored) {
    QString text = AText.trimmed();
    text.replace(QLatin1Char(','), QLatin1Char('.'));
    // Needs digits on both sides of the dot and admits no sign or exponent, so "-5", ".5", "5."
    // and "1e3" are refused, while "12,5" passes because the comma was replaced above.
    static const QRegularExpression amount(QStringLiteral("^[0-9]+(\\.[0-9]+)?$"));
    if (!amount.match(text).hasMatch()) {
        return false;
    }
    // Without decimal places a dot is refused outright, even in "5.0".
    if (ADecimals == 0 && text.contains(QLatin1Char('.'))) {
        return false;
    }
    bool ok = false;
    const double value = text.toDouble(&ok);
    if (!ok || !std::isfinite(value)) {
        return false;
    }
    // Rounding removes the error of binary fractions: 0.29 times 100 comes out slightly below 29,
    // and a plain cast would store 28.
    const double stored = std::nearbyint(value * std::pow(10.0, ADecimals));
    // Compared as a double before the cast, so a huge input cannot overflow the integer. AStored
    // is written on success only.
    if (stored > static_cast<double>(kInt32Max)) {
        return false;
    }
    AStored = static_cast<qint64>(stored);
    return true;
}

// Checks the row as a whole and gives one message for it, with rows counted from 1. Both bounds
// must be whole numbers from 0 to the 32-bit maximum, the bonus from 0 to 1000, so a partly filled
// row is refused.
QString TierProblem(const QString& ATable, int ARow, const TBonusTierRow& ATier) {
    const auto whole = [](const QString& text, qint64 min, qint64 max) {
        qint64 value = 0;
        return ParseWhole(text, value) && value >= min && value <= max;
    };
    if (!whole(ATier.Min, 0, kInt32Max) || !whole(ATier.Max, 0, kInt32Max) ||
        !whole(ATier.Value, 0, 1000)) {
        return QStringLiteral("Таблица «%1», строка %2: нужны целые числа (бонус от 0 до 1000)")
            .arg(ATable)
            .arg(ARow + 1);
    }
    return {};
}

// A row counts as empty when its three texts are blank; the type does not matter, since it has a
// value in any row. Such rows are neither checked nor stored.
bool IsEmptyTier(const TBonusTierRow& ATier) {
    return ATier.Min.trimmed().isEmpty() && ATier.Max.trimmed().isEmpty() &&
           ATier.Value.trimmed().isEmpty();
}

// Skips blank rows and keeps the order of the others. The conversions do not look at errors, so
// the rows must have passed TierProblem first, which also ensures that the numbers fit an int.
std::vector<TBonusPostItem> TierItems(const std::vector<TBonusTierRow>& ARows) {
    std::vector<TBonusPostItem> items;
    for (const TBonusTierRow& row : ARows) {
        if (IsEmptyTier(row)) {
            continue;
        }
        items.push_back({row.Min.trimmed().toInt(), row.Max.trimmed().toInt(),
                         row.Value.trimmed().toInt(), row.Type == 0 ? 0 : 1});
    }
    return items;
}

} // namespace

// Collects a message for each wrong entry instead of stopping at the first, so the operator sees
// them together. An empty list is the condition under which ApplyTo may convert the texts without
// checking again. Settings are examined regardless of IsVisible and of the switch they depend on.
QStringList TProgramSettings::Problems() const {
    QStringList problems;
    const auto named = [](const TProgramSetting& s, const QString& why) {
        QString caption = s.Caption.trimmed();
        // Captions ending in a colon lose it inside the quotation marks, so "Порт:" is reported as
        // «Порт».
        if (caption.endsWith(QLatin1Char(':'))) {
            caption.chop(1);
        }
        return QStringLiteral("Поле «%1» (%2): %3").arg(caption, SetupTabCaption(s.Tab), why);
    };
    const int decimals = MoneyDecimals();
    for (const TProgramSetting& s : ProgramSettings()) {
        const QString value = Value(s.Key);
        QString why;
        switch (s.Kind) {
        case TKind::Number:
            // A number that was not touched passes even outside its limits. Otherwise one old
            // stored value would block the saving of unrelated settings.
            if (value != FLoaded.value(s.Key)) {
                why = NumberProblem(s, value);
            }
            break;
        case TKind::Money: {
            qint64 stored = 0;
            // The limit is compared in stored units, after the decimals were applied. Unlike plain
            // numbers, amounts are checked even if unchanged, since a new currency gives the same
            // text another stored value.
            if (!ParseAmount(value, decimals, stored) || stored > s.Max) {
                why = decimals == 0
                          ? QStringLiteral("нужна сумма целым числом")
                          : QStringLiteral("нужна сумма с не более чем %1 знаками после точки")
                                .arg(decimals);
            }
            break;
        }
        case TKind::Choice:
            // Empty is allowed, as Load leaves it so for a stored number without an entry.
            // Otherwise the position must lie in the list now offered, which may be shorter than
            // the one in the table.
            if (!value.isEmpty()) {
                qint64 index = 0;
                if (!ParseWhole(value, index) || index < 0 || index >= Choices(s.Key).size()) {
                    why = QStringLiteral("нет такого значения");
                }
            }
            break;
        case TKind::Switch:
            if (value != QStringLiteral("0") && value != QStringLiteral("1")) {
                why = QStringLiteral("нужно 0 или 1");
            }
            break;
        case TKind::Secret:
            // An empty secret means that the stored one stays, so there is nothing to check.
            if (!value.isEmpty() && s.Check) {
                why = s.Check(value);
            }
            break;
        case TKind::Text:
        case TKind::Port:
            if (s.Check) {
                why = s.Check(value);
            }
            break;
        }
        if (!why.isEmpty()) {
            problems << named(s, why);
        }
    }
    for (size_t i = 0; i < FPostRows.size(); ++i) {
        qint64 address = 0;
        // The upper limit also matters for ApplyPostRows, which narrows the address to one byte.
        if (!ParseWhole(FPostRows[i].Address, address) || address < 1 ||
            address > kMaxPostAddress) {
            problems << QStringLiteral("Таблица «Настройки постов», пост %1: адрес от 1 до %2")
                            .arg(i + 1)
                            .arg(kMaxPostAddress);
        }
    }
    // Shared by both bonus tables. The row number passed on is the one on screen, blank rows
    // included, so the message points to the right line.
    const auto tiers = [&problems](const QString& table, const std::vector<TBonusTierRow>& rows) {
        for (size_t i = 0; i < rows.size(); ++i) {
            if (!IsEmptyTier(rows[i])) {
                const QString why = TierProblem(table, static_cast<int>(i), rows[i]);
                if (!why.isEmpty()) {
                    problems << why;
                }
            }
        }
    };
    tiers(QStringLiteral("Бонусы разменников"), FBonusExch);
    tiers(QStringLiteral("Бонусы постов"), FBonusPost);
    for (int i = 0; i < kRobotBonusLevels; ++i) {
        for (int j = 0; j < kRobotBonusValues; ++j) {
            qint64 value = 0;
            // Unlike the bonus tiers, a blank cell is an error here: ParseWhole refuses it, and a
            // bonus of nothing has to be entered as 0.
            if (!ParseWhole(RobotBonus(i, j), value) || value < 0 || value > kMaxAmount) {
                problems << QStringLiteral("Бонусы на роботе, карты %1 уровня, программа %2: "
                                           "нужно целое число от 0 до %3")
                                .arg(i + 1)
                                .arg(j + 1)
                                .arg(kMaxAmount);
            }
        }
    }
    return problems;
}

// Writes one edited text into its field. It expects Problems to have found nothing: a number that
// does not parse would be stored as 0 here without notice.
void TProgramSettings::ApplySetting(const TProgramSetting& ASetting, TConfigData& AConfig) const {
    const QString value = Value(ASetting.Key);
    switch (ASetting.Kind) {
    case TKind::Switch:
        ASetting.SetNumber(AConfig, value == QStringLiteral("1") ? 1 : 0);
        break;
    case TKind::Number: {
        qint64 number = value.trimmed().toLongLong();
        // Raises a short storage period to the minimum: 1 becomes kMinPeriodDataStore. 0 is
        // exempt, because it means that the data are kept without limit.
        if (ASetting.Key == QStringLiteral("period_data_store") && number > 0 &&
            number < kMinPeriodDataStore) {
            number = kMinPeriodDataStore;
        }
        ASetting.SetNumber(AConfig, number);
        break;
    }
    case TKind::Money: {
        qint64 stored = 0;
        // The result can be ignored, as Problems has parsed the same text with the same number of
        // decimals.
        ParseAmount(value, MoneyDecimals(), stored);
        ASetting.SetNumber(AConfig, stored);
        break;
    }
    case TKind::Choice:
        // An empty choice leaves the field as it is, which preserves a stored number the list
        // could not show. Otherwise the position is stored, or the value at that position: for the
        // exchanger position 2 stores 3.
        if (!value.isEmpty()) {
            const int index = value.toInt();
            ASetting.SetNumber(AConfig, ASetting.ChoiceValues.isEmpty()
                                            ? index
                                            : ASetting.ChoiceValues.value(index));
        }
        break;
    case TKind::Secret:
        // Load shows no stored secret, so an empty text must not overwrite it; only a typed one
        // replaces it.
        if (!value.isEmpty()) {
            ASetting.SetText(AConfig, value);
        }
        break;
    case TKind::Text:
    case TKind::Port:
        ASetting.SetText(AConfig, value);
        break;
    }
}

// Writes addresses, and ports where they apply, into the device records by row position. Missing
// records are appended with defaults: 6 rows and 4 records add two. Surplus records are not
// removed.
void TProgramSettings::ApplyPostRows(TConfigData& AConfig) const {
    const bool manyPorts = IsOn(QStringLiteral("use_many_com_ports"));
    for (size_t i = 0; i < FPostRows.size(); ++i) {
        if (i >= AConfig.DeviceData.size()) {
            AConfig.DeviceData.push_back(DefaultDeviceData());
        }
        TDeviceData& device = AConfig.DeviceData[i];
        // The cast to one byte relies on the address check in Problems.
        device.NetAddr = static_cast<uint8_t>(FPostRows[i].Address.trimmed().toInt());
        // With a single shared port the per-post names are left alone, so they are still there
        // when several ports are switched on again.
        if (manyPorts) {
            device.COMPortName = FPostRows[i].Port;
        }
    }
}

// Takes over everything or nothing: the check comes before the first write, so on false AConfig is
// unchanged. Fields without a setting or table keep their values in either case.
bool TProgramSettings::ApplyTo(TConfigData& AConfig) const {
    if (!Problems().isEmpty()) {
        return false;
    }
    for (const TProgramSetting& s : ProgramSettings()) {
        ApplySetting(s, AConfig);
    }
    ApplyPostRows(AConfig);
    AConfig.BonusExchItems = TierItems(FBonusExch);
    // Counted after blank rows were dropped, so four rows with one blank give 3. The count must
    // follow the list, here and for the posts below.
    AConfig.BonusExchCount = static_cast<int32_t>(AConfig.BonusExchItems.size());
    AConfig.BonusPostItems = TierItems(FBonusPost);
    AConfig.BonusPostCount = static_cast<int32_t>(AConfig.BonusPostItems.size());
    for (int i = 0; i < kRobotBonusLevels; ++i) {
        for (int j = 0; j < kRobotBonusValues; ++j) {
            AConfig.RobotBonuses[static_cast<size_t>(i)][static_cast<size_t>(j)] =
                RobotBonus(i, j).trimmed().toInt();
        }
    }
    return true;
}

// Refuses faulty input, otherwise updates the running configuration and then the file. AMessage
// may be null and is written only on refusal, with one problem per line.
TProgramSettings::TSaveResult TProgramSettings::Save(const QString& APath,
                                                     QString* AMessage) const {
    const QStringList problems = Problems();
    if (!problems.isEmpty()) {
        if (AMessage) {
            *AMessage = problems.join(QLatin1Char('\n'));
        }
        return TSaveResult::Refused;
    }
    // Taken before the update, as it is the only copy of the old settings if the file cannot be
    // written.
    const std::shared_ptr<const TConfigData> before = Config.Snapshot();
    // The result of ApplyTo is not needed: the same values have just passed Problems. The change
    // is made on the shared configuration first, because SaveConfig receives only a path and no
    // settings to write.
    Config.Update([this](TConfigData& c) { ApplyTo(c); });
    if (SaveConfig(APath) == kConfigSaved) {
        return TSaveResult::Saved;
    }
    // The file keeps the old settings: so does the running program.
    Config.Update([&before](TConfigData& c) { c = *before; });
    Logs().WriteDebugLog(QStringLiteral("Настройки не сохранены: ошибка записи ") + APath);
    return TSaveResult::WriteFailed;
}
