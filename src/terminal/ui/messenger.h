#pragma once

#include "terminal/core/errors.h"

#include <QString>

class QWidget;

// What the error dialog shows.
struct TErrorDialogData {
    QString Text;
    TErrorInfo Error;
    QString ID;
    QString MessageDebug;
};

// Every message box and the error dialog go through one messenger, so the
// windows can be driven without a person at the screen.
class TMessenger {
public:
    enum TKind { Information, Warning, Error };

    virtual ~TMessenger() = default;
    virtual void Message(QWidget* parent, TKind kind, const QString& text) = 0;
    virtual void ErrorDialog(QWidget* parent, const TErrorDialogData& data) = 0;
};

// The messenger in use; by default real boxes and the real error dialog.
TMessenger& Messenger();
// Replaces the messenger (nullptr restores the default); returns the previous one.
TMessenger* SetMessenger(TMessenger* messenger);
