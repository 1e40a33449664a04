#pragma once

#include "devices/exchange/exch_seams.h"

class TFrameDustDevice;

// A vacuum post as the target of an exchange terminal's hand-over.
class TDustHandOverTarget : public TExchHandOverTarget {
public:
    explicit TDustHandOverTarget(TFrameDustDevice& APost) : FPost(APost) {}

    bool IsOnline() const override;
    bool CanCredit(qint32 ASumma) override;
    bool TakeHandOver(qint32 ASumma, int AFromDevId) override;
    void AddTargetLog(const QString& AText) override;
    QString TargetCaption() const override;
    // The remote service hears nothing of vacuum posts' cash.
    void ReportCredit(qint32) override {}

private:
    TFrameDustDevice& FPost;
};
