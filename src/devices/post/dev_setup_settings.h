#pragma once

#include "data/device_data.h"

#include <QString>
#include <QStringList>
#include <functional>
#include <optional>
#include <vector>

class TFrameDevice;
struct TConfigData;

// The settings of a wash post that its setup dialog edits, one entry per
// editor: where it stands, what it holds, which "Уст." button sends it and
// what the post reports for it. The dialog builds its pages from this table
// and the setup logic copies, sends and compares by it.

// `Common` stands above the pages and is always shown.
enum class TSetupPage { Common, Prices, Settings, Extra, States, MDB, StatesNew, Names };

// The command groups of the "Уст." buttons. `Program` tells the program of
// the per-program groups.
enum class TSetupGroupKind {
    None,     // stored with "Сохранить" only
    Prices,   // "Уст. все цены"
    Bonus,    // bonus sets
    Settings, // behaviour, display, lights, font, and the MDB commands
    Pump1,
    Pump2,
    Pump3,
    Climate,
    Inverter,
    AdText,      // "Установить текст"
    Clock,       // "Установить время"
    Caption,     // caption and port bits of one program
    Colors,      // caption and colours of one program
    NamesColors, // "Установить" of names and colours: all captions and colours
    MDB,         // "Уст. все MDB"
    StateNew,    // one program of a board of version 5
};

struct TSetupGroup {
    TSetupGroupKind Kind = TSetupGroupKind::None;
    int Program = -1;
    bool operator==(const TSetupGroup&) const = default;
};

enum class TSetupKind {
    Number, // whole number in Min ... Max
    Money,  // price in stored units, shown with one decimal in one-decimal currencies
    Choice, // index into Choices (or the matching ChoiceValues entry)
    Text,
};

struct TSetupSetting {
    QString Key; // the field's name, unique
    QString Caption;
    TSetupPage Page = TSetupPage::Settings;
    int SubPage = -1; // program of the page "Настройка состояний"
    QString Box;      // the titled group on its page
    TSetupGroup Group;
    TSetupKind Kind = TSetupKind::Number;
    int Min = 0;
    int Max = 255;
    QStringList Choices;
    QList<int> ChoiceValues; // empty: the value is the index
    bool AdminOnly = false;  // editable only in administrator mode
    bool Identity = false;   // belongs to this post alone: never copied to others

    std::function<int(const TDeviceData&)> Get;
    std::function<void(TDeviceData&, int)> Set;
    std::function<QString(const TDeviceData&)> GetText;
    std::function<void(TDeviceData&, const QString&)> SetText;
    // What the post reports for it; none when it reports nothing (yet).
    std::function<std::optional<int>(const TFrameDevice&)> Reported;

    // The value's text as the dialog shows it beside the editor.
    QString ValueText(int AValue, bool AOneDecimal) const;
};

// Every setting of the dialog, in page order.
const std::vector<TSetupSetting>& DevSetupSettings();
const TSetupSetting* FindSetupSetting(const QString& AKey);

// True when a group button of `AButton` sends the setting of group `ASetting`
// (the settings button also sends the MDB commands).
bool SetupGroupCovers(const TSetupGroup& AButton, const TSetupGroup& ASetting);

// Copies the values of the settings `AFilter` accepts from `AFrom` to `ATo`.
void CopySetupSettings(const TDeviceData& AFrom, TDeviceData& ATo,
                       const std::function<bool(const TSetupSetting&)>& AFilter);

// Prices and MDB amounts are edited with one decimal for currencies 1 and 7,
// and 8 or 9 with one decimal place.
bool SetupPricesOneDecimal(const TConfigData& AConfig);

// Names of the inverter types 1 ... 15 (index 0 is "---").
QStringList InverterTypeNames();

// The post's reported value beside the configured one.
struct TReportedValue {
    bool Known = false; // the post reports this setting
    QString Text;
    bool Matches = true;
};
TReportedValue ReportedSetupValue(const TSetupSetting& ASetting, const TDeviceData& AConfigured,
                                  const TFrameDevice& APost, bool AOneDecimal);
