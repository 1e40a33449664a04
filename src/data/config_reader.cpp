/*
 * Turns the bytes of "config.xml" into a filled settings record. ReadConfigFile decodes the file,
 * ParseConfigXml reduces it to a hash of attribute names and values, and ConfigFromAttributes
 * walks the key tables with a TAttributeReader that looks each key up in that hash. A file that
 * cannot be opened or parsed leaves the hash empty, and the same walk then yields the defaults.
 * The functions for default records also walk with an empty hash, so a new record and a missing
 * attribute take their values from the same tables.
 */
#include "data/config_reader.h"

#include "data/config_keys.h"
#include "data/cp1251.h"

#include <QFile>
#include <QXmlStreamReader>
#include <algorithm>

namespace {

// Longest piece of a refused value quoted in the log.
constexpr qsizetype kQuotedValueLength = 40;

QString Quoted(const QString& value) {
    return '"' +
           (value.size() > kQuotedValueLength ? value.left(kQuotedValueLength) + "..." : value) +
           '"';
}

// Fills fields from the attributes; what is missing takes its default.
class TAttributeReader : public TKeyVisitor {
public:
    TAttributeReader(const TConfigAttributes& attributes, QStringList* problems)
        : FAttributes(attributes), FProblems(problems) {}

    bool Loading() const override { return true; }

protected:
    void Number(const QString& key, qint64& value, qint64 def, qint64 min, qint64 max,
                unsigned flags) override {
        // Set first, so that both early returns below leave the default in the field. The value
        // the field held before the walk is not used.
        value = def;
        const auto it = FAttributes.constFind(key);
        if ((flags & kKeyWriteOnly) || it == FAttributes.cend()) {
            return;
        }
        bool ok = false;
        const qint64 read = it->trimmed().toLongLong(&ok);
        // Text that is no number is refused even for a key that clamps. For a uint16_t field,
        // "70000" is above 65535: without clamping the field gets its default, with clamping it
        // would get the maximum.
        if (!ok || ((read < min || read > max) && !ClampsOutOfRange(flags))) {
            Problem(QStringLiteral("config.xml: атрибут \"%1\" = %2 не принят, взято значение по "
                                   "умолчанию %3")
                        .arg(key, Quoted(*it))
                        .arg(def));
            return;
        }
        value = std::clamp(read, min, max);
        if (value != read) {
            Problem(QStringLiteral("config.xml: атрибут \"%1\" = %2 ограничен до %3")
                        .arg(key, Quoted(*it))
                        .arg(value));
        }
        // Comes after the range check, so -5 in an int32_t field passes as valid and becomes 0
        // without a line in the problem list.
        if ((flags & kKeyNegativeAsZero) && value < 0) {
            value = 0;
        }
    }

    void Text(const QString& key, QString& value, const QString& def, unsigned flags) override {
        const auto it = FAttributes.constFind(key);
        value = ((flags & kKeyWriteOnly) || it == FAttributes.cend()) ? def : *it;
    }

private:
    void Problem(const QString& text) {
        if (FProblems) {
            FProblems->append(text);
        }
    }

    const TConfigAttributes FAttributes; // shared copy: callers may pass a temporary
    QStringList* FProblems;
};

// Line ends of advertising texts come back as CR LF whatever the file held.
QString WithCrLf(QString text) {
    // The order matters. The first step turns each LF into CR LF, which makes CR CR LF of a line
    // end that already was CR LF; the second step takes the extra CR out again. Both "a\nb" and
    // "a\r\nb" end as "a\r\nb".
    text.replace(QStringLiteral("\n"), QStringLiteral("\r\n"));
    text.replace(QStringLiteral("\r\r\n"), QStringLiteral("\r\n"));
    return text;
}

// The three tiers a switched-on bonus list gets when it has none.
std::vector<TBonusPostItem> DefaultTiers(int32_t percent1, int32_t percent2, int32_t percent3) {
    return {{0, 199, percent1, 0}, {200, 499, percent2, 0}, {500, 0, percent3, 0}};
}

// Walks a zeroed record with no attributes, so each visited field takes the default from its key
// table. The null problem list is allowed because Problem() tests it, and no suffix is needed
// since no key is found anyway.
template <class R, class Walk> R DefaultRecord(Walk walk) {
    R record{};
    TAttributeReader reader({}, nullptr);
    walk(record, reader);
    return record;
}

} // namespace

// Depth counts open elements: the root is 1 and its children are 2.
bool ParseConfigXml(const QString& text, TConfigAttributes* attributes, QString* error) {
    attributes->clear();
    QXmlStreamReader xml(text);
    int depth = 0;
    bool firstChildSeen = false;
    while (!xml.atEnd()) {
        xml.readNext();
        if (xml.isStartElement()) {
            ++depth;
            if (depth == 2 && !firstChildSeen) {
                // Set before the name is tested, so a "data" element that follows a first child of
                // another name is ignored.
                firstChildSeen = true;
                if (xml.name() == QLatin1String("data")) {
                    for (const QXmlStreamAttribute& a : xml.attributes()) {
                        attributes->insert(a.name().toString(), a.value().toString());
                    }
                }
            }
        } else if (xml.isEndElement()) {
            --depth;
        }
    }
    if (xml.hasError()) {
        // The attributes may have been collected before the parser met the error further on;
        // clearing them keeps half-read settings from being used.
        attributes->clear();
        if (error) {
            *error = QStringLiteral("%1 (строка %2)").arg(xml.errorString()).arg(xml.lineNumber());
        }
        return false;
    }
    return true;
}

TConfigData ConfigFromAttributes(const TConfigAttributes& attributes, QStringList* problems) {
    TConfigData c{};
    TAttributeReader reader(attributes, problems);
    WalkConfigKeys(c, reader);

    if (c.UseRFID == 0) {
        c.UseRFIDCom = 0;
    }
    // Runs after the walk because the tiers need the percentages read there. The count is taken
    // from the new list, so it becomes 3 and matches the entries.
    if (c.BonusExchCount == 0 && c.UseExchBonus > 0) {
        c.BonusExchItems =
            DefaultTiers(c.BonusPercentLimit1, c.BonusPercentLimit2, c.BonusPercentLimit3);
        c.BonusExchCount = static_cast<int32_t>(c.BonusExchItems.size());
    }
    if (c.BonusPostCount == 0 && c.UsePostBonus > 0) {
        c.BonusPostItems = DefaultTiers(c.BonusPercentLimitPost1, c.BonusPercentLimitPost2,
                                        c.BonusPercentLimitPost3);
        c.BonusPostCount = static_cast<int32_t>(c.BonusPostItems.size());
    }
    for (TDeviceData& d : c.DeviceData) {
        d.ConfigAdText = WithCrLf(d.ConfigAdText);
    }
    for (TExchDeviceData& d : c.ExchData) {
        d.ConfigAdText = WithCrLf(d.ConfigAdText);
    }
    for (TDustDeviceData& d : c.DustData) {
        d.ConfigAdText = WithCrLf(d.ConfigAdText);
    }
    return c;
}

QByteArray ConfigSkeleton() {
    return QByteArrayLiteral("<?xml version=\"1.0\" encoding=\"windows-1251\"?>\r\n"
                             "<config>\r\n"
                             "</config>\r\n");
}

TConfigReadResult ReadConfigFile(const QString& path) {
    TConfigReadResult result;
    QFile file(path);
    // If the file cannot be created nothing is reported here; the open for reading below then
    // fails and supplies the error text. A fresh skeleton parses well but has no "data" element,
    // so it gives defaults without any problem line.
    if (!file.exists() && file.open(QIODevice::WriteOnly)) {
        file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
        file.write(ConfigSkeleton());
        file.close();
    }
    TConfigAttributes attributes;
    QString error;
    if (!file.open(QIODevice::ReadOnly)) {
        error = file.errorString();
    } else if (ParseConfigXml(DecodeCp1251(file.readAll()), &attributes, &error)) {
        error.clear();
    }
    if (!error.isEmpty()) {
        result.Problems.append(
            QStringLiteral("config.xml: файл не прочитан: %1; взяты значения по умолчанию")
                .arg(error));
    }
    result.Data = ConfigFromAttributes(attributes, &result.Problems);
    return result;
}

TConfigData DefaultConfigData() {
    // Uses the full path rather than the bare walk, so the adjustments made after it apply to the
    // defaults too.
    return ConfigFromAttributes({}, nullptr);
}

TDeviceData DefaultDeviceData() {
    return DefaultRecord<TDeviceData>(WalkDeviceKeys);
}

TExchDeviceData DefaultExchDeviceData() {
    return DefaultRecord<TExchDeviceData>(WalkExchDeviceKeys);
}

TDustDeviceData DefaultDustDeviceData() {
    return DefaultRecord<TDustDeviceData>(WalkDustDeviceKeys);
}
