#pragma once

#include "data/database/data_block_messages.h"

#include <QStringList>

// Collects what the data module asks the window layer to show.
class TRecordedMessages : public TDataBlockMessages {
public:
    void ShowDatabaseError(const QString& text) override { DatabaseErrors.append(text); }
    void ShowSystemError(const QString& text) override { SystemErrors.append(text); }

    QStringList DatabaseErrors;
    QStringList SystemErrors;
};
