#pragma once

#include "support/temp_folder.h"

#include <QStringList>
#include <functional>

// Runs the main thread's event loop until `ACondition` holds or `ATimeoutMs`
// has passed; returns the condition's last value.
bool WaitUntil(const std::function<bool()>& ACondition, int ATimeoutMs = 5000);

// Opens the station's text logs in a fresh folder for one test and closes
// them afterwards; reads the link log without its time stamps.
class TLinkLogCapture {
public:
    TLinkLogCapture();
    ~TLinkLogCapture();

    QStringList Lines() const;
    int Count(const QString& AText) const;

private:
    TTempFolder FFolder;
};
