#include "devices/exchange/exch_targets.h"

#include "data/config.h"
#include "data/database/shift_device_id.h"
#include "data/text_logs.h"
#include "devices/post/frame_device.h"
#include "devices/post/post_server_events.h"

namespace {

constexpr int kDustBase = 20;

} // namespace

bool TWashPostTarget::IsOnline() const {
    std::lock_guard lock(FPost.Mutex());
    return FPost.IsOnline();
}

qint32 TWashPostTarget::TargetSumma() const {
    std::lock_guard lock(FPost.Mutex());
    return FPost.Summa;
}

bool TWashPostTarget::CanCredit(qint32 ASumma) {
    return FPost.CanSendSumma(ASumma);
}

bool TWashPostTarget::Credit(qint32 ASumma) {
    FPost.PaymentType = 1;
    return FPost.SendSumma(ASumma, true, true, 0);
}

void TWashPostTarget::DropCredit() {
    std::lock_guard lock(FPost.Mutex());
    for (int i = 0; i < TFrameTemplate::kTxRingSize; ++i) {
        const TBuf& slot = FPost.BufferTx[i];
        // Only a credit that has not gone out yet can be taken back.
        if (slot.Len != 0 && slot.Buf[1] == 0x81 && slot.State == 0) {
            FPost.ClearTxBuf(i);
        }
    }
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
    if (!target) {
        return nullptr;
    }
    return FTargets.emplace(AIndex, std::move(target)).first->second.get();
}

int TExchTargets::LedgerDeviceId(int AIndex) const {
    if (AIndex >= kDustBase) {
        return ShiftDeviceId(TShiftDeviceKind::Dust, AIndex - kDustBase, PostCount());
    }
    return AIndex;
}
