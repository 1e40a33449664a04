#pragma once

#include <QString>

// Messages of the data module for the person at the station. The window
// layer shows them as error boxes; the data module itself shows nothing.
class TDataBlockMessages {
public:
    virtual ~TDataBlockMessages() = default;

    // A database failure that stops the station's work (E1000, E1001): an
    // error box with a single Cancel button.
    virtual void ShowDatabaseError(const QString& text) = 0;

    // A failure reported with the system's own message (the log files could
    // not be created): a standard error box.
    virtual void ShowSystemError(const QString& text) = 0;
};
