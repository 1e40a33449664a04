#pragma once

#include "data/date_time.h"
#include "data/device_data.h"
#include "devices/post/dev_setup_settings.h"

#include <QByteArray>
#include <QList>
#include <QMap>
#include <QObject>
#include <QSet>
#include <QString>
#include <functional>
#include <optional>

class TFrameDevice;
class TFrameTemplate;
class TFrameDirectory;

// Free slots of the frame's transmit ring in a row from where the next
// command goes. A command is queued only into a free slot: taking a slot of
// a full ring empties the whole ring (and the money commands in it).
int FreeTxRoom(const TFrameTemplate& AFrame);

// True when a request with this code (address and code only) waits in the ring.
bool IsRequestWaiting(const TFrameTemplate& AFrame, quint8 ACode);

// Queues commands one after the other while the ring has room for each; the
// first command that does not fit ends the chain.
class TCommandChain {
public:
    explicit TCommandChain(TFrameDevice& APost) : FPost(APost) {}

    // Runs `ASend` (which queues `ASlots` packets) when every step before went
    // and the ring has room; its result decides whether the chain goes on.
    void Step(int ASlots, const std::function<bool()>& ASend);
    bool Ok() const { return FOk; }

private:
    TFrameDevice& FPost;
    bool FOk = true;
};

// The logic of the post setup dialog without its widgets: the values being
// edited, what each button copies into the configuration and queues to the
// posts, the periodic requests that refresh what the posts report, and the
// service operations. The dialog shows it and asks its questions.
class TDevSetup : public QObject {
    Q_OBJECT

public:
    // Result of writing settings to the posts.
    enum class TSendResult { NoPosts, Sent, Failed };

    // `APosts` are all wash posts in index order; `ADirectory` finds any
    // device by its bus address.
    TDevSetup(QList<TFrameDevice*> APosts, const TFrameDirectory* ADirectory,
              QObject* AParent = nullptr);

    // Opens a post: its configuration becomes the edited values, only it is
    // ticked, the request cycle starts at step 0, nothing is changed.
    void Open(TFrameDevice* APost);
    TFrameDevice* CurrentDeviceFrame = nullptr;
    const QList<TFrameDevice*>& Posts() const { return FPosts; }

    // The dialog's values.
    TDeviceData Edit;
    int CurrentStep = 0;
    bool IsDataChanged = false;
    // Measured minus reported supply voltage of the last calibration, volts.
    double MeasUOffset = 0;
    bool OneDecimal() const;

    // Posts ticked in "Выберите посты для записи:" (their indexes).
    QSet<int> Ticked;
    // "Title (адрес 0xNN)" of a post.
    static QString PostListText(const TFrameDevice& APost);

    void SetAdminMode(bool AAdminMode) { FAdminMode = AAdminMode; }
    bool AdminMode() const { return FAdminMode; }

    // "Сохранить": the values into the post's configuration and the file.
    bool Save();
    // "Сохранить во ВСЕ": the settings into every post's configuration (each
    // post keeps its own identity), then as "Сохранить".
    bool SaveToAll();
    // "Скопировать из поста": every value the post reports replaces the
    // edited one, then the configuration is saved.
    bool CopyFromPost();

    // A "Уст." button: the group's values into each ticked post's
    // configuration and its commands into the post's ring; saves the file.
    TSendResult SetGroup(const TSetupGroup& AGroup);
    // "Установить все настройки" for the ticked posts.
    TSendResult SetAllSettings();
    // "Загрузить во все посты".
    TSendResult LoadAllPosts();

    // Commands of a group and of the whole configuration for one post (its
    // configuration already holds the values). True when every one went.
    bool QueueGroup(TFrameDevice& APost, const TSetupGroup& AGroup);
    bool QueueAllSettings(TFrameDevice& APost);

    // The refresh timer: the bonus set, the next step and its requests.
    void RefreshTick();
    // Requests of a step (codes), by the edited post's configuration.
    QList<quint8> StepRequests(int AStep) const;

    // Single-post buttons; false when the command could not be queued.
    bool SendSlaveSpeed(int AIndex);
    bool SendInvertorSpeed(int AIndex);
    bool SendSinglePrice(const QString& AKey);
    bool SendScreenType();
    bool SendMDBSetup();
    bool SendStateNew(int AProgram);

    // Service operations. Each returns the message to show (empty: none).
    // The error of a new address, or empty when it may be set.
    QString CheckNewAddress(int ANewAddr) const;
    QString SendNewAddress(int ANewAddr);
    QString SendReset();
    QString CalibrateSupplyVoltage(const QString& AMeasured);
    QString SendRawPacket(const QString& AText);
    // The bytes of a raw packet text, or none (with the reason) when it is
    // not a well-formed request for the edited post.
    static std::optional<QByteArray> ParseRawPacket(const QString& AText, quint8 APostAddr);
    // The line "sernumbers.csv" gets for the post.
    static QString SerialNumberLine(const TFrameDevice& APost, const QString& AInfo,
                                    TDateTime ANow);
    QString AddSerialNumber(const QString& AFilePath, const QString& AInfo);
    void RequestSerialNumber();

    // New addresses waiting for the post's confirmation (post index).
    QMap<int, quint8> PendingAddress;

signals:
    // A post confirmed its new bus address; the configuration follows it.
    void AddressChanged(int APostIndex, quint8 ANewAddr);

private:
    void StoreInto(TFrameDevice& APost, const std::function<bool(const TSetupSetting&)>& AFilter);
    bool SaveConfigFile() const;
    TSendResult SendToPosts(const QList<TFrameDevice*>& APosts,
                            const std::function<bool(TFrameDevice&)>& AQueue);
    QList<TFrameDevice*> TickedPosts() const;
    void OnCommandAcknowledged(TFrameDevice* APost, const QByteArray& ASent);

    QList<TFrameDevice*> FPosts;
    const TFrameDirectory* FDirectory;
    bool FAdminMode = false;
};
