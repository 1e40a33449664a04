#pragma once

#include <QByteArray>
#include <QString>
#include <utility>
#include <vector>

class QIODevice;

// A small INI file: "[Section]" headers and "key=value" lines. Values are
// kept exactly as written (a ";" inside a value is data, not a comment);
// lines starting with ";" are comments and are dropped.
class TIniFile {
public:
    explicit TIniFile(QString path) : FPath(std::move(path)) {}

    const QString& Path() const { return FPath; }
    // Reads the file; false when it cannot be read.
    bool Load();
    // Reads the text of a file as `Load` reads the file.
    void LoadText(const QByteArray& text);
    // Writes the whole file; false when it cannot be written.
    bool Save() const;

    bool HasSection(const QString& section) const;
    QString ReadString(const QString& section, const QString& key, const QString& fallback) const;
    qint64 ReadInteger(const QString& section, const QString& key, qint64 fallback) const;
    bool ReadBool(const QString& section, const QString& key, bool fallback) const;

    void WriteString(const QString& section, const QString& key, const QString& value);
    void WriteInteger(const QString& section, const QString& key, qint64 value);
    void WriteBool(const QString& section, const QString& key, bool value);

private:
    struct TSection {
        QString Name;
        std::vector<std::pair<QString, QString>> Values;
    };

    void Parse(QIODevice& device);
    const TSection* Find(const QString& section) const;
    const QString* Value(const QString& section, const QString& key) const;

    QString FPath;
    std::vector<TSection> FSections;
};
