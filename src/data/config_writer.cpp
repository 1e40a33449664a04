/*
 * Builds the text of "config.xml" from a settings record and puts it in place of the old file.
 * ConfigFileBytes walks the key tables with a TAttributeWriter, which appends one escaped
 * attribute per visited key, then wraps the result in the XML frame and encodes it.
 * WriteConfigFile has all bytes ready before it opens its temporary file. The walk is the one the
 * reader uses, so both sides build the same keys.
 */
#include "data/config_writer.h"

#include "data/config_keys.h"
#include "data/cp1251.h"

#include <QFileInfo>
#include <QSaveFile>

namespace {

// Collects every attribute as text, in walk order.
class TAttributeWriter : public TKeyVisitor {
public:
    bool Loading() const override { return false; }

    const QString& Result() const { return FText; }

protected:
    // Defaults, limits and flags are ignored: a value equal to its default is written as well, and
    // so are write-only keys.
    void Number(const QString& key, qint64& value, qint64, qint64, qint64, unsigned) override {
        Append(key, QString::number(value));
    }

    void Text(const QString& key, QString& value, const QString&, unsigned) override {
        Append(key, value);
    }

private:
    void Append(const QString& key, const QString& value) {
        FText += QStringLiteral("\r\n  ") + key + QStringLiteral("=\"") + Escaped(value) + '"';
    }

    // Attribute text: markup characters and line ends as references so that
    // they read back unchanged; other control characters, which XML cannot
    // hold, as "?".
    static QString Escaped(const QString& value) {
        QString out;
        out.reserve(value.size());
        for (const QChar ch : value) {
            switch (ch.unicode()) {
            case '&':
                out += QStringLiteral("&amp;");
                break;
            case '<':
                out += QStringLiteral("&lt;");
                break;
            case '>':
                out += QStringLiteral("&gt;");
                break;
            case '"':
                out += QStringLiteral("&quot;");
                break;
            case '\t':
                // An XML parser turns a raw tab or line end inside an attribute into a space; only
                // the numeric references keep them.
                out += QStringLiteral("&#9;");
                break;
            case '\n':
                out += QStringLiteral("&#10;");
                break;
            case '\r':
                out += QStringLiteral("&#13;");
                break;
            default:
                out += ch.unicode() < 0x20 ? QChar('?') : ch;
            }
        }
        return out;
    }

    QString FText;
};

} // namespace

QByteArray ConfigFileBytes(const TConfigData& config) {
    TConfigData copy = config; // the walk takes a mutable record; the writer only reads it
    TAttributeWriter writer;
    WalkConfigKeys(copy, writer);
    const QString text = QStringLiteral("<?xml version=\"1.0\" encoding=\"windows-1251\"?>\r\n"
                                        "<config>\r\n"
                                        "<data") +
                         writer.Result() + QStringLiteral("/>\r\n</config>\r\n");
    return EncodeCp1251(text);
}

bool WriteConfigFile(const QString& path, const TConfigData& config) {
    const QFileInfo existing(path);
    if (existing.exists() && !(existing.permissions() & QFileDevice::WriteOwner)) {
        return false;
    }
    const QByteArray bytes = ConfigFileBytes(config);
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) {
        return false;
    }
    // The permissions are narrowed before the settings are written, so the content is not on disk
    // under wider ones. A short write counts as a failure.
    if (!file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner) ||
        file.write(bytes) != bytes.size()) {
        file.cancelWriting();
        return false;
    }
    // The old file is replaced only here. Data still buffered is flushed first, so a late write
    // error also shows as false.
    return file.commit();
}
