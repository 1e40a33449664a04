/*
 * Builds one table that describes the editable values of a post's configuration, and offers the
 * functions that search, copy and compare through it. Small factory templates turn a TDeviceData
 * member into an entry with its own getter and setter, and the Add... functions hand these to a
 * TTableBuilder, which stamps page, box and button group on them. DevSetupSettings builds the
 * table on the first call and shares it from then on. CopySetupSettings moves values between two
 * configurations through the entries, while ReportedSetupValue reads the configured and the
 * reported side of one entry and tells whether they agree. Keys matter beyond lookup: several
 * special cases recognise an entry by its key.
 */
#include "devices/post/dev_setup_settings.h"

#include "data/config.h"
#include "devices/post/frame_device.h"

#include <QLocale>
#include <type_traits>

namespace {

using TReported = std::function<std::optional<int>(const TFrameDevice&)>;

// The member pointer is a template argument, so the lambdas need no capture and each entry is
// bound to its field at compile time. The key must be plain Latin-1, while the caption is decoded
// as UTF-8 because it holds Cyrillic text.
template <auto M> TSetupSetting Field(const char* AKey, const char* ACaption) {
    TSetupSetting s;
    s.Key = QString::fromLatin1(AKey);
    s.Caption = QString::fromUtf8(ACaption);
    s.Get = [](const TDeviceData& d) { return int(d.*M); };
    // The setter stores whatever it is given: Min and Max are not checked here, so a value has to
    // be brought into range before it is set.
    s.Set = [](TDeviceData& d, int v) {
        using T = std::remove_cvref_t<decltype(d.*M)>;
        // decltype of the member access is a reference type, so it is stripped to the plain type
        // first. The explicit conversion then lets one template serve int, bool and narrower
        // fields; for a bool, 2 is stored as true.
        d.*M = T(v);
    };
    return s;
}

// The range does more than limit input: ReportedSetupValue derives from it how many bits of the
// configured value to compare. Raising a Max from 255 to 256 therefore switches that entry from a
// one-byte to a two-byte comparison.
template <auto M> TSetupSetting Number(const char* AKey, const char* ACaption, int AMin, int AMax) {
    TSetupSetting s = Field<M>(AKey, ACaption);
    s.Min = AMin;
    s.Max = AMax;
    return s;
}

// The stored value is the position in AChoices, since ChoiceValues is left empty. Two choices give
// Max 1. Inserting or reordering texts changes the meaning of values already stored in
// configurations.
template <auto M>
TSetupSetting Choice(const char* AKey, const char* ACaption, const QStringList& AChoices) {
    TSetupSetting s = Field<M>(AKey, ACaption);
    s.Kind = TSetupKind::Choice;
    s.Choices = AChoices;
    s.Max = int(AChoices.size()) - 1;
    return s;
}

// Get and Set stay unassigned for a text entry, and GetText and SetText stay unassigned for the
// numeric ones. Code that walks the table must look at Kind before it calls either pair.
template <auto M> TSetupSetting Text(const char* AKey, const char* ACaption) {
    TSetupSetting s;
    s.Key = QString::fromLatin1(AKey);
    s.Caption = QString::fromUtf8(ACaption);
    s.Kind = TSetupKind::Text;
    s.GetText = [](const TDeviceData& d) { return d.*M; };
    s.SetText = [](TDeviceData& d, const QString& v) { d.*M = v; };
    return s;
}

// An entry of one of the per-program arrays.
template <auto M> TSetupSetting Element(const QString& AKey, const QString& ACaption, int AIndex) {
    TSetupSetting s;
    s.Key = AKey;
    s.Caption = ACaption;
    // The index is captured by value because the lambdas outlive the loop that creates them. It is
    // not checked against the array size, so the caller must pass a valid program number.
    const size_t i = size_t(AIndex);
    s.Get = [i](const TDeviceData& d) { return int((d.*M)[i]); };
    s.Set = [i](TDeviceData& d, int v) { (d.*M)[i] = v; };
    return s;
}

template <auto M>
TSetupSetting TextElement(const QString& AKey, const QString& ACaption, int AIndex) {
    TSetupSetting s;
    s.Key = AKey;
    s.Caption = ACaption;
    s.Kind = TSetupKind::Text;
    const size_t i = size_t(AIndex);
    s.GetText = [i](const TDeviceData& d) { return (d.*M)[i]; };
    s.SetText = [i](TDeviceData& d, const QString& v) { (d.*M)[i] = v; };
    return s;
}

// Wraps a field of the frame as a reader of the reported value. It yields a value on each call,
// even if the post has not answered yet; the empty optional is there for readers that can tell the
// difference.
template <auto M> TReported Dev() {
    return [](const TFrameDevice& f) -> std::optional<int> { return int(f.*M); };
}

// AIndex is the place in DevPrices, which is not the order of the price rows on the page.
TReported DevPrice(int AIndex) {
    return [AIndex](const TFrameDevice& f) -> std::optional<int> {
        return int(f.DevPrices[size_t(AIndex)]);
    };
}

// The position is the stored value: 0 is off, 1 is on. ReportedSetupValue recognises such entries
// by comparing these exact texts, so a changed wording has to be changed there too. The lists are
// built during static initialisation, so the table must not be requested from another file's
// global constructor.
const QStringList kOffOn = {"Откл", "Вкл"};
const QStringList kPumpModes = {"Фазоимпул.", "Дискрет."};

// The table is built once, in page order; `Place` sets where the following
// entries go and which button sends them.
class TTableBuilder {
public:
    // The placement holds for the entries added after it until the next call. A call without
    // ASubPage puts it back to -1, so a sub-page does not leak into the next box. FGroup has no
    // initial value of its own choosing, so call this before the first Add.
    void Place(TSetupPage APage, const char* ABox, TSetupGroup AGroup, int ASubPage = -1) {
        FPage = APage;
        FBox = QString::fromUtf8(ABox);
        FGroup = AGroup;
        FSubPage = ASubPage;
    }
    // Overwrites page, box, group and sub-page of the entry with the current placement. The
    // returned reference points into the vector and lets the caller set further fields; another
    // Add may reallocate the vector and invalidate it.
    TSetupSetting& Add(TSetupSetting ASetting) {
        ASetting.Page = FPage;
        ASetting.Box = FBox;
        ASetting.Group = FGroup;
        ASetting.SubPage = FSubPage;
        FTable.push_back(std::move(ASetting));
        return FTable.back();
    }
    // Moves the entries out, so it is the last call on a builder.
    std::vector<TSetupSetting> Take() { return std::move(FTable); }

private:
    std::vector<TSetupSetting> FTable;
    TSetupPage FPage = TSetupPage::Common;
    QString FBox;
    TSetupGroup FGroup;
    int FSubPage = -1;
};

using K = TSetupGroupKind;
using D = TDeviceData;

void AddPrices(TTableBuilder& b) {
    b.Place(TSetupPage::Prices, " Цены ", {K::Prices});
    // Pairs a price with its index in DevPrices. The two orders differ: "Пена" stands before "Пена
    // под давл." here but reads index 3, while the latter reads 2.
    struct TPrice {
        TSetupSetting Setting;
        int Reported;
    };
    const TPrice prices[] = {
        {Number<&D::ConfigPriceMoney>("ConfigPriceMoney", "Монета", 0, 65535), 17},
        {Number<&D::ConfigPricePaper>("ConfigPricePaper", "Купюра", 0, 65535), 16},
        {Number<&D::ConfigPriceTicket>("ConfigPriceTicket", "Безнал", 0, 65535), 15},
        {Number<&D::ConfigPriceTime>("ConfigPriceTime", "Минута", 0, 65535), 14},
        {Number<&D::ConfigPriceColdWater>("ConfigPriceColdWater", "Хол. вода", 0, 65535), 0},
        {Number<&D::ConfigPriceHotWater>("ConfigPriceHotWater", "Тепл. вода", 0, 65535), 1},
        {Number<&D::ConfigPricePena>("ConfigPricePena", "Пена", 0, 65535), 3},
        {Number<&D::ConfigPricePenaPress>("ConfigPricePenaPress", "Пена под давл.", 0, 65535), 2},
        {Number<&D::ConfigPriceVosk>("ConfigPriceVosk", "Воск", 0, 65535), 4},
        {Number<&D::ConfigPriceOsmos>("ConfigPriceOsmos", "Осмос", 0, 65535), 5},
        {Number<&D::ConfigPriceAir>("ConfigPriceAir", "Воздух", 0, 65535), 6},
        {Number<&D::ConfigPriceDust>("ConfigPriceDust", "Пылесос", 0, 65535), 7},
        {Number<&D::ConfigPriceState9>("ConfigPriceState9", "Программа 9", 0, 65535), 8},
        {Number<&D::ConfigPriceState10>("ConfigPriceState10", "Программа 10", 0, 65535), 9},
        {Number<&D::ConfigPriceState11>("ConfigPriceState11", "Программа 11", 0, 65535), 10},
        {Number<&D::ConfigPriceState12>("ConfigPriceState12", "Программа 12", 0, 65535), 11},
        {Number<&D::ConfigPriceState13>("ConfigPriceState13", "Программа 13", 0, 65535), 12},
        {Number<&D::ConfigPriceState14>("ConfigPriceState14", "Программа 14", 0, 65535), 13},
    };
    for (const TPrice& price : prices) {
        TSetupSetting& s = b.Add(price.Setting);
        // Number cannot mark an entry as an amount, so the kind is set afterwards. It makes
        // ValueText show a decimal digit where the currency has one: 125 becomes "12.5".
        s.Kind = TSetupKind::Money;
        s.Reported = DevPrice(price.Reported);
    }

    // These entries get no reader of a reported value, so ReportedSetupValue returns its untouched
    // result for them. The hour fields accept 24 besides 0, which lets a period run to the end of
    // the day.
    b.Place(TSetupPage::Prices, " Бонусы, % ", {K::Bonus});
    b.Add(Number<&D::ConfigBonusRFID1>("ConfigBonusRFID1", "Время 1: карта", 0, 100));
    b.Add(Number<&D::ConfigBonusTicket1>("ConfigBonusTicket1", "Время 1: безнал", 0, 100));
    b.Add(Number<&D::ConfigBonusPaper1>("ConfigBonusPaper1", "Время 1: купюры", 0, 100));
    b.Add(Number<&D::ConfigBonusMoney1>("ConfigBonusMoney1", "Время 1: монеты", 0, 100));
    b.Add(Number<&D::ConfigBonusTimeStart1>("ConfigBonusTimeStart1", "Время 1: с, ч", 0, 24));
    b.Add(Number<&D::ConfigBonusTimeStop1>("ConfigBonusTimeStop1", "Время 1: до, ч", 0, 24));
    b.Add(Number<&D::ConfigBonusRFID2>("ConfigBonusRFID2", "Время 2: карта", 0, 100));
    b.Add(Number<&D::ConfigBonusTicket2>("ConfigBonusTicket2", "Время 2: безнал", 0, 100));
    b.Add(Number<&D::ConfigBonusPaper2>("ConfigBonusPaper2", "Время 2: купюры", 0, 100));
    b.Add(Number<&D::ConfigBonusMoney2>("ConfigBonusMoney2", "Время 2: монеты", 0, 100));
    b.Add(Number<&D::ConfigBonusTimeStart2>("ConfigBonusTimeStart2", "Время 2: с, ч", 0, 24));
    b.Add(Number<&D::ConfigBonusTimeStop2>("ConfigBonusTimeStop2", "Время 2: до, ч", 0, 24));
    b.Add(Number<&D::ConfigBonusRFID3>("ConfigBonusRFID3", "Время 3: карта", 0, 100));
    b.Add(Number<&D::ConfigBonusTicket3>("ConfigBonusTicket3", "Время 3: безнал", 0, 100));
    b.Add(Number<&D::ConfigBonusPaper3>("ConfigBonusPaper3", "Время 3: купюры", 0, 100));
    b.Add(Number<&D::ConfigBonusMoney3>("ConfigBonusMoney3", "Время 3: монеты", 0, 100));
    b.Add(Number<&D::ConfigBonusTimeStart3>("ConfigBonusTimeStart3", "Время 3: с, ч", 0, 24));
    b.Add(Number<&D::ConfigBonusTimeStop3>("ConfigBonusTimeStop3", "Время 3: до, ч", 0, 24));
}

void AddPumps(TTableBuilder& b) {
    // Keeps the three pumps alike: the loop below gives each the same rows, order and rights, and
    // only the fields, box and button group differ.
    struct TPump {
        const char* Box;
        K Group;
        TSetupSetting Power;
        TSetupSetting Type;
        TSetupSetting Dozatron;
        TReported DevPower;
        TReported DevType;
    };
    const TPump pumps[] = {
        {" Насос №1 (химия) ", K::Pump1,
         Number<&D::ConfigPowerPena>("ConfigPowerPena", "Мощность, %", 0, 100),
         Choice<&D::ConfigTypePena>("ConfigTypePena", "Режим", kPumpModes),
         Choice<&D::ConfigDozatronPena>("ConfigDozatronPena", "Дозатрон", kOffOn),
         Dev<&TFrameDevice::DevPowerPena>(), Dev<&TFrameDevice::DevTypePena>()},
        {" Насос №2 (химия) ", K::Pump2,
         Number<&D::ConfigPowerVosk>("ConfigPowerVosk", "Мощность, %", 0, 100),
         Choice<&D::ConfigTypeVosk>("ConfigTypeVosk", "Режим", kPumpModes),
         Choice<&D::ConfigDozatronVosk>("ConfigDozatronVosk", "Дозатрон", kOffOn),
         Dev<&TFrameDevice::DevPowerVosk>(), Dev<&TFrameDevice::DevTypeVosk>()},
        {" Насос №3 (химия) ", K::Pump3,
         Number<&D::ConfigPowerNasos3>("ConfigPowerNasos3", "Мощность, %", 0, 100),
         Choice<&D::ConfigTypeNasos3>("ConfigTypeNasos3", "Режим", kPumpModes),
         Choice<&D::ConfigDozatronNasos3>("ConfigDozatronNasos3", "Дозатрон", kOffOn),
         Dev<&TFrameDevice::DevPowerNasos3>(), Dev<&TFrameDevice::DevTypeNasos3>()},
    };
    for (const TPump& pump : pumps) {
        b.Place(TSetupPage::Settings, pump.Box, {pump.Group});
        TSetupSetting& power = b.Add(pump.Power);
        power.Reported = pump.DevPower;
        power.AdminOnly = true;
        TSetupSetting& type = b.Add(pump.Type);
        type.Reported = pump.DevType;
        type.AdminOnly = true;
        // The dosing flag has no reported value of its own, but it changes what is expected of the
        // power. ReportedSetupValue finds it by replacing "Power" with "Dozatron" in the power's
        // key, so both keys of a pump must keep this pattern.
        b.Add(pump.Dozatron).AdminOnly = true;
    }
}

void AddBehaviour(TTableBuilder& b) {
    using F = TFrameDevice;
    b.Place(TSetupPage::Settings, " Настройки поста ", {K::Settings});
    b.Add(
         Choice<&D::ConfigDisplayType>("ConfigDisplayType", "Тип дисплея", {"Прямой", "Инверсный"}))
        .Reported = Dev<&F::DevDisplayType>();
    b.Add(Choice<&D::ConfigDisplayClock>("ConfigDisplayClock", "Часы на дисплее", kOffOn))
        .Reported = Dev<&F::DevDisplayClock>();
    b.Add(Choice<&D::ConfigDisplayTemper>("ConfigDisplayTemper", "Температура на дисплее", kOffOn))
        .Reported = Dev<&F::DevDisplayTemper>();
    b.Add(Choice<&D::ConfigCreditNotWorked>("ConfigCreditNotWorked", "Зачисление при откл. насосе",
                                            kOffOn))
        .Reported = Dev<&F::DevCreditNotWorked>();
    // The loop variable is a copy, because elements of an initializer list are const; the flag is
    // set on the copy before it goes into the table. None of these four has a reported value to
    // compare.
    for (TSetupSetting s :
         {Choice<&D::ConfigPaperpriem>("ConfigPaperpriem", "Купюроприемник", kOffOn),
          Choice<&D::ConfigMoneypriem>("ConfigMoneypriem", "Монетоприемник", kOffOn),
          Choice<&D::ConfigTicketpriem>("ConfigTicketpriem", "Безнал", kOffOn),
          Choice<&D::ConfigReturnBalance>("ConfigReturnBalance", "Восстановление баланса",
                                          kOffOn)}) {
        s.AdminOnly = true;
        b.Add(s);
    }
    b.Add(Number<&D::ConfigResetPressTime>("ConfigResetPressTime", "Сброс давления, с", 0, 255))
        .Reported = Dev<&F::DevResetPressTime>();
    b.Add(Number<&D::ConfigWaitCredit>("ConfigWaitCredit", "Задержка зачисления", 0, 255))
        .Reported = Dev<&F::DevWaitCredit>();
    b.Add(Number<&D::ConfigRazgon>("ConfigRazgon", "Чувств. разгона", 0, 255)).Reported =
        Dev<&F::DevRazgon>();
    b.Add(Number<&D::ConfigTormoz>("ConfigTormoz", "Чувств. торможения", 0, 255)).Reported =
        Dev<&F::DevTormoz>();
    // The upper limit of 65535 makes this and the next entry compare as two bytes: a configured
    // 300 stays 300. The neighbours limited to 255 compare as one.
    b.Add(Number<&D::ConfigFreePauseTime>("ConfigFreePauseTime", "Беспл. пауза, с", 0, 65535))
        .Reported = Dev<&F::DevFreePauseTime>();
    b.Add(
         Number<&D::ConfigFreeCreditTime>("ConfigFreeCreditTime", "Беспл. зачисление, с", 0, 65535))
        .Reported = Dev<&F::DevFreeCreditTime>();
    b.Add(Number<&D::ConfigTimeLightOff>("ConfigTimeLightOff", "Откл. света (x 10 с)", 0, 255))
        .Reported = Dev<&F::DevTimeLightOff>();
    TSetupSetting& lightMode =
        b.Add(Number<&D::ConfigBtnLightMode>("ConfigBtnLightMode", "Подсветка кнопок", 0, 255));
    lightMode.Reported = Dev<&F::DevBtnLightMode>();
    lightMode.AdminOnly = true;
    TSetupSetting& lightSpeed =
        b.Add(Number<&D::ConfigBtnLightSpeed>("ConfigBtnLightSpeed", "Скорость подсветки", 0, 255));
    lightSpeed.Reported = Dev<&F::DevBtnLightSpeed>();
    lightSpeed.AdminOnly = true;
    b.Add(Number<&D::ConfigFont>("ConfigFont", "Шрифт", 0, 255));
    b.Add(
        Choice<&D::ConfigIsShowBalance>("ConfigIsShowBalance", "На дисплее", {"Время", "Баланс"}));
    // The choice index is the hour itself: "7:00" stands at position 7 and is stored as 7. The
    // list ends at 23, so midnight is 0.
    QStringList hours;
    for (int h = 0; h < 24; ++h) {
        hours << QString::number(h) + ":00";
    }
    b.Add(Choice<&D::ConfigLightBoxTimeOn>("ConfigLightBoxTimeOn", "Лайтбокс вкл.", hours))
        .Reported = Dev<&F::DevLightBoxTimeOn>();
    b.Add(Choice<&D::ConfigLightBoxTimeOff>("ConfigLightBoxTimeOff", "Лайтбокс откл.", hours))
        .Reported = Dev<&F::DevLightBoxTimeOff>();
    b.Add(Choice<&D::ConfigDisplayControl>("ConfigDisplayControl", "Яркость дисплея",
                                           {"Ручное", "Автомат."}))
        .Reported = Dev<&F::DevDisplayControl>();
    b.Add(Number<&D::ConfigDisplayBright>("ConfigDisplayBright", "Уровень яркости", 0, 255))
        .Reported = Dev<&F::DevDisplayBright>();

    // With K::None no group button covers the entries of this box, as SetupGroupCovers matches
    // them to nothing. They can still be copied between configurations through the table.
    b.Place(TSetupPage::Settings, " Станция ", {K::None});
    b.Add(
        Choice<&D::ConfigSpecRFID>("ConfigSpecRFID", "Спец. обработка номера RFID-карты", kOffOn));
    b.Add(Choice<&D::ConfigIsRobot>("ConfigIsRobot", "Робот", kOffOn)).AdminOnly = true;
    TSetupSetting& kind = b.Add(Choice<&D::DeviceType>(
        "DeviceType", "Тип поста", {"---", "Пост кассира", "Пост автооплаты", "Робот"}));
    kind.AdminOnly = true;
    // Identity marks a value that belongs to one particular post. A filter given to
    // CopySetupSettings can test it, so that copying settings to other posts does not make them
    // all the same post.
    kind.Identity = true;

    // Each list is in the order of the stored codes, not of the speeds, and the two differ: 57600
    // is 1 for the slave line and 4 for the inverter. Sorting or sharing the lists would select
    // other speeds.
    b.Place(TSetupPage::Settings, " Скорости связи ", {K::None});
    TSetupSetting& slave =
        b.Add(Choice<&D::ConfigSlaveSpeed>("ConfigSlaveSpeed", "Скорость ведомого",
                                           {"---", "57600", "115200", "9600", "19200", "38400"}));
    slave.Reported = Dev<&F::DevSlaveSpeed>();
    slave.AdminOnly = true;
    TSetupSetting& inverter = b.Add(Choice<&D::ConfigInvertorSpeed>(
        "ConfigInvertorSpeed", "Скорость инвертора", {"---", "9600", "19200", "38400", "57600"}));
    inverter.Reported = Dev<&F::DevInvertorSpeed>();
    inverter.AdminOnly = true;
}

void AddExtra(TTableBuilder& b) {
    using F = TFrameDevice;
    b.Place(TSetupPage::Extra, " Пост ", {K::None});
    // Text entries are not compared with the post, so no reader is attached. Each is both
    // restricted to the administrator and excluded from what posts may share.
    for (TSetupSetting s :
         {Text<&D::Title>("Title", "Название"), Text<&D::COMPortName>("COMPortName", "COM-порт"),
          Text<&D::ConfigServerId>("ConfigServerId", "ID на сервере")}) {
        s.AdminOnly = true;
        s.Identity = true;
        b.Add(s);
    }
    TSetupSetting& row = b.Add(Number<&D::ScreenRow>("ScreenRow", "Строка на экране", 0, 30));
    TSetupSetting& col = b.Add(Number<&D::ScreenCol>("ScreenCol", "Колонка на экране", 0, 30));
    for (TSetupSetting* s : {&row, &col}) {
        s->AdminOnly = true;
        s->Identity = true;
    }
    TSetupSetting& notUse = b.Add(Choice<&D::NotUse>("NotUse", "Не использовать!", kOffOn));
    notUse.AdminOnly = true;
    notUse.Identity = true;

    b.Place(TSetupPage::Extra, " Климат ", {K::Climate});
    b.Add(Choice<&D::ConfigUseClimat>("ConfigUseClimat", "Использовать", kOffOn)).AdminOnly = true;
    TSetupSetting& on =
        b.Add(Number<&D::ConfigClimatTemperOn>("ConfigClimatTemperOn", "Вкл. при, °C", -50, 50));
    on.Reported = Dev<&F::DevClimatTemperOn>();
    TSetupSetting& off =
        b.Add(Number<&D::ConfigClimatTemperOff>("ConfigClimatTemperOff", "Откл. при, °C", -50, 50));
    off.Reported = Dev<&F::DevClimatTemperOff>();
    on.AdminOnly = off.AdminOnly = true;

    b.Place(TSetupPage::Extra, " Инвертор ", {K::Inverter});
    b.Add(Choice<&D::ConfigUseInverter>("ConfigUseInverter", "Использовать", kOffOn)).AdminOnly =
        true;
    TSetupSetting& type =
        b.Add(Choice<&D::ConfigInverterType>("ConfigInverterType", "Тип", InverterTypeNames()));
    type.Reported = Dev<&F::DevInverterType>();
    type.AdminOnly = true;
    TSetupSetting& address =
        b.Add(Number<&D::ConfigInverterAddress>("ConfigInverterAddress", "Адрес", 0, 255));
    address.Reported = Dev<&F::DevInverterAddress>();
    address.AdminOnly = true;
    // The powers are fifteen separate members rather than an array, so a loop cannot pass them as
    // template arguments. The list makes them reachable by index, and its order must follow the
    // numbers in the names.
    const std::array<int D::*, 15> powers = {
        &D::ConfigInverterPower1,  &D::ConfigInverterPower2,  &D::ConfigInverterPower3,
        &D::ConfigInverterPower4,  &D::ConfigInverterPower5,  &D::ConfigInverterPower6,
        &D::ConfigInverterPower7,  &D::ConfigInverterPower8,  &D::ConfigInverterPower9,
        &D::ConfigInverterPower10, &D::ConfigInverterPower11, &D::ConfigInverterPower12,
        &D::ConfigInverterPower13, &D::ConfigInverterPower14, &D::ConfigInverterPower15};
    for (size_t i = 0; i < powers.size(); ++i) {
        TSetupSetting s;
        s.Key = "ConfigInverterPower" + QString::number(i + 1);
        s.Caption = "Мощность прогр. " + QString::number(i + 1) + ", %";
        s.Max = 100;
        // The member pointer is copied into the lambdas, since the local array is gone when they
        // run. Keys and captions count from 1 but the reported array from 0:
        // "ConfigInverterPower1" is compared with DevInverterPower[0].
        const auto member = powers[i];
        s.Get = [member](const D& d) { return int(d.*member); };
        s.Set = [member](D& d, int v) { d.*member = v; };
        s.Reported = [i](const F& f) -> std::optional<int> { return int(f.DevInverterPower[i]); };
        s.AdminOnly = true;
        b.Add(s);
    }
}

void AddMDB(TTableBuilder& b) {
    using F = TFrameDevice;
    // The screen and clock types share this group with the payment values. The settings button
    // covers the group as well, while a button of the MDB group covers just these entries.
    b.Place(TSetupPage::MDB, " MDB ", {K::MDB});
    const std::pair<TSetupSetting, TReported> settings[] = {
        {Choice<&D::ConfigMDB>("ConfigMDB", "MDB", kOffOn), Dev<&F::DevMDB>()},
        {Number<&D::ConfigMDBSumma>("ConfigMDBSumma", "Сумма MDB", 0, 65535),
         Dev<&F::DevMDBSumma>()},
        {Number<&D::ConfigMDBSummaDec>("ConfigMDBSummaDec", "Шаг суммы MDB", 0, 65535),
         Dev<&F::DevMDBSummaDec>()},
        {Number<&D::ConfigMDBPulseOff>("ConfigMDBPulseOff", "Откл. оборудования", 0, 255),
         Dev<&F::DevMDBPulseOff>()},
        {Choice<&D::ConfigMDBSelectSumma>("ConfigMDBSelectSumma", "Выбор суммы",
                                          {"Фиксир. сумма", "Кнопки +/-"}),
         Dev<&F::DevMDBSelectSumma>()},
        {Number<&D::ConfigMDBMulti1>("ConfigMDBMulti1", "Множитель 1", 0, 255),
         Dev<&F::DevMDBMulti1>()},
        {Number<&D::ConfigMDBMulti2>("ConfigMDBMulti2", "Множитель 2", 0, 255),
         Dev<&F::DevMDBMulti2>()},
        {Choice<&D::ConfigScreenType>("ConfigScreenType", "Вид дисплея",
                                      {"Цветной", "ЖК", "HMI", "Ч/Б"}),
         Dev<&F::DevScreenType>()},
        {Choice<&D::ConfigTimeType>("ConfigTimeType", "Часы", {"Внутренние часы", "С компьютера"}),
         Dev<&F::DevTimeType>()},
    };
    for (const auto& [setting, reported] : settings) {
        TSetupSetting& added = b.Add(setting);
        added.Reported = reported;
        added.AdminOnly = true;
        // Just these two are amounts of money; the multipliers and the pulse value stay plain
        // numbers even when prices have a decimal digit.
        if (added.Key == "ConfigMDBSumma" || added.Key == "ConfigMDBSummaDec") {
            added.Kind = TSetupKind::Money;
        }
    }
}

// Adds one set of entries per program with the program number in the key, such as "PortBits[3]".
// The same number goes into the group, so that a button can address a single program.
void AddProgramTables(TTableBuilder& b) {
    for (int n = 0; n < kPostProgramCount; ++n) {
        const QString suffix = "[" + QString::number(n) + "]";
        const QString name = PostProgramDefaultCaption(n);
        b.Place(TSetupPage::States, " Выходы программ ", {K::Caption, n});
        TSetupSetting& bits = b.Add(Element<&D::PortBits>("PortBits" + suffix, name, n));
        // Sixteen output bits fit below this limit.
        bits.Max = 65535;
        bits.AdminOnly = true;

        b.Place(TSetupPage::Names, " Названия и цвета ", {K::Colors, n});
        // The text is filed under the colours group although a caption button sends it too;
        // SetupGroupCovers makes that link by the program number.
        b.Add(TextElement<&D::Captions>("Captions" + suffix, name, n));
        b.Add(Element<&D::Colors>("Colors" + suffix, name + ": цвет", n));
    }
    b.Place(TSetupPage::Names, " Реклама и часы ", {K::NamesColors});
    b.Add(Number<&D::ConfigAdColor>("ConfigAdColor", "Цвет рекламы", 0, 255));
    b.Add(Number<&D::ConfigClockColor>("ConfigClockColor", "Цвет часов", 0, 255));

    // A second loop keeps the entries of the first pages together in the table. Here the program
    // number is also the sub-page, so each program gets its own.
    for (int n = 0; n < kPostProgramCount; ++n) {
        const QString suffix = "[" + QString::number(n) + "]";
        b.Place(TSetupPage::StatesNew, " Программа ", {K::StateNew, n}, n);
        b.Add(TextElement<&D::StateNewCaptions>("StateNewCaptions" + suffix, "Название", n));
        for (TSetupSetting s :
             {Element<&D::StateNewColorsUp>("StateNewColorsUp" + suffix, "Цвет верх", n),
              Element<&D::StateNewColorsDown>("StateNewColorsDown" + suffix, "Цвет низ", n),
              Element<&D::StateNewData0>("StateNewData0" + suffix, "Выходы 1-16", n),
              Element<&D::StateNewData1>("StateNewData1" + suffix, "Выходы 17-32", n),
              Element<&D::StateNewDataNasos1>("StateNewDataNasos1" + suffix, "Насос 1", n),
              Element<&D::StateNewDataNasos2>("StateNewDataNasos2" + suffix, "Насос 2", n),
              Element<&D::StateNewDataNasos3>("StateNewDataNasos3" + suffix, "Насос 3", n),
              Element<&D::StateNewDataNasos4>("StateNewDataNasos4" + suffix, "Насос 4", n),
              Element<&D::StateNewDataNasos5>("StateNewDataNasos5" + suffix, "Насос 5", n)}) {
            // The prefixes match just the two output words. "StateNewDataNasos1" does not start
            // with "StateNewData1", so the pump values keep the default limit.
            if (s.Key.startsWith("StateNewData0") || s.Key.startsWith("StateNewData1")) {
                s.Max = 65535;
            }
            s.AdminOnly = true;
            b.Add(s);
        }
    }
}

// The order of the calls is the order of the entries, which code walking the table sees.
std::vector<TSetupSetting> BuildTable() {
    TTableBuilder b;
    b.Place(TSetupPage::Common, " Рекламный текст ", {K::AdText});
    b.Add(Text<&D::ConfigAdText>("ConfigAdText", "Текст"));
    AddPrices(b);
    AddPumps(b);
    AddBehaviour(b);
    AddExtra(b);
    AddMDB(b);
    AddProgramTables(b);
    return b.Take();
}

} // namespace

// The static local is initialised once, even with several threads, and is not changed afterwards.
// Pointers and references to its entries therefore stay valid until the program shuts down.
const std::vector<TSetupSetting>& DevSetupSettings() {
    static const std::vector<TSetupSetting> table = BuildTable();
    return table;
}

// A linear, case-sensitive search. The pointer refers to the shared table and must not be deleted;
// an unknown key gives null.
const TSetupSetting* FindSetupSetting(const QString& AKey) {
    for (const TSetupSetting& s : DevSetupSettings()) {
        if (s.Key == AKey) {
            return &s;
        }
    }
    return nullptr;
}

// Tells whether a setting belongs to what a button sends. The relation is not symmetric: a
// settings button covers MDB entries, but an MDB button does not cover the settings.
bool SetupGroupCovers(const TSetupGroup& AButton, const TSetupGroup& ASetting) {
    switch (AButton.Kind) {
    case K::None:
        return false;
    case K::Settings:
        return ASetting.Kind == K::Settings || ASetting.Kind == K::MDB;
    // A button {Caption, 3} takes "PortBits[3]", "Captions[3]" and "Colors[3]", and nothing of
    // program 4.
    case K::Caption:
        // The caption text stands on the names page.
        return ASetting.Program == AButton.Program &&
               (ASetting.Kind == K::Caption || ASetting.Kind == K::Colors);
    // The program number is ignored on purpose: a button for program 2 also takes the captions and
    // colours of the other programs and the advertisement and clock colours.
    case K::Colors:
    case K::NamesColors:
        // The colours travel together in one command.
        return ASetting.Kind == K::Colors || ASetting.Kind == K::NamesColors;
    // The whole group is compared, so a {StateNew, 5} button covers program 5 alone.
    default:
        return ASetting == AButton;
    }
}

// Copies the entries the filter accepts and leaves the rest of ATo as it was, including fields
// that have no entry in the table. Values go over without a range check.
void CopySetupSettings(const TDeviceData& AFrom, TDeviceData& ATo,
                       const std::function<bool(const TSetupSetting&)>& AFilter) {
    for (const TSetupSetting& s : DevSetupSettings()) {
        if (!AFilter(s)) {
            continue;
        }
        if (s.Kind == TSetupKind::Text) {
            s.SetText(ATo, s.GetText(AFrom));
        } else {
            s.Set(ATo, s.Get(AFrom));
        }
    }
}

// For currencies 8 and 9 the dot position decides as well: 8 with position 1 gives true, 8 with
// position 0 gives false. Codes not named here have no decimal digit.
bool SetupPricesOneDecimal(const TConfigData& AConfig) {
    return AConfig.Valuta == 1 || AConfig.Valuta == 7 ||
           ((AConfig.Valuta == 8 || AConfig.Valuta == 9) && AConfig.ValutaDotPos == 1);
}

// The position is the type number stored in the configuration, with 0 for none, so new names
// belong at the end. ReportedSetupValue holds the highest number, 15, as a literal that has to
// grow with the list.
QStringList InverterTypeNames() {
    return {"---",
            "ABB ACS310",
            "Altivar AVT310",
            "Elhart EMD-MINI",
            "ESQ-210",
            "Altivar AVT212",
            "Danfoss VLT Micro Drive FC51",
            "InnoVert ITD552U43B3",
            "Intek SPE-B, EKF PRO-Drive-90",
            "ELHART EMD-VH, EMD-VL",
            "VFD500",
            "Delixi E102",
            "INVT GD200A",
            "Русэлком RV-MINI-3L-0018-4-B",
            "Kaston SW100-5R5G3B",
            "KipPribor ADF-M"};
}

QString TSetupSetting::ValueText(int AValue, bool AOneDecimal) const {
    switch (Kind) {
    case TSetupKind::Money:
        // The C locale keeps the dot as separator whatever the system language is. The stored
        // amount is an integer count of tenths here.
        return AOneDecimal ? QLocale::c().toString(AValue / 10.0, 'f', 1) : QString::number(AValue);
    case TSetupKind::Choice: {
        // Without ChoiceValues the value is the index; with it, the value is looked up and gives
        // -1 when absent. An index outside the list falls back to the bare number, so an
        // unexpected value stays visible.
        const int index = ChoiceValues.isEmpty() ? AValue : int(ChoiceValues.indexOf(AValue));
        return index >= 0 && index < Choices.size() ? Choices[index] : QString::number(AValue);
    }
    default:
        return QString::number(AValue);
    }
}

// Brings the configured value into the form the post would report, compares, and then corrects the
// outcome for entries that behave differently. The order matters: the special cases overwrite the
// general Matches and Text.
TReportedValue ReportedSetupValue(const TSetupSetting& ASetting, const TDeviceData& AConfigured,
                                  const TFrameDevice& APost, bool AOneDecimal) {
    TReportedValue result;
    // Returning here leaves Known unset, which separates "nothing to compare" from a mismatch.
    if (!ASetting.Reported || ASetting.Kind == TSetupKind::Text) {
        return result;
    }
    const std::optional<int> reported = ASetting.Reported(APost);
    if (!reported) {
        return result;
    }
    result.Known = true;
    // The configured value is cut as the post would cut it. With a Max of 255 a configured 300 is
    // compared as 44; with a Max of 65535 it stays 300.
    int wanted = ASetting.Get(AConfigured);
    // The post keeps one byte (prices and amounts two) of what it is sent.
    wanted &= ASetting.Max > 255 || ASetting.Min < 0 ? 0xFFFF : 0xFF;
    // A range with negative values is compared as one unsigned byte: a configured -5 becomes 251.
    if (ASetting.Min < 0) {
        wanted &= 0xFF;
    }
    const QString& key = ASetting.Key;
    if (key == "ConfigPowerPena" || key == "ConfigPowerVosk" || key == "ConfigPowerNasos3") {
        // A dosing pump is sent power 99.
        const QString dozatron = QString(key).replace("Power", "Dozatron");
        // The flag is read from the same configuration as the power. With a power of 40 and dosing
        // on, a reported 99 matches and a reported 40 does not. If no entry has the derived key,
        // the plain power is compared.
        if (const TSetupSetting* flag = FindSetupSetting(dozatron);
            flag && flag->Get(AConfigured) > 0) {
            wanted = 99;
        }
    }
    result.Matches = *reported == wanted;
    result.Text = ASetting.ValueText(*reported, AOneDecimal);
    if (key == "ConfigDisplayBright" && AConfigured.ConfigDisplayControl == 1) {
        result.Matches = true; // automatic brightness: the level is the post's own
    } else if (key == "ConfigInverterType") {
        // The post reports type 4 as 3.
        if (*reported == 3 && AConfigured.ConfigInverterType == 4) {
            // A reported 3 would otherwise count as a mismatch and show the name of type 3. The
            // exception applies just when 4 is configured; with 3 configured the general
            // comparison stands.
            result.Matches = true;
            result.Text = InverterTypeNames()[4];
        } else if (*reported < 1 || *reported > 15) {
            // Numbers outside 1 to 15 name no inverter, so the text is left blank. Matches is
            // kept: a reported 0 still agrees with a configured 0.
            result.Text.clear();
        }
    } else if (ASetting.Kind == TSetupKind::Choice &&
               (*reported < 0 || *reported >= ASetting.Choices.size())) {
        result.Text = QString::number(*reported);
    }
    // On/off entries are recognised by their choice texts, so a new one built with kOffOn is
    // included without further changes. A reported 2 is neither state and keeps the text "2".
    if (ASetting.Kind == TSetupKind::Choice && ASetting.Choices == QStringList{"Откл", "Вкл"}) {
        result.Text = *reported == 0 ? "Откл." : *reported == 1 ? "Вкл." : result.Text;
    }
    return result;
}
