#pragma once

#include "devices/exchange/exch_seams.h"

#include <QList>
#include <functional>
#include <map>
#include <memory>

class TFrameTemplate;
class TFrameDevice;

// A wash post as the target of a terminal's hand-over.
class TWashPostTarget : public TExchHandOverTarget {
public:
    explicit TWashPostTarget(TFrameDevice& APost) : FPost(APost) {}

    bool IsOnline() const override;
    bool CanCredit(qint32 ASumma) override;
    bool TakeHandOver(qint32 ASumma, int AFromDevId) override;
    void AddTargetLog(const QString& AText) override;
    QString TargetCaption() const override;
    void ReportCredit(qint32 ASumma) override;

private:
    TFrameDevice& FPost;
};

// The station's hand-over targets over its lists of wash post and vacuum
// post frames (which do not change after start-up). Vacuum posts take part
// once a target for their frames is provided (`SetDustTargetFactory`);
// until then a hand-over to a vacuum post finds no target and says so in
// the link log.
class TExchTargets : public TExchTargetDirectory {
public:
    using TDustTargetFactory = std::function<std::unique_ptr<TExchHandOverTarget>(TFrameTemplate&)>;

    TExchTargets(const QList<TFrameTemplate*>& APosts, const QList<TFrameTemplate*>& ADust);
    ~TExchTargets() override;

    void SetDustTargetFactory(TDustTargetFactory AFactory) { FDustFactory = std::move(AFactory); }

    int PostCount() const override;
    int DustCount() const override;
    TExchHandOverTarget* Target(int AIndex) override;

private:
    const QList<TFrameTemplate*>& FPosts;
    const QList<TFrameTemplate*>& FDust;
    TDustTargetFactory FDustFactory;
    std::map<int, std::unique_ptr<TExchHandOverTarget>> FTargets;
};
