/*
 * Lets a terminal hand its sum over to wash or vacuum posts through one index space. TExchTargets
 * turns an index into a target object on first request, keeps it and hands out the same one
 * afterwards. The wash post target passes each call on to its frame. Both frame lists are held by
 * reference, so they must outlive the directory.
 */
#include "devices/exchange/exch_targets.h"

#include "data/config.h"
#include "data/text_logs.h"
#include "devices/post/frame_device.h"
#include "devices/post/post_server_events.h"

namespace {

// Indices from here on mean vacuum posts: 22 is FDust[2], while 0..19 address FPosts.
constexpr int kDustBase = 20;

} // namespace

// The post's own mutex is held only for this read, so the answer can be out of date by the time
// the caller acts on it.
bool TWashPostTarget::IsOnline() const {
    std::lock_guard lock(FPost.Mutex());
    return FPost.IsOnline();
}

bool TWashPostTarget::CanCredit(qint32 ASumma) {
    return FPost.CanSendSumma(ASumma);
}

// Without a hook set on the post the answer is false, as for a refusal.
bool TWashPostTarget::TakeHandOver(qint32 ASumma, int AFromDevId) {
    return FPost.Hooks.TakeHandOver && FPost.Hooks.TakeHandOver(ASumma, AFromDevId);
}

void TWashPostTarget::AddTargetLog(const QString& AText) {
    FPost.AddToLog(AText);
}

QString TWashPostTarget::TargetCaption() const {
    return FPost.Caption.isEmpty() ? QStringLiteral("Пост ") + QString::number(FPost.Id + 1)
                                   : FPost.Caption;
}

void TWashPostTarget::ReportCredit(qint32 ASumma) {
    QueuePostCashEvent(FPost, kServerEventPayment, ASumma);
}

TExchTargets::TExchTargets(const QList<TFrameTemplate*>& APosts,
                           const QList<TFrameTemplate*>& ADust)
    : FPosts(APosts), FDust(ADust) {}

TExchTargets::~TExchTargets() = default;

int TExchTargets::PostCount() const {
    return int(FPosts.size());
}

int TExchTargets::DustCount() const {
    return int(FDust.size());
}

TExchHandOverTarget* TExchTargets::Target(int AIndex) {
    const auto found = FTargets.find(AIndex);
    if (found != FTargets.end()) {
        return found->second.get();
    }
    std::unique_ptr<TExchHandOverTarget> target;
    if (AIndex >= 0 && AIndex < kDustBase && AIndex < FPosts.size()) {
        if (auto* post = qobject_cast<TFrameDevice*>(FPosts[AIndex])) {
            target = std::make_unique<TWashPostTarget>(*post);
        }
    } else if (AIndex >= kDustBase && AIndex - kDustBase < FDust.size()) {
        if (FDustFactory) {
            target = FDustFactory(*FDust[AIndex - kDustBase]);
        } else {
            Logs().WriteLinkLog(
                QStringLiteral("Передача суммы на пылесос ") +
                QString::number(AIndex - kDustBase + 1) +
                QStringLiteral(" недоступна: пылесосы не подключены к разменникам"));
        }
    }
    // A miss is not stored, so a later call looks again and finds a vacuum post once the factory
    // is set.
    if (!target) {
        return nullptr;
    }
    // The map owns the target; the returned pointer stays valid as long as this directory lives.
    return FTargets.emplace(AIndex, std::move(target)).first->second.get();
}
