/*
 * Edits the settings of one post and sends settings to one or many posts. Open copies a post's
 * configuration into Edit; StoreInto moves chosen parts of Edit into a post and the shared Config,
 * and the senders then queue bus commands, after checking that the post's transmit ring has room.
 * RefreshTick works the other way and asks the open post for its current values, a few codes per
 * call. A change of address finishes later: SendNewAddress notes it as pending, and
 * OnCommandAcknowledged applies it once the post has confirmed the command.
 */
#include "devices/post/dev_setup.h"

#include "bus/frame_directory.h"
#include "bus/packet.h"
#include "data/clock.h"
#include "data/config.h"
#include "data/text_logs.h"
#include "devices/post/frame_device.h"

#include <QFile>
#include <QLocale>
#include <QRegularExpression>
#include <cmath>

namespace {

// Length of the refresh cycle. Step 0 has no requests in StepRequests, so eight of the nine steps
// ask for something.
constexpr int kSteps = 9;
constexpr int kMaxRawBytes = 100;
constexpr int kMaxPostAddr = 29;
// Versions from which the time, ticket, paper and money prices travel in
// the price table instead of their own commands.
constexpr int kPriceTableVersion = 67;
constexpr int kNewBoardVersion = 5;

using K = TSetupGroupKind;

// Quotes a field when it holds a separator, a quote or a line break, and doubles the quotes
// inside: a;b becomes "a;b", and 5" becomes "5""". Other text passes unchanged.
QString CsvField(const QString& AText) {
    static const QRegularExpression kSpecial(QStringLiteral("[;\"\\r\\n]"));
    if (!AText.contains(kSpecial)) {
        return AText;
    }
    QString quoted = AText;
    quoted.replace('"', QStringLiteral("\"\""));
    return '"' + quoted + '"';
}

bool AllSettings(const TSetupSetting&) {
    return true;
}

} // namespace

// Counts empty slots from EndTx forward and stops at the first one in use, because a slot behind
// it cannot be reached in sequence. With EndTx = 3, slots 3 and 4 empty and slot 5 in use, the
// result is 2 whatever follows. A full ring gives 0, and the loop bound keeps an empty ring from
// being counted twice.
int FreeTxRoom(const TFrameTemplate& AFrame) {
    std::lock_guard lock(AFrame.Mutex());
    int room = 0;
    for (int i = 0; i < TFrameTemplate::kTxRingSize; ++i) {
        if (AFrame.BufferTx[(AFrame.EndTx + i) % TFrameTemplate::kTxRingSize].Len != 0) {
            break;
        }
        ++room;
    }
    return room;
}

// Looks for a bare request, which is two bytes: address and code. A longer command with the same
// code carries data and does not count as a waiting request.
bool IsRequestWaiting(const TFrameTemplate& AFrame, quint8 ACode) {
    std::lock_guard lock(AFrame.Mutex());
    for (const TBuf& slot : AFrame.BufferTx) {
        if (slot.Len == 2 && slot.Buf[1] == ACode) {
            return true;
        }
    }
    return false;
}

// ASlots is the room the send needs. After one failure the later steps are skipped, so a post gets
// the beginning of a sequence in order and not a sequence with holes. When the ring lacks room the
// chain fails without calling ASend.
void TCommandChain::Step(int ASlots, const std::function<bool()>& ASend) {
    if (!FOk) {
        return;
    }
    if (FreeTxRoom(FPost) < ASlots) {
        FOk = false;
        return;
    }
    FOk = ASend();
}

TDevSetup::TDevSetup(QList<TFrameDevice*> APosts, const TFrameDirectory* ADirectory,
                     QObject* AParent)
    : QObject(AParent), FPosts(std::move(APosts)), FDirectory(ADirectory) {
    for (TFrameDevice* post : FPosts) {
        // Queued: the configuration is saved after the reply handler returned.
        connect(
            post, &TFrameDevice::CommandAcknowledged, this,
            [this, post](const QByteArray& ASent) { OnCommandAcknowledged(post, ASent); },
            Qt::QueuedConnection);
    }
}

bool TDevSetup::OneDecimal() const {
    return SetupPricesOneDecimal(*Config.Snapshot());
}

// A post without a title is named by its Id plus one, so Id 0 is shown as number 1.
QString TDevSetup::PostListText(const TFrameDevice& APost) {
    const QString title = APost.DeviceConfig.Title.isEmpty()
                              ? "Пост " + QString::number(APost.Id + 1)
                              : APost.DeviceConfig.Title;
    return title + " (адрес 0x" + bus::Hex2(APost.NetAddr) + ")";
}

// Edit is a working copy: changes to it reach the post when one of the storing methods runs. The
// step goes back to 0, so the next RefreshTick starts with step 1. A null post closes the editor
// but leaves the old contents of Edit, which is why the methods that act on the open post test
// CurrentDeviceFrame first.
void TDevSetup::Open(TFrameDevice* APost) {
    CurrentDeviceFrame = APost;
    CurrentStep = 0;
    Ticked.clear();
    if (APost) {
        Edit = APost->DeviceConfig;
        Ticked.insert(APost->Id);
    }
    IsDataChanged = false;
}

// Walks FPosts and not Ticked, so the result keeps the order of the posts and an Id without a post
// drops out.
QList<TFrameDevice*> TDevSetup::TickedPosts() const {
    QList<TFrameDevice*> posts;
    for (TFrameDevice* post : FPosts) {
        if (Ticked.contains(post->Id)) {
            posts.append(post);
        }
    }
    return posts;
}

// Copies the settings that AFilter accepts from Edit into the post, then the post's resulting
// configuration into the shared Config. Settings the filter refuses keep the post's own values in
// both places. The file on disk is not touched; callers that want it written call SaveConfigFile
// afterwards.
void TDevSetup::StoreInto(TFrameDevice& APost,
                          const std::function<bool(const TSetupSetting&)>& AFilter) {
    {
        std::lock_guard lock(APost.Mutex());
        CopySetupSettings(Edit, APost.DeviceConfig, AFilter);
        // The post holds these three values a second time outside DeviceConfig, so they are
        // refreshed under the same lock to stay in step with it.
        APost.NotUse = APost.DeviceConfig.NotUse;
        APost.Caption = APost.DeviceConfig.Title;
        APost.COMPortName = APost.DeviceConfig.COMPortName;
    }
    const TDeviceData stored = APost.DeviceConfig;
    const int id = APost.Id;
    Config.Update([&](TConfigData& c) {
        // An Id outside the configured list leaves Config alone, while the post itself has already
        // taken the new values.
        if (id >= 0 && id < int(c.DeviceData.size())) {
            c.DeviceData[size_t(id)] = stored;
        }
    });
}

// Returns false when no path is configured; an empty file name falls back to kConfigFileName. Path
// and name are joined as they are, so the path has to end with its separator.
bool TDevSetup::SaveConfigFile() const {
    const auto config = Config.Snapshot();
    if (config->XMLConfigFilePath.isEmpty()) {
        return false;
    }
    const QString name = config->XMLConfigFileName.isEmpty() ? QString::fromLatin1(kConfigFileName)
                                                             : config->XMLConfigFileName;
    return SaveConfig(config->XMLConfigFilePath + name) == kConfigSaved;
}

bool TDevSetup::Save() {
    if (!CurrentDeviceFrame) {
        return false;
    }
    StoreInto(*CurrentDeviceFrame, AllSettings);
    IsDataChanged = false;
    return SaveConfigFile();
}

// The other posts take the shared settings and keep their own Identity ones. Save comes last,
// stores the open post in full and writes the file once for the whole change.
bool TDevSetup::SaveToAll() {
    if (!CurrentDeviceFrame) {
        return false;
    }
    for (TFrameDevice* post : FPosts) {
        if (post != CurrentDeviceFrame) {
            StoreInto(*post, [](const TSetupSetting& s) { return !s.Identity; });
        }
    }
    return Save();
}

// Pulls the values the post has reported into Edit and saves them. A setting without a reported
// value, or of kind Text, keeps what Edit holds. The lock is confined to the inner block because
// Save goes through StoreInto, which locks the same mutex.
bool TDevSetup::CopyFromPost() {
    if (!CurrentDeviceFrame) {
        return false;
    }
    {
        std::lock_guard lock(CurrentDeviceFrame->Mutex());
        for (const TSetupSetting& s : DevSetupSettings()) {
            if (s.Reported && s.Kind != TSetupKind::Text) {
                if (const std::optional<int> value = s.Reported(*CurrentDeviceFrame)) {
                    // Type 3 of a post configured for type 4 is that type.
                    if (s.Key == "ConfigInverterType" && *value == 3 &&
                        Edit.ConfigInverterType == 4) {
                        continue;
                    }
                    s.Set(Edit, *value);
                }
            }
        }
    }
    IsDataChanged = true;
    return Save();
}

// Runs AQueue on each given post and then writes the configuration file. Sent means that the
// commands were queued for all of them, not that the posts have answered, and the outcome of the
// file save is not part of the result.
TDevSetup::TSendResult TDevSetup::SendToPosts(const QList<TFrameDevice*>& APosts,
                                              const std::function<bool(TFrameDevice&)>& AQueue) {
    if (APosts.isEmpty()) {
        return TSendResult::NoPosts;
    }
    bool ok = true;
    for (TFrameDevice* post : APosts) {
        // The call stands before ok on purpose: with the operands swapped, one failed post would
        // short-circuit the && and the remaining posts would be skipped.
        ok = AQueue(*post) && ok;
    }
    // Saved even after a failure, since the callbacks have already stored the new settings in
    // Config.
    SaveConfigFile();
    return ok ? TSendResult::Sent : TSendResult::Failed;
}

// Stores one group of settings from Edit into the ticked posts and queues the matching commands.
// For the kinds listed as loading, IsDataLoading is raised first, and while it is set RefreshTick
// sends no requests to that post.
TDevSetup::TSendResult TDevSetup::SetGroup(const TSetupGroup& AGroup) {
    const bool loading = AGroup.Kind == K::Settings || AGroup.Kind == K::Caption ||
                         AGroup.Kind == K::Colors || AGroup.Kind == K::NamesColors ||
                         AGroup.Kind == K::MDB;
    if (AGroup.Kind == K::MDB) {
        Logs().WriteLinkLog("btnSetAllMDBClick");
        Logs().WriteLinkLog("btnSetAllMDBClick - YES");
        for (const TFrameDevice* post : FPosts) {
            Logs().WriteLinkLog("btnSetAllMDBClick A - " + QString::number(post->Id));
            Logs().WriteLinkLog(Ticked.contains(post->Id) ? "btnSetAllMDBClick B - checked"
                                                          : "btnSetAllMDBClick B - NOT checked");
        }
    }
    return SendToPosts(TickedPosts(), [&](TFrameDevice& APost) {
        if (loading) {
            std::lock_guard lock(APost.Mutex());
            APost.IsDataLoading = true;
        }
        if (AGroup.Kind == K::MDB) {
            Logs().WriteLinkLog("btnSetAllMDBClick C");
        }
        // Has to run before QueueGroup, which reads the values from the post's DeviceConfig and
        // not from Edit. Settings that the group does not cover stay as the post had them.
        StoreInto(APost, [&](const TSetupSetting& s) { return SetupGroupCovers(AGroup, s.Group); });
        if (AGroup.Kind == K::MDB) {
            Logs().WriteLinkLog("btnSetAllMDBClick D");
        }
        return QueueGroup(APost, AGroup);
    });
}

// Translates a group into bus commands. The steps share one chain, so the first one refused ends
// the sequence, and the result tells whether the whole group was queued. Commands queued before
// the refusal stay in the ring.
bool TDevSetup::QueueGroup(TFrameDevice& APost, const TSetupGroup& AGroup) {
    const TDeviceData& c = APost.DeviceConfig;
    TCommandChain chain(APost);
    const auto step = [&](const std::function<bool()>& ASend) { chain.Step(1, ASend); };
    switch (AGroup.Kind) {
    case K::None:
        break;
    case K::Prices:
        step([&] { return APost.SetPrices(); });
        if (APost.DevVersion.load() < kPriceTableVersion) {
            step([&] { return APost.SetTimePrice(c.ConfigPriceTime, true, 1); });
            step([&] { return APost.SetTicketPrice(c.ConfigPriceTicket, true, 1); });
            step([&] { return APost.SetPaperPrice(c.ConfigPricePaper, true, 1); });
            step([&] { return APost.SetMoneyPrice(c.ConfigPriceMoney, true, 1); });
        }
        break;
    case K::Bonus:
        APost.UpdateBonusTime();
        step([&] { return APost.SendDeviceBonus(); });
        break;
    case K::Settings:
        // The order in this list is the order on the bus. Step runs the lambda at once, so
        // capturing the loop variable by reference is fine here.
        for (const auto send :
             {&TFrameDevice::SendDeviceConfig, &TFrameDevice::SendDeviceDisplayControl,
              &TFrameDevice::SendBtnLightMode, &TFrameDevice::SendBtnLightSpeed,
              &TFrameDevice::SendLightOffConfig, &TFrameDevice::SendCommandSetLightBoxTime,
              &TFrameDevice::SendDeviceFont, &TFrameDevice::SendShowBalance}) {
            step([&] { return (APost.*send)(); });
        }
        // Settings includes the MDB commands: 8 from the list above and 7 from the one below, 15
        // in total. The Kind test after the second loop keeps the MDB log lines out of this path.
        [[fallthrough]];
    case K::MDB:
        for (const auto send :
             {&TFrameDevice::SendMDB, &TFrameDevice::SendMDBSumma, &TFrameDevice::SendMDBSummaDec,
              &TFrameDevice::SendMDBEquipmentOffConfig, &TFrameDevice::SendMDBSelectSumma,
              &TFrameDevice::SendRealTimeClock, &TFrameDevice::SendScreenType}) {
            step([&] { return (APost.*send)(); });
        }
        if (AGroup.Kind == K::MDB) {
            Logs().WriteLinkLog("btnSetAllMDBClick E");
            Logs().WriteLinkLog("btnSetAllMDBClick F");
        }
        break;
    case K::Pump1:
        // The numeric dosing value is reduced to a flag here: above 0 means on. The two other pump
        // groups do the same.
        step([&] {
            return APost.SetConfigNasosPena(c.ConfigPowerPena, c.ConfigTypePena,
                                            c.ConfigDozatronPena > 0, true, 0);
        });
        break;
    case K::Pump2:
        step([&] {
            return APost.SetConfigNasosVosk(c.ConfigPowerVosk, c.ConfigTypeVosk,
                                            c.ConfigDozatronVosk > 0, true, 0);
        });
        break;
    case K::Pump3:
        step([&] {
            return APost.SetConfigNasos3(c.ConfigPowerNasos3, c.ConfigTypeNasos3,
                                         c.ConfigDozatronNasos3 > 0, true, 0);
        });
        break;
    case K::Climate:
        step([&] { return APost.SendClimatConfig(); });
        break;
    case K::Inverter:
        // Asks for three free slots where the other steps ask for one, so with one or two free the
        // inverter command fails before anything of it is queued.
        chain.Step(3, [&] { return APost.SendInverterConfig(); });
        break;
    case K::AdText:
        step([&] { return APost.SetAdText(c.ConfigAdText, true, 1); });
        break;
    case K::Clock:
        step([&] { return APost.SetTime(CurrentClock().NowValue(), 1); });
        break;
    case K::Caption: {
        // Program indexes the caption and port arrays without a check, so the group must carry a
        // number from 0 to kPostProgramCount - 1, the range the loops here use.
        const size_t n = size_t(AGroup.Program);
        step([&] { return APost.SetCaptionText(c.Captions[n], AGroup.Program, true, 1); });
        step([&] { return APost.SetPortBit(c.PortBits[n], AGroup.Program, true, 1); });
        break;
    }
    case K::Colors:
        step([&] {
            return APost.SetCaptionText(c.Captions[size_t(AGroup.Program)], AGroup.Program, true,
                                        1);
        });
        step([&] { return APost.SetColors(); });
        break;
    case K::NamesColors:
        // One command per program followed by one for the colours, so this group takes
        // kPostProgramCount + 1 steps.
        for (int n = 0; n < kPostProgramCount; ++n) {
            step([&] { return APost.SetCaptionText(c.Captions[size_t(n)], n, true, 1); });
        }
        step([&] { return APost.SetColors(); });
        break;
    case K::StateNew:
        step([&] { return APost.SendStateNewSetup(AGroup.Program, 0); });
        break;
    }
    return chain.Ok();
}

// Queues the post's complete configuration as one chain. A false result means that the post gets
// the commands up to the refused step and none of the later ones; nothing already queued is
// withdrawn. Unlike QueueGroup it looks at the post's versions and options to decide which
// commands apply.
bool TDevSetup::QueueAllSettings(TFrameDevice& APost) {
    const TDeviceData& c = APost.DeviceConfig;
    TCommandChain chain(APost);
    const auto step = [&](const std::function<bool()>& ASend) { chain.Step(1, ASend); };
    step([&] { return APost.SetPrices(); });
    if (APost.DevVersion.load() < kPriceTableVersion) {
        step([&] { return APost.SetTimePrice(c.ConfigPriceTime, true, 1); });
        step([&] { return APost.SetTicketPrice(c.ConfigPriceTicket, true, 1); });
        step([&] { return APost.SetPaperPrice(c.ConfigPricePaper, true, 1); });
        step([&] { return APost.SetMoneyPrice(c.ConfigPriceMoney, true, 1); });
    }
    step([&] { return APost.SetAdText(c.ConfigAdText, true, 1); });
    step([&] { return APost.SendDeviceConfig(); });
    APost.UpdateBonusTime();
    step([&] { return APost.SendDeviceBonus(); });
    for (const auto send : {&TFrameDevice::SendDeviceDisplayControl,
                            &TFrameDevice::SendBtnLightMode, &TFrameDevice::SendBtnLightSpeed}) {
        step([&] { return (APost.*send)(); });
    }
    // Climate and inverter commands go out when the post's configuration switches these options
    // on; the single-group path sends them without this test.
    if (c.ConfigUseClimat > 0) {
        step([&] { return APost.SendClimatConfig(); });
    }
    if (c.ConfigUseInverter > 0) {
        chain.Step(3, [&] { return APost.SendInverterConfig(); });
    }
    for (const auto send :
         {&TFrameDevice::SendLightOffConfig, &TFrameDevice::SendCommandSetLightBoxTime,
          &TFrameDevice::SendMDB, &TFrameDevice::SendMDBSumma, &TFrameDevice::SendMDBSummaDec,
          &TFrameDevice::SendMDBEquipmentOffConfig, &TFrameDevice::SendMDBSelectSumma,
          &TFrameDevice::SendRealTimeClock, &TFrameDevice::SendScreenType}) {
        step([&] { return (APost.*send)(); });
    }
    // Font and balance commands depend on these two Valuta values here, while the Settings group
    // sends them for any value.
    const int valuta = Config->Valuta;
    if (valuta == 8 || valuta == 9) {
        step([&] { return APost.SendDeviceFont(); });
        step([&] { return APost.SendShowBalance(); });
    }
    // Read once, so both tests below agree even if the post reports another board version in
    // between. A version 5 board gets a state setup per program before the captions; other boards
    // get the three pump commands after them.
    const bool newBoard = APost.DevBoardVersion.load() == kNewBoardVersion;
    if (newBoard) {
        for (int n = 0; n < kPostProgramCount; ++n) {
            step([&] { return APost.SendStateNewSetup(n, 1); });
        }
    }
    for (int n = 0; n < kPostProgramCount; ++n) {
        step([&] { return APost.SetCaptionText(c.Captions[size_t(n)], n, true, 1); });
    }
    if (!newBoard) {
        step([&] {
            return APost.SetConfigNasosPena(c.ConfigPowerPena, c.ConfigTypePena,
                                            c.ConfigDozatronPena > 0, true, 1);
        });
        step([&] {
            return APost.SetConfigNasosVosk(c.ConfigPowerVosk, c.ConfigTypeVosk,
                                            c.ConfigDozatronVosk > 0, true, 1);
        });
        step([&] {
            return APost.SetConfigNasos3(c.ConfigPowerNasos3, c.ConfigTypeNasos3,
                                         c.ConfigDozatronNasos3 > 0, true, 1);
        });
    }
    step([&] { return APost.SetColors(); });
    return chain.Ok();
}

TDevSetup::TSendResult TDevSetup::SetAllSettings() {
    return SendToPosts(TickedPosts(), [&](TFrameDevice& APost) {
        {
            // The lock ends with this block, before StoreInto takes the same mutex.
            std::lock_guard lock(APost.Mutex());
            APost.IsDataLoading = true;
        }
        // The open post takes everything from Edit. The other ticked posts keep their Identity
        // settings, otherwise they would become copies of the open one.
        StoreInto(APost, [&](const TSetupSetting& s) {
            return &APost == CurrentDeviceFrame || !s.Identity;
        });
        return QueueAllSettings(APost);
    });
}

// Does the same as SetAllSettings for the whole list of posts, whatever is ticked.
TDevSetup::TSendResult TDevSetup::LoadAllPosts() {
    QList<TFrameDevice*> all = FPosts;
    return SendToPosts(all, [&](TFrameDevice& APost) {
        {
            std::lock_guard lock(APost.Mutex());
            APost.IsDataLoading = true;
        }
        StoreInto(APost, [&](const TSetupSetting& s) {
            return &APost == CurrentDeviceFrame || !s.Identity;
        });
        return QueueAllSettings(APost);
    });
}

// Lists the request codes for one refresh step, at most two, which spreads the load over the
// cycle. Climate and inverter codes are left out when the option is off: with ConfigUseClimat at
// 0, step 2 asks for 0x9B alone. The option is read from the post's stored configuration, so an
// unsaved change in Edit has no effect while a post is open.
QList<quint8> TDevSetup::StepRequests(int AStep) const {
    const TDeviceData& c = CurrentDeviceFrame ? CurrentDeviceFrame->DeviceConfig : Edit;
    switch (AStep) {
    case 1:
        return {0x62, 0x9D};
    case 2:
        return c.ConfigUseClimat > 0 ? QList<quint8>{0x9B, 0x65} : QList<quint8>{0x9B};
    case 3:
        return {0x63, 0x4D};
    case 4:
        return {0x64};
    case 5:
        return c.ConfigUseInverter > 0 ? QList<quint8>{0x9F, 0x32} : QList<quint8>{0x9F};
    case 6:
        return c.ConfigUseInverter > 0 ? QList<quint8>{0x8C, 0x34} : QList<quint8>{0x8C};
    case 7:
        return {0x21};
    case 8:
        return {0x26, 0x27};
    default:
        return {};
    }
}

// Meant to be called repeatedly: each call with an open post moves one step on, and nine calls
// make a full round. The step advances even when the post is offline or loading, so requests
// missed then come up again in the next round.
void TDevSetup::RefreshTick() {
    TFrameDevice* post = CurrentDeviceFrame;
    if (!post) {
        return;
    }
    post->UpdateBonusTime();
    CurrentStep = (CurrentStep + 1) % kSteps;
    bool ready = false;
    {
        // Both flags are read under one lock, which is released before the loop because
        // IsRequestWaiting and FreeTxRoom lock the same mutex.
        std::lock_guard lock(post->Mutex());
        ready = post->IsOnline() && !post->IsDataLoading;
    }
    if (!ready) {
        return;
    }
    for (const quint8 code : StepRequests(CurrentStep)) {
        // A request still waiting is not asked twice, and a full ring is
        // left alone: the refresh never outruns the bus.
        if (!IsRequestWaiting(*post, code) && FreeTxRoom(*post) > 0) {
            post->SendCommand(code, 1);
        }
    }
}

bool TDevSetup::SendSlaveSpeed(int AIndex) {
    if (!CurrentDeviceFrame || FreeTxRoom(*CurrentDeviceFrame) < 1) {
        return false;
    }
    // The choice stays in Edit here; the post's DeviceConfig and the shared Config take it when
    // Edit is next stored. The command carries it as one byte, so the index has to fit 0 to 255.
    Edit.ConfigSlaveSpeed = AIndex;
    return CurrentDeviceFrame->SendSlaveSpeed(quint8(AIndex), 1);
}

bool TDevSetup::SendInvertorSpeed(int AIndex) {
    if (!CurrentDeviceFrame || FreeTxRoom(*CurrentDeviceFrame) < 1) {
        return false;
    }
    Edit.ConfigInvertorSpeed = AIndex;
    return CurrentDeviceFrame->SendInvertorSpeed(quint8(AIndex), 1);
}

// Tries one price from Edit on the open post. FindSetupSetting may know other keys, but for a key
// outside the four below nothing is sent and the result is false.
bool TDevSetup::SendSinglePrice(const QString& AKey) {
    TFrameDevice* post = CurrentDeviceFrame;
    const TSetupSetting* setting = FindSetupSetting(AKey);
    if (!post || !setting || FreeTxRoom(*post) < 1) {
        return false;
    }
    // Whole numbers, not stored: the post's single-price commands.
    const int price = setting->Get(Edit);
    // Taken before the send, as the old price is needed again afterwards. Just this one field is
    // put back from the copy, in the post and in Config, so the other settings are not rolled back
    // with it.
    const TDeviceData before = post->DeviceConfig;
    bool sent = false;
    if (AKey == "ConfigPriceMoney") {
        sent = post->SetMoneyPrice(price, false, 1);
    } else if (AKey == "ConfigPricePaper") {
        sent = post->SetPaperPrice(price, false, 1);
    } else if (AKey == "ConfigPriceTicket") {
        sent = post->SetTicketPrice(price, false, 1);
    } else if (AKey == "ConfigPriceTime") {
        sent = post->SetTimePrice(price, false, 1);
    }
    // The senders keep the price; these buttons only try it on the post.
    setting->Set(post->DeviceConfig, setting->Get(before));
    const int id = post->Id;
    Config.Update([&](TConfigData& c) {
        if (id >= 0 && id < int(c.DeviceData.size())) {
            setting->Set(c.DeviceData[size_t(id)], setting->Get(before));
        }
    });
    return sent;
}

bool TDevSetup::SendScreenType() {
    if (!CurrentDeviceFrame || FreeTxRoom(*CurrentDeviceFrame) < 1) {
        return false;
    }
    // The send call takes no value, so the chosen type is stored in the post first. The filter
    // limits this to one key, and other unsaved edits stay in Edit.
    StoreInto(*CurrentDeviceFrame,
              [](const TSetupSetting& s) { return s.Key == QLatin1String("ConfigScreenType"); });
    SaveConfigFile();
    return CurrentDeviceFrame->SendScreenType();
}

bool TDevSetup::SendMDBSetup() {
    if (!CurrentDeviceFrame || FreeTxRoom(*CurrentDeviceFrame) < 1) {
        return false;
    }
    return CurrentDeviceFrame->SendMDBSetup(1, 1);
}

bool TDevSetup::SendStateNew(int AProgram) {
    if (!CurrentDeviceFrame || FreeTxRoom(*CurrentDeviceFrame) < 1) {
        return false;
    }
    // Stores the settings of this one program. The shared Config is updated, but the file is not
    // written here, unlike in SendScreenType.
    StoreInto(*CurrentDeviceFrame, [&](const TSetupSetting& s) {
        return s.Group == TSetupGroup{K::StateNew, AProgram};
    });
    return CurrentDeviceFrame->SendStateNewSetup(AProgram, 0);
}

// Returns an empty string when the address may be used, otherwise the message to show. The post's
// own present address is accepted.
QString TDevSetup::CheckNewAddress(int ANewAddr) const {
    // The range test comes before the narrowing to quint8, which would turn 257 into 1 and let it
    // pass.
    if (ANewAddr < 1 || ANewAddr > kMaxPostAddr) {
        return QStringLiteral("Вы указали неверный новый адрес устройтва!");
    }
    if (!CurrentDeviceFrame) {
        return QStringLiteral(
            "Не выбрано устройcтво!\r\nОткройте окно настроек заново и повторите операцию");
    }
    const quint8 addr = quint8(ANewAddr);
    // The directory may be absent; then the posts and the pending changes are still compared.
    const TFrameTemplate* holder = FDirectory ? FDirectory->GetFrameByNetAddr(addr) : nullptr;
    bool taken = holder && holder != CurrentDeviceFrame;
    for (const TFrameDevice* post : FPosts) {
        taken = taken || (post != CurrentDeviceFrame && post->NetAddr == addr);
    }
    // An address sent to another post but not confirmed yet counts as taken, otherwise two posts
    // could be told to use the same one. The open post's own entry is left out, so its request can
    // be repeated.
    for (auto it = PendingAddress.cbegin(); it != PendingAddress.cend(); ++it) {
        taken = taken || (it.key() != CurrentDeviceFrame->Id && it.value() == addr);
    }
    if (taken) {
        return "Адрес 0x" + bus::Hex2(addr) + " уже занят другим устройством!";
    }
    return {};
}

// Sends the new address but leaves NetAddr as it is, because the post is known by its old address
// until it confirms. Success also returns a text, so a result that is not empty does not mean
// failure here.
QString TDevSetup::SendNewAddress(int ANewAddr) {
    const QString error = CheckNewAddress(ANewAddr);
    if (!error.isEmpty()) {
        return error;
    }
    // CheckNewAddress has already refused a null CurrentDeviceFrame, so it can be dereferenced
    // from here on.
    if (FreeTxRoom(*CurrentDeviceFrame) < 1) {
        return QStringLiteral("Не удалось отправить команду - буфер передатчика занят!");
    }
    CurrentDeviceFrame->SendNewAddr(quint8(ANewAddr), 1);
    // A second request for the same post replaces the first. A late confirmation of the earlier
    // address then fails the comparison in OnCommandAcknowledged.
    PendingAddress.insert(CurrentDeviceFrame->Id, quint8(ANewAddr));
    CurrentDeviceFrame->AddToLog("Новый адрес 0x" + bus::Hex2(quint8(ANewAddr)) +
                                 " ждет подтверждения");
    return QStringLiteral("Данные переданы");
}

// ASent is the command that was confirmed: byte 1 is the code, 0xD6 for an address change, and
// byte 3 the new address. The size test comes first to keep both indexes in range.
void TDevSetup::OnCommandAcknowledged(TFrameDevice* APost, const QByteArray& ASent) {
    if (ASent.size() < 4 || quint8(ASent[1]) != 0xD6 || !PendingAddress.contains(APost->Id)) {
        return;
    }
    const quint8 addr = quint8(ASent[3]);
    // With 0x07 pending, a confirmation for 0x05 is ignored and the entry goes on waiting.
    if (PendingAddress.value(APost->Id) != addr) {
        return;
    }
    PendingAddress.remove(APost->Id);
    {
        std::lock_guard lock(APost->Mutex());
        APost->NetAddr = addr;
        APost->DeviceConfig.NetAddr = addr;
    }
    const int id = APost->Id;
    Config.Update([&](TConfigData& c) {
        if (id >= 0 && id < int(c.DeviceData.size())) {
            c.DeviceData[size_t(id)].NetAddr = addr;
        }
    });
    // Edit follows the change when this post is open, so the working copy does not go on holding
    // the old address.
    if (APost == CurrentDeviceFrame) {
        Edit.NetAddr = addr;
    }
    SaveConfigFile();
    APost->AddToLog("Новый адрес 0x" + bus::Hex2(addr) + " подтвержден");
    // Emitted last, when the post, Config and Edit already hold the new address.
    emit AddressChanged(id, addr);
}

// Returns an empty string once the reset is queued, otherwise the reason. It needs both an open
// post and admin mode.
QString TDevSetup::SendReset() {
    if (!CurrentDeviceFrame) {
        return QStringLiteral("Не выбран пост!");
    }
    if (!FAdminMode) {
        return QStringLiteral("Доступ запрещен!");
    }
    Logs().WriteLinkLog("SEND RESET COMMAND ");
    // The || skips the send when the ring has no room; a refused send gives the same message.
    if (FreeTxRoom(*CurrentDeviceFrame) < 1 || !CurrentDeviceFrame->SendCommandReset()) {
        return QStringLiteral("Не удалось отправить команду - буфер передатчика занят!");
    }
    return {};
}

QString TDevSetup::CalibrateSupplyVoltage(const QString& AMeasured) {
    if (!CurrentDeviceFrame) {
        return QStringLiteral("Не выбран пост!");
    }
    QString text = AMeasured.trimmed();
    text.replace(',', '.');
    bool ok = false;
    const double volts = QLocale::c().toDouble(text, &ok);
    // Rounding matters because a double product can land just below the whole number: 0.29 * 100
    // gives 28.999..., which a plain cast would cut to 28.
    const double scaled = std::round(volts * 100.0);
    // The limits are tested on the double, before the cast to int, which is undefined for values
    // out of range. isfinite is needed as well, since NaN is neither below 0 nor above the
    // maximum.
    if (!ok || !std::isfinite(volts) || scaled < 0 || scaled > TFrameDevice::kMax16) {
        return QStringLiteral("Неверное значение напряжения!");
    }
    if (FreeTxRoom(*CurrentDeviceFrame) < 1) {
        return QStringLiteral("Не удалось отправить команду - буфер передатчика занят!");
    }
    const int measU = int(scaled);
    // DevMeasU is in hundredths, so a measured 12.34 against a reported 1200 gives an offset of
    // 0.34.
    MeasUOffset = volts - CurrentDeviceFrame->DevMeasU / 100.0;
    if (!CurrentDeviceFrame->SendMeasU(measU, 1)) {
        return CurrentDeviceFrame->LastError;
    }
    Edit.ConfigMeasU = measU;
    const int id = CurrentDeviceFrame->Id;
    // Config is updated in memory; the file is written by a later save.
    Config.Update([&](TConfigData& c) {
        if (id >= 0 && id < int(c.DeviceData.size())) {
            c.DeviceData[size_t(id)].ConfigMeasU = measU;
        }
    });
    return QStringLiteral("Данные переданы");
}

// Reads hexadecimal bytes separated by spaces. For a post at address 5, "05 21" gives two bytes; a
// value above FF, a word that is not hexadecimal, more than 100 values or another post's address
// gives nullopt. Blank text is no error and gives an empty array, and a single byte is returned
// without an address check.
std::optional<QByteArray> TDevSetup::ParseRawPacket(const QString& AText, quint8 APostAddr) {
    const QStringList values = AText.split(' ', Qt::SkipEmptyParts);
    if (values.size() > kMaxRawBytes) {
        return std::nullopt;
    }
    QByteArray bytes;
    for (const QString& value : values) {
        bool ok = false;
        const uint byte = value.toUInt(&ok, 16);
        if (!ok || byte > 0xFF) {
            return std::nullopt;
        }
        bytes.append(char(byte));
    }
    // A request to the edited post: its address, a code, the data.
    if (bytes.size() >= 2 && quint8(bytes[0]) != APostAddr) {
        return std::nullopt;
    }
    return bytes;
}

QString TDevSetup::SendRawPacket(const QString& AText) {
    if (!CurrentDeviceFrame) {
        return QStringLiteral("Не выбран пост!");
    }
    if (!FAdminMode) {
        return QStringLiteral("Доступ запрещен!");
    }
    const std::optional<QByteArray> bytes = ParseRawPacket(AText, CurrentDeviceFrame->NetAddr);
    if (!bytes) {
        return QStringLiteral("Неверная строка");
    }
    // Address and code are the least a packet can have. Shorter input is dropped quietly: the
    // empty result is the same as after a successful send.
    if (bytes->size() < 2) {
        return {};
    }
    if (FreeTxRoom(*CurrentDeviceFrame) < 1) {
        return QStringLiteral("Не удалось отправить команду - буфер передатчика занят!");
    }
    {
        std::lock_guard lock(CurrentDeviceFrame->Mutex());
        // Set before the packet is queued, so the state is in place by the time a reply can come.
        CurrentDeviceFrame->TerminalState = 1;
    }
    CurrentDeviceFrame->SendCommandString(reinterpret_cast<const quint8*>(bytes->constData()),
                                          int(bytes->size()), 1, true);
    return {};
}

// Builds one line for the serial number file. Number and version share the first field, followed
// by the time and the note, and each field is quoted on its own, so a semicolon in the note does
// not shift the columns. The short date format follows the default locale, so its look varies
// between machines.
QString TDevSetup::SerialNumberLine(const TFrameDevice& APost, const QString& AInfo,
                                    TDateTime ANow) {
    const QString when = QLocale().toString(date_time::ToQDateTime(ANow), QLocale::ShortFormat);
    return CsvField(APost.SerialNumberString + " " + APost.SerialVersionString) + "; " +
           CsvField(when) + ";" + CsvField(AInfo);
}

QString TDevSetup::AddSerialNumber(const QString& AFilePath, const QString& AInfo) {
    if (!CurrentDeviceFrame) {
        return QStringLiteral("Не выбран пост!");
    }
    QFile file(AFilePath);
    // Append keeps the earlier lines and creates the file if needed. Adding the same post twice
    // gives two lines. Text mode turns the line feed into the platform's line ending.
    if (!file.open(QIODevice::WriteOnly | QIODevice::Append | QIODevice::Text)) {
        return "Не удалось записать файл " + AFilePath;
    }
    file.write(SerialNumberLine(*CurrentDeviceFrame, AInfo, CurrentClock().NowValue()).toUtf8() +
               "\n");
    return QStringLiteral("Серийный номер добавлен");
}

void TDevSetup::RequestSerialNumber() {
    // Two slots are required up front so that both requests are queued or neither is.
    if (CurrentDeviceFrame && FreeTxRoom(*CurrentDeviceFrame) >= 2) {
        CurrentDeviceFrame->SendCommand(0x21, 1);
        CurrentDeviceFrame->SendCommand(0x29, 1);
    }
}
