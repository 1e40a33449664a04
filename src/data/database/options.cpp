// Name/value store of runtime state in the OPTIONS table.
#include "data/database/data_block.h"

QString TDataBlock::GetOption(const QString& AName) {
    QString value;
    FConnection.Run([&](TDbTransaction& transaction) {
        const std::optional<QVariant> found = transaction.SelectValue(
            QStringLiteral("SELECT VAL FROM OPTIONS WHERE NAME = ?"), {AName});
        if (found) {
            value = found->toString();
        }
        return true;
    });
    return value;
}

bool TDataBlock::SetOption(const QString& AName, const QString& AValue) {
    // The decision between update and insert goes by the row's existence:
    // an option stored as the empty text is updated too, so a name never
    // ends up in two rows.
    return FConnection.Run([&](TDbTransaction& transaction) {
        const std::optional<QVariant> count = transaction.SelectValue(
            QStringLiteral("SELECT COUNT(*) FROM OPTIONS WHERE NAME = ?"), {AName});
        if (!count) {
            return false;
        }
        if (count->toInt() > 0) {
            return transaction.Exec(QStringLiteral("UPDATE OPTIONS SET VAL = ? WHERE NAME = ?"),
                                    {AValue, AName});
        }
        return transaction.Exec(QStringLiteral("INSERT INTO OPTIONS (NAME, VAL) VALUES (?, ?)"),
                                {AName, AValue});
    });
}

int TDataBlock::GetDBVersion() {
    bool ok = false;
    const int version = GetOption(QStringLiteral("DB_VERSION")).trimmed().toInt(&ok);
    return ok ? version : 0;
}
