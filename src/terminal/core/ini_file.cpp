/*
 * Keeps an INI file in memory as ordered sections of key and value pairs, with names compared
 * without regard to case. Load and LoadText empty the store and fill it through Parse; the readers
 * look values up there, and the writers change just memory until Save writes everything out. Parse
 * and WriteString search before they add, so names stay unique and lookups may stop at the first
 * match. Comments and blank lines aren't stored, so Save drops them.
 */
#include "terminal/core/ini_file.h"

#include <QBuffer>
#include <QFile>
#include <QSaveFile>
#include <QTextStream>

bool TIniFile::Load() {
    // Cleared before the open, so after a failed load no old sections remain and reads give their
    // fallbacks.
    FSections.clear();
    QFile file(FPath);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text)) {
        return false;
    }
    Parse(file);
    return true;
}

void TIniFile::LoadText(const QByteArray& text) {
    FSections.clear();
    QBuffer buffer;
    buffer.setData(text);
    buffer.open(QIODevice::ReadOnly | QIODevice::Text);
    Parse(buffer);
}

void TIniFile::Parse(QIODevice& device) {
    QTextStream in(&device);
    TSection* current = nullptr;
    while (!in.atEnd()) {
        const QString raw = in.readLine();
        const QString line = raw.trimmed();
        if (line.isEmpty() || line.startsWith(QLatin1Char(';'))) {
            continue;
        }
        if (line.startsWith(QLatin1Char('[')) && line.endsWith(QLatin1Char(']'))) {
            const QString name = line.mid(1, line.size() - 2).trimmed();
            current = nullptr;
            // A repeated header continues the earlier section: [Port] and [PORT] become one under
            // the first spelling.
            for (TSection& s : FSections) {
                if (s.Name.compare(name, Qt::CaseInsensitive) == 0) {
                    current = &s;
                }
            }
            if (current == nullptr) {
                FSections.push_back({name, {}});
                // Adding may move the sections in memory, so the pointer is taken after the push.
                current = &FSections.back();
            }
            continue;
        }
        // The value keeps its spaces: a separator may be a space.
        const qsizetype eq = raw.indexOf(QLatin1Char('='));
        // Without "=" eq is -1 and left() gives the whole line; the check below then skips it, as
        // it does keys before the first header. A further "=" stays in the value: "a=b=c" gives
        // "b=c".
        const QString key = raw.left(eq).trimmed();
        if (current == nullptr || eq < 0 || key.isEmpty()) {
            continue;
        }
        const QString value = raw.mid(eq + 1);
        bool replaced = false;
        for (auto& [k, v] : current->Values) {
            if (k.compare(key, Qt::CaseInsensitive) == 0) {
                // A duplicate key keeps its first place and spelling but takes the last value.
                v = value;
                replaced = true;
            }
        }
        if (!replaced) {
            current->Values.emplace_back(key, value);
        }
    }
}

bool TIniFile::Save() const {
    QSaveFile file(FPath);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Text)) {
        return false;
    }
    QTextStream out(&file);
    bool first = true;
    for (const TSection& s : FSections) {
        if (!first) {
            out << '\n';
        }
        first = false;
        out << '[' << s.Name << "]\n";
        for (const auto& [key, value] : s.Values) {
            out << key << '=' << value << '\n';
        }
    }
    // Text still buffered in the stream at commit would miss the file.
    out.flush();
    return file.commit();
}

const TIniFile::TSection* TIniFile::Find(const QString& section) const {
    for (const TSection& s : FSections) {
        if (s.Name.compare(section, Qt::CaseInsensitive) == 0) {
            return &s;
        }
    }
    return nullptr;
}

// The pointer leads into the stored pair, so it must not be kept across a load or a write. Null
// means absent, which lets ReadString tell a missing key from an empty value.
const QString* TIniFile::Value(const QString& section, const QString& key) const {
    const TSection* s = Find(section);
    if (s == nullptr) {
        return nullptr;
    }
    for (const auto& [k, v] : s->Values) {
        if (k.compare(key, Qt::CaseInsensitive) == 0) {
            return &v;
        }
    }
    return nullptr;
}

bool TIniFile::HasSection(const QString& section) const {
    return Find(section) != nullptr;
}

QString TIniFile::ReadString(const QString& section, const QString& key,
                             const QString& fallback) const {
    const QString* value = Value(section, key);
    return value != nullptr ? *value : fallback;
}

qint64 TIniFile::ReadInteger(const QString& section, const QString& key, qint64 fallback) const {
    const QString* value = Value(section, key);
    if (value == nullptr) {
        return fallback;
    }
    bool ok = false;
    const QString text = value->trimmed();
    // "0x1F" gives 31. Text that isn't a number, or doesn't fit 64 bits, gives the fallback.
    const qint64 number = text.startsWith(QLatin1String("0x"), Qt::CaseInsensitive)
                              ? text.mid(2).toLongLong(&ok, 16)
                              : text.toLongLong(&ok);
    return ok ? number : fallback;
}

bool TIniFile::ReadBool(const QString& section, const QString& key, bool fallback) const {
    // A number other than 0 counts as true; a word such as "true" isn't a number and gives the
    // fallback.
    return ReadInteger(section, key, fallback ? 1 : 0) != 0;
}

void TIniFile::WriteString(const QString& section, const QString& key, const QString& value) {
    TSection* target = nullptr;
    for (TSection& s : FSections) {
        if (s.Name.compare(section, Qt::CaseInsensitive) == 0) {
            target = &s;
        }
    }
    if (target == nullptr) {
        FSections.push_back({section, {}});
        target = &FSections.back();
    }
    for (auto& [k, v] : target->Values) {
        if (k.compare(key, Qt::CaseInsensitive) == 0) {
            // The key keeps its stored spelling and place; a new key goes to the end of its
            // section.
            v = value;
            return;
        }
    }
    target->Values.emplace_back(key, value);
}

void TIniFile::WriteInteger(const QString& section, const QString& key, qint64 value) {
    WriteString(section, key, QString::number(value));
}

void TIniFile::WriteBool(const QString& section, const QString& key, bool value) {
    // Written as digits because ReadBool reads through ReadInteger.
    WriteString(section, key, value ? QStringLiteral("1") : QStringLiteral("0"));
}
