#pragma once

#include "data/database/data_block_messages.h"

class QWidget;

// Shows the data module's messages as error boxes over the main window.
class TDatabaseErrorBox : public TDataBlockMessages {
public:
    explicit TDatabaseErrorBox(QWidget* parent = nullptr) : FParent(parent) {}

    void ShowDatabaseError(const QString& text) override;
    void ShowSystemError(const QString& text) override;

private:
    QWidget* FParent;
};
