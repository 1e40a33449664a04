#pragma once

#include "data/config.h"

#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>
#include <array>
#include <functional>
#include <vector>

// The settings of "config.xml" that the program settings dialog edits, one
// entry per control: where it stands, how it is edited and which field of
// the configuration record it holds. The dialog builds its tabs from this
// table; the model below loads, checks and stores by it. A new setting is
// one more entry in the table.

// Tabs of the dialog, in their order. "Надписи" (the names of the seven wash
// operations) is built but never shown.
enum class TSetupTab {
    General,
    Posts,
    Cards,
    Users,
    Equipment,
    Reports,
    Backup,
    Special,
    Captions
};
inline constexpr int kSetupTabCount = 9;
QString SetupTabCaption(TSetupTab ATab);

enum class TSettingKind {
    Switch, // check box; stored 1 or 0
    Number, // whole number in Min ... Max, typed as text
    Money,  // amount typed in the display unit of the currency (see MoneyDecimals)
    Text,
    Port,   // serial port name: a list of the computer's ports, or typed
    Secret, // password or code: typed masked, never shown; empty keeps the stored one
    Choice, // one of Choices, stored as its index or its ChoiceValues entry
};

struct TProgramSetting {
    QString Key; // the attribute in "config.xml"
    QString Caption;
    TSetupTab Tab = TSetupTab::General;
    QString Box; // titled group on its tab; empty: the tab's own form
    TSettingKind Kind = TSettingKind::Number;
    qint64 Min = 0;
    qint64 Max = 0;
    QStringList Choices;
    QList<int> ChoiceValues; // empty: the stored value is the index
    bool AdminOnly = false;  // shown only in administrator mode
    QString EnabledBy;       // the switch whose group this control belongs to
    QString Hint;            // a short explanation shown beside the control

    std::function<qint64(const TConfigData&)> GetNumber;
    std::function<void(TConfigData&, qint64)> SetNumber;
    std::function<QString(const TConfigData&)> GetText;
    std::function<void(TConfigData&, const QString&)> SetText;
    // Text kinds: why a typed text is refused; empty when it is fine.
    std::function<QString(const QString&)> Check;

    bool IsText() const {
        return Kind == TSettingKind::Text || Kind == TSettingKind::Port ||
               Kind == TSettingKind::Secret;
    }

    TProgramSetting Admin() const;
    TProgramSetting Needs(const QString& ASwitchKey) const;
    TProgramSetting Explain(const QString& AHint) const;
    TProgramSetting Checked(std::function<QString(const QString&)> ACheck) const;
};

// Every setting of the dialog, in tab order.
const std::vector<TProgramSetting>& ProgramSettings();
const TProgramSetting* FindProgramSetting(const QString& AKey);

// Decimal places of the amount fields for a currency: one for the currencies
// counted in tenths (1 and 7), the decimal position for 8 and 9 (none when it
// is outside 0 ... 4), none for the others.
int MoneyDecimals(int AValuta, int AValutaDotPos);

// Shortest retention period the database keeps; 1 ... this - 1 days are
// stored as this.
inline constexpr int kMinPeriodDataStore = 30;

// Ranges of the post address grid: as many posts as the bus has addresses.
inline constexpr int kMaxPostAddress = kMaxDevicesCount;

// One row of the post address grid.
struct TPostAddressRow {
    QString Address;
    QString Port; // the post's own port (used with "use_many_com_ports")
};

// One row of a bonus tier table, as typed.
struct TBonusTierRow {
    QString Min;
    QString Max;
    QString Value;
    int Type = 0; // 0 "%", 1 no bonus
};

// The values of the program settings dialog without its widgets: loaded from
// a configuration record, edited as the operator types them, checked and
// stored as a whole.
class TProgramSettings {
public:
    enum class TSaveResult { Saved, Refused, WriteFailed };

    // Fills every value from the record.
    void Load(const TConfigData& AConfig);

    // The value as its control shows it: "1"/"0" for a switch, the choice's
    // index for a choice ("" when the stored value is none of them: kept as it
    // is), the typed text otherwise. A secret is always "" until typed.
    QString Value(const QString& AKey) const;
    void SetValue(const QString& AKey, const QString& AValue);
    bool IsOn(const QString& AKey) const { return Value(AKey) == QStringLiteral("1"); }
    // A secret that has a stored value (the control says so, without it).
    bool HasStoredSecret(const QString& AKey) const { return FStoredSecrets.value(AKey); }
    // The items of a choice as loaded (a few depend on the configuration).
    QStringList Choices(const QString& AKey) const;

    // Whether a control is shown at all for the current values (the fiscal
    // register's port fields by its type, the cashback period by its kind).
    bool IsVisible(const TProgramSetting& ASetting) const;
    // The label of a control for the current values.
    QString Caption(const TProgramSetting& ASetting) const;

    // Decimal places of the amount fields for the currency of the values.
    int MoneyDecimals() const;

    // The post address grid: one row per post; raising the number of posts
    // adds rows numbered and addressed with their number, lowering it
    // removes none.
    const std::vector<TPostAddressRow>& PostRows() const { return FPostRows; }
    void SetPostRow(int ARow, const TPostAddressRow& AValue);
    void SetDevicesCount(int ACount);

    std::vector<TBonusTierRow>& BonusExch() { return FBonusExch; }
    std::vector<TBonusTierRow>& BonusPost() { return FBonusPost; }
    const std::vector<TBonusTierRow>& BonusExch() const { return FBonusExch; }
    const std::vector<TBonusTierRow>& BonusPost() const { return FBonusPost; }
    // Robot bonuses by card level and program, as typed.
    QString RobotBonus(int ALevel, int AProgram) const;
    void SetRobotBonus(int ALevel, int AProgram, const QString& AValue);

    // What keeps the values from being stored, one line per field, each
    // naming it; empty when everything can be stored. A number left as the
    // file gave it passes even outside its range.
    QStringList Problems() const;

    // Writes the values into the record; false (the record untouched) when
    // there are problems.
    bool ApplyTo(TConfigData& AConfig) const;

    // Stores the values in Config and writes the file: nothing is stored
    // while there are problems, and Config is put back as it was when the
    // file cannot be written. `AMessage` gets the problems.
    TSaveResult Save(const QString& APath, QString* AMessage = nullptr) const;

private:
    QString NumberProblem(const TProgramSetting& ASetting, const QString& AText) const;
    void ApplySetting(const TProgramSetting& ASetting, TConfigData& AConfig) const;
    void ApplyPostRows(TConfigData& AConfig) const;
    static std::vector<TBonusTierRow> TierRows(const std::vector<TBonusPostItem>& AItems);

    QMap<QString, QString> FValues;
    // The values as loaded: a number the file holds outside the control's
    // range is kept as it is unless it is changed.
    QMap<QString, QString> FLoaded;
    QMap<QString, bool> FStoredSecrets;
    QMap<QString, QStringList> FChoices;
    std::vector<TPostAddressRow> FPostRows;
    std::vector<TBonusTierRow> FBonusExch;
    std::vector<TBonusTierRow> FBonusPost;
    std::array<std::array<QString, kRobotBonusValues>, kRobotBonusLevels> FRobotBonuses;
};
