#pragma once

#include "terminal/core/errors.h"

#include <QString>

class QWidget;

// Reports an error: a block in the error report file and the error dialog.
class TErrorReporter {
public:
    enum TFlag { WriteFile = 1, ShowDialog = 2 };

    explicit TErrorReporter(QString reportPath) : FReportPath(std::move(reportPath)) {}

    void Report(const TErrorInfo& error, const QString& messageEx, const QString& messageDebug,
                int flags, const QString& id, QWidget* parent = nullptr) const;

private:
    QString FReportPath;
};
