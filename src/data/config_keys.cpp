/*
 * Ties stored settings to their attribute names, defaults and ranges in one walk, which a
 * TKeyVisitor follows both to load a record and to write it. WalkConfigKeys drives it: plain
 * settings first, then the lists, whose lengths are among those settings, and the operation names
 * last. Field and Count add the visitor's current suffix to the name and pass the value to Number
 * or Text, where the concrete visitor does its work. The suffix is shared state: WalkList sets it
 * for each entry and clears it afterwards, because plain names must be walked while it is empty.
 */
#include "data/config_keys.h"

namespace {

// Out-of-range values of a count are clamped instead of refused.
constexpr unsigned kKeyClamp = 0x100;

// Captions of the vacuum post functions 0 ... 7. A function-local table, so
// that records built during static initialisation (the initial Config) see it.
const QString* DustCaptionDefaults() {
    // The position in the table is the function number. A list shorter than kDustFunctionCount
    // would still compile and leave empty captions at the end, so the entries must be kept in step
    // with that constant.
    static const std::array<QString, kDustFunctionCount> captions = {
        QStringLiteral("Пауза"),          QStringLiteral("Хол. вода"), QStringLiteral("Тепл. вода"),
        QStringLiteral("Пена под давл."), QStringLiteral("Пена"),      QStringLiteral("Воск"),
        QStringLiteral("Осмос"),          QStringLiteral("Воздух"),
    };
    // The table is static, so the pointer stays good after the return. It carries no length: a
    // caller may read kDustFunctionCount entries and no more.
    return captions.data();
}

// Settings stored directly as attributes of "data", in record order.
void WalkScalarKeys(TConfigData& c, TKeyVisitor& v) {
    // Each name is part of the file format: if one is renamed, the value in existing files counts
    // as missing and the default takes its place. Where there is no third argument, the default is
    // the one in the declaration of that Field overload. WashingPosition and the four path fields
    // have no line here, so a walk leaves them as they were.
    v.Field("com_port", c.ComPort);
    v.Field("com_port_speed", c.ComPortSpeed);
    v.Field("use_many_com_ports", c.UseManyComPorts);
    v.Field("dev_version", c.DevVersion);
    v.Field("use_rfid", c.UseRFID);
    v.Field("use_com_rfid", c.UseRFIDCom);
    v.Field("com_port_rfid", c.ComPortRFID);
    v.Field("com_port_rfid_speed", c.ComPortRFIDSpeed, 7);
    v.Field("com_port_rfid_parity", c.ComPortRFIDParity);
    v.Field("com_port_rfid_stops", c.ComPortRFIDStops);
    v.Field("rfid_type", c.RFIDType);
    v.Field("station_title", c.StationTitle);
    v.Field("rfid_card_summa_once", c.RFIDCardSummaOnce, 50);
    v.Field("rfid_card_summa_dust", c.RFIDCardSummaDust, 10);
    v.Field("can_null_card", c.CanNullCard);
    v.Field("show_rfid_balance", c.ShowRFIDBalance, 1);
    v.Field("type_smena", c.TypeSmena);
    v.Field("use_logs", c.UseLogs);
    v.Field("debug_info", c.DebugInfo);
    v.Field("device_link_timeout", c.DeviceLinkTimeout, 20);
    v.Field("test_mode_time", c.TestModeTime, 120);
    v.Field("test_mode_use_cards", c.TestModeUseCards);
    v.Field("set_password_setup", c.SetPasswordSetup);
    v.Field("set_password_incassa", c.SetPasswordIncassa);
    v.Field("set_password_money", c.SetPasswordMoney);
    v.Field("use_access_flags", c.UseAccessFlags);
    v.Field("send_data_server", c.SendDataToServer);
    v.Field("server_type", c.ServerType);
    v.Field("server_url", c.ServerURL);
    v.Field("server_client_code", c.ServerClientCode);
    v.Field("server_station_code", c.ServerStationCode);
    v.Field("server_period", c.ServerPeriod);
    v.Field("use_exchange", c.UseExchange);
    // The list of exchange terminals is sized from this field later in the same walk, so it has to
    // go through Count: 9 in the file becomes 5, while Field would accept whatever fits an
    // int32_t.
    v.Count("exchange_count", c.ExchangeCount, 0, kMaxExchangeCount);
    v.Field("auto_add_rfid", c.AutoAddNewRFID);
    v.Field("auto_add_rfid_exch", c.AutoAddNewRFIDExch);
    v.Field("show_dialog_add_card", c.ShowDialogAddCard);
    v.Field("use_dust", c.UseDust);
    v.Count("dust_count", c.DustCount, 0, kMaxDustCount);
    // A file without this attribute gives one wash post, because the default is 1. A stored 0 lies
    // inside the range 0 ... 29 and is kept, which gives an empty list of posts.
    v.Count("devices_count", c.DevicesCount, 1, kMaxDevicesCount);
    v.Field("use_card_dispenser", c.UseCardDispanser);
    v.Field("show_button_trevoga", c.ShowButtonTrevoga);
    v.Field("auto_screen_position", c.AutoScreenPosition, 1);
    v.Field("min_summa_delta", c.MinSummaDelta, 1);
    // The field is a uint8_t, so the overload for bytes is chosen and the range comes from that
    // type: 300 is out of range here, though it would be accepted for an int32_t setting.
    v.Field("broadcast_code", c.BroadcastCode, 174);
    v.Field("use_broadcast_code_0", c.UseBroadcastCode0);
    v.Field("send_report_email", c.SendReportToEmail);
    v.Field("report_email", c.ReportEmail);
    v.Field("report_email_password", c.ReportEmailPassword);
    v.Field("report_email_server", c.ReportEmailServer);
    v.Field("report_email_port", c.ReportEmailPort);
    v.Field("report_email_subj", c.ReportEmailSubj);
    v.Field("report_send_time", c.ReportSendTime);
    v.Field("report_send_mode", c.ReportSendMode);
    v.Field("report_email_rx", c.ReportEmailRx);
    v.Field("email_ca_file", c.EmailCaFile);
    v.Field("use_exch_window", c.UseExchWindow);
    v.Field("exch_number", c.ExchNumber);
    v.Field("exch_window_left", c.ExchWindowLeft);
    v.Field("exch_window_top", c.ExchWindowTop);
    v.Field("exch_window_width", c.ExchWindowWidth);
    v.Field("exch_window_height", c.ExchWindowHeight);
    v.Field("exch_window_caption", c.ExchWindowCaption);
    v.Field("exch_window_caption1", c.ExchWindowCaption1);
    v.Field("exch_window_caption2", c.ExchWindowCaption2);
    v.Field("show_btn_post", c.ShowBtnPost);
    v.Field("show_btn_card", c.ShowBtnCard);
    v.Field("show_btn_card_out", c.ShowBtnCardOut);
    v.Field("exch_window_wo_btn", c.ExchWindowWOBtn);
    v.Field("use_exch_bonus", c.UseExchBonus);
    v.Field("bonus_percent_limit1", c.BonusPercentLimit1);
    v.Field("bonus_percent_limit2", c.BonusPercentLimit2);
    v.Field("bonus_percent_limit3", c.BonusPercentLimit3);
    // Sets how many "bonus_exch" tiers the walk loads. The upper limit keeps a damaged file from
    // asking for a huge list: 100000 becomes 100.
    v.Count("bonus_exch_count", c.BonusExchCount, 0, kMaxBonusTiers);
    v.Field("use_post_bonus", c.UsePostBonus);
    v.Field("bonus_percent_limit_post1", c.BonusPercentLimitPost1);
    v.Field("bonus_percent_limit_post2", c.BonusPercentLimitPost2);
    v.Field("bonus_percent_limit_post3", c.BonusPercentLimitPost3);
    v.Count("bonus_post_count", c.BonusPostCount, 0, kMaxBonusTiers);
    v.Field("use_fr", c.UseFR);
    v.Field("com_port_fr", c.ComPortFR);
    v.Field("com_port_index_fr", c.ComPortIndexFR);
    v.Field("speed_fr", c.SpeedIndexFR);
    v.Field("type_fr", c.TypeFR);
    v.Field("tovar_name_fr", c.TovarNameFR);
    v.Field("card_name_fr", c.CardNameFR);
    // The double underscore belongs to the stored name. Tidying it would lose the setting from
    // files already written.
    v.Field("print_report__fr", c.PrintReportFR);
    v.Field("nalog_fr", c.NalogFR);
    v.Field("nds_fr", c.NDS, 5);
    v.Field("automatic_fr", c.UseAutomaticFR);
    v.Field("address_fr", c.AddressFR);
    v.Field("place_fr", c.PlaceFR);
    v.Field("number_automat_fr", c.NumberAutomatFR);
    v.Field("auto_close_open_fr", c.AutoReopenFR);
    v.Field("need_sync_time_fr", c.NeedSyncTimeFR);
    v.Field("print_check_from_device", c.PrintCheckFromDevice);
    v.Field("print_check_from_device_money", c.PrintCheckFromDeviceMoney);
    v.Field("print_check_from_exch", c.PrintCheckFromExch);
    v.Field("print_no_check_rfid", c.PrintNoRFID);
    v.Field("dust_version_1", c.DustVersion1);
    v.Field("not_use_card_wo_phone_email", c.NotUseCardWoPhoneEmail);
    v.Field("return_same_card", c.ReturnSameCard);
    // The flag keeps the stored value from being loaded, so code that needs a non-zero value has
    // to set it after each load. The default is spelled out because the flags follow it in the
    // argument list.
    v.Field("spec_rfid", c.SpecRFID, 0, kKeyWriteOnly);
    v.Field("short_rfid_number", c.ShortRFIDNumber);
    v.Field("use_individual_bonus_rfid", c.UseIndividualBonusRFID);
    v.Field("use_bonus_post", c.UseBonusPost);
    v.Field("use_rfid_summa_all", c.UseRFIDSummaAll);
    v.Field("sub_incassa_rfid", c.SubIncassaRFID);
    v.Field("delay_summa_to_post", c.DelaySummaToPost, 4);
    v.Field("use_cashback", c.UseCashback);
    v.Field("cashback_type", c.CashbackType);
    v.Field("cashback_value", c.CashbackValue);
    v.Field("cashback_param", c.CashbackParam);
    v.Field("cashback_period", c.CashbackPeriod);
    v.Field("valuta", c.Valuta);
    v.Field("valuta_code", c.ValutaCode);
    v.Field("valuta_dot_pos", c.ValutaDotPos);
    v.Field("use_defence", c.UseDefence);
    v.Field("defence_time", c.DefenceTime, 5);
    v.Field("defence_count", c.DefenceCount, 5);
    v.Field("use_incassa_card", c.UseIncassaCard);
    v.Field("use_company_card_service", c.UseCompanyCardService);
    v.Field("company_card_service_daily_value", c.CompanyCardServiceDailyValue);
    v.Field("timeout_after_return", c.TimeoutAfterReturn);
    v.Field("time_wait_add_new_card", c.TimeWaitAddNewCard, 20);
    v.Field("backup_count", c.BackupCount, 2);
    v.Field("backup_folder", c.BackupFolder);
    v.Field("period_data_store", c.PeriodDataStore, 365);
    v.Field("dont_use_broadcast_priority", c.DontUseBroadcastPriority);
    v.Field("time_wait_link_rx", c.TimeWaitLinkRx, 150);
    v.Field("time_wait_broadcast_rx", c.TimeWaitBroadcastRx, 30);
    v.Field("time_broadcast_tx", c.TimeBroadcastTx, 100);
    v.Field("use_video", c.UseVideo);
    v.Field("video_timeout", c.VideoTimeout);
    v.Field("video_url", c.VideoURL);
    v.Field("video_camera_id_1", c.VideoCamera1);
    v.Field("video_camera_id_2", c.VideoCamera2);
    v.Field("video_camera_id_3", c.VideoCamera3);
    v.Field("video_auth_user", c.VideoAuthUser);
    v.Field("video_auth_password", c.VideoAuthPassword);
    v.Field("http_server_address", c.HttpServerAddress, "0.0.0.0");
    v.Field("http_server_peers", c.HttpServerPeers);
    v.Field("db_user", c.DatabaseUser, "SYSDBA");
    v.Field("db_password", c.DatabasePassword, "fjordlamp");
    v.Field("service_code_1", c.ServiceCode1, "480613");
    v.Field("service_code_2", c.ServiceCode2, "715294");
    v.Field("factory_code", c.FactoryCode, "306182");
    v.Field("master_code", c.MasterCode, "947350");
    v.Field("ad_link_passphrase", c.AdLinkPassphrase, "VelmarQuistonBrathelPordunk");
    v.Field("update_url", c.UpdateURL);
    v.Field("server_ca_file", c.ServerCaFile);
    v.Field("server_events_host", c.ServerEventsHost);
    v.Field("server_cards_host", c.ServerCardsHost);
    v.Field("server_card_update_key", c.ServerCardUpdateKey, "Hx7pQ2mZtK9bRv");
}

void WalkRobotBonusKeys(TConfigData& c, TKeyVisitor& v) {
    v.Field("use_bonus_robot", c.UseRobotBonus);
    // Attribute numbers start at 1 and array indexes at 0, so RobotBonuses[1][3] is stored as
    // "bonus_robot_2_4". The numbers are put into the name itself, and the visitor's suffix must
    // be empty here, or it would be added behind them.
    for (int i = 0; i < kRobotBonusLevels; ++i) {
        for (int j = 0; j < kRobotBonusValues; ++j) {
            v.Field(QStringLiteral("bonus_robot_%1_%2").arg(i + 1).arg(j + 1),
                    c.RobotBonuses[i][j]);
        }
    }
}

// `list` is "bonus_exch" or "bonus_post".
void WalkBonusTierKeys(const QString& list, TBonusPostItem& t, TKeyVisitor& v) {
    // The entry number is not part of the name built here; it comes from the suffix WalkList has
    // set. For the third exchange tier the full name is "bonus_exch_summa_min_3".
    v.Field(list + "_summa_min", t.SummaMin);
    v.Field(list + "_summa_max", t.SummaMax);
    v.Field(list + "_value", t.BonusValue);
    v.Field(list + "_type", t.BonusType);
}

void WalkCaptionKeys(TConfigData& c, TKeyVisitor& v) {
    for (int i = 0; i < kWashOperationCount; ++i) {
        // Captions[0] is stored as "caption_1" and Captions[6] as "caption_7". The number is
        // written into the name because this array is walked outside WalkList, with no suffix set.
        v.Field(QStringLiteral("caption_%1").arg(i + 1), c.Captions[i]);
    }
}

// Entries 1 ... n of a list, each under the suffix "_<n>". The reader sizes
// the list from its count first.
template <class R, class Walk>
void WalkList(TKeyVisitor& v, int32_t count, std::vector<R>& list, Walk walk) {
    // Only a load resizes the list. When writing, `count` is not looked at and every entry present
    // is walked, so code that adds or removes entries must change the count setting too: with 5
    // entries and a stored count of 3, the next load would bring back 3.
    if (v.Loading()) {
        // Old entries are dropped, not merged, and each new one starts value-initialised before
        // its walk fills it. The count must not be negative, since the cast would turn -1 into an
        // enormous size; Count ensures this by limiting what is loaded to 0 or more.
        list.assign(static_cast<std::size_t>(count), R{});
    }
    for (std::size_t i = 0; i < list.size(); ++i) {
        // Numbering in the file starts at 1: list[0] gets "_1". The suffix has to be set before
        // walk runs, because Field reads it at the moment of each call.
        v.SetSuffix('_' + QString::number(i + 1));
        walk(list[i], v);
    }
    // Without this the last entry's suffix would stick to the names that follow: after three
    // vacuum posts "caption_1" would become "caption_1_3".
    v.SetSuffix({});
}

} // namespace

// Common path of the three integer overloads below. T supplies the range, so the allowed values
// follow the width of the record's field, and changing a field's type also changes what the file
// may hold.
template <class T>
void TKeyVisitor::NumberField(const QString& key, T& field, T def, unsigned flags) {
    // The number is handled in 64 bits so that it can be checked before it is narrowed. Cast
    // straight to a uint8_t, 300 would silently turn into 44. The variable starts with the field's
    // present value, which is what a writing visitor needs.
    qint64 value = field;
    Number(key + FSuffix, value, def, Min<T>(), Max<T>(), flags);
    // The cast loses nothing as long as Number leaves a value between the two limits it was given.
    // The field is assigned on writing as well, even though its value is then the same, so the
    // record must not be one that other threads are reading.
    field = static_cast<T>(value);
}

void TKeyVisitor::Field(const QString& key, int32_t& field, int32_t def, unsigned flags) {
    NumberField(key, field, def, flags);
}

void TKeyVisitor::Field(const QString& key, uint16_t& field, uint16_t def, unsigned flags) {
    NumberField(key, field, def, flags);
}

void TKeyVisitor::Field(const QString& key, uint8_t& field, uint8_t def, unsigned flags) {
    NumberField(key, field, def, flags);
}

// Text has no range to check, so only the name is completed here; the field is handed over by
// reference and the default and flags are passed on unchanged.
void TKeyVisitor::Field(const QString& key, QString& field, const QString& def, unsigned flags) {
    Text(key + FSuffix, field, def, flags);
}

// Used for settings that size a list. The lower limit is fixed at 0 and the caller gives the upper
// one, so with a maximum of 21 a stored 40 becomes 21 and a stored -2 becomes 0. The default
// should itself lie within 0 ... max.
void TKeyVisitor::Count(const QString& key, int32_t& field, int32_t def, int32_t max) {
    qint64 value = field;
    Number(key + FSuffix, value, def, 0, max, kKeyClamp);
    field = static_cast<int32_t>(value);
}

// The clamp bit is private to this source file, so a visitor that receives flags in Number asks
// here instead of testing the bit. The bit travels in the same word as the public flags such as
// kKeyWriteOnly and must stay different from all of them.
bool TKeyVisitor::ClampsOutOfRange(unsigned flags) {
    return (flags & kKeyClamp) != 0;
}

// Walks one wash post. The names are completed by whatever suffix the caller has set; under
// WalkList the second post's address is "device_addr_2". This function never touches the suffix
// itself, so it can be used for a single record too.
void WalkDeviceKeys(TDeviceData& d, TKeyVisitor& v) {
    v.Field("device_addr", d.NetAddr);
    v.Field("device_title", d.Title);
    v.Field("device_type", d.DeviceType);
    v.Field("device_not_use", d.NotUse);
    v.Field("device_power_pena", d.ConfigPowerPena);
    v.Field("device_type_pena", d.ConfigTypePena);
    v.Field("device_dozatron_pena", d.ConfigDozatronPena);
    v.Field("device_power_vosk", d.ConfigPowerVosk);
    v.Field("device_type_vosk", d.ConfigTypeVosk);
    v.Field("device_dozatron_vosk", d.ConfigDozatronVosk);
    v.Field("device_power_nasos3", d.ConfigPowerNasos3);
    v.Field("device_type_nasos3", d.ConfigTypeNasos3);
    v.Field("device_dozatron_nasos3", d.ConfigDozatronNasos3);
    v.Field("device_ad_text", d.ConfigAdText);
    v.Field("device_price_cold_water", d.ConfigPriceColdWater);
    v.Field("device_price_hot_water", d.ConfigPriceHotWater);
    v.Field("device_price_pena", d.ConfigPricePena);
    v.Field("device_price_pena_press", d.ConfigPricePenaPress);
    v.Field("device_price_vosk", d.ConfigPriceVosk);
    v.Field("device_price_osmos", d.ConfigPriceOsmos);
    v.Field("device_price_air", d.ConfigPriceAir);
    v.Field("device_price_time", d.ConfigPriceTime);
    v.Field("device_price_ticket", d.ConfigPriceTicket);
    v.Field("device_price_paper", d.ConfigPricePaper);
    v.Field("device_price_money", d.ConfigPriceMoney);
    v.Field("device_price_dust", d.ConfigPriceDust);
    v.Field("device_price_state9", d.ConfigPriceState9);
    v.Field("device_price_state10", d.ConfigPriceState10);
    v.Field("device_price_state11", d.ConfigPriceState11);
    v.Field("device_price_state12", d.ConfigPriceState12);
    v.Field("device_price_state13", d.ConfigPriceState13);
    v.Field("device_price_state14", d.ConfigPriceState14);
    v.Field("device_display_type", d.ConfigDisplayType);
    v.Field("device_display_clock", d.ConfigDisplayClock);
    v.Field("device_display_temper", d.ConfigDisplayTemper);
    v.Field("device_credit_not_worked", d.ConfigCreditNotWorked);
    v.Field("device_paperpriem", d.ConfigPaperpriem);
    v.Field("device_ticketpriem", d.ConfigTicketpriem);
    // The spelling of the attribute differs from the field's, and the exchange and vacuum walks
    // use the same ending. It is the stored name and has to stay as it is.
    v.Field("device_moneyprinem", d.ConfigMoneypriem);
    v.Field("device_return_balance", d.ConfigReturnBalance);
    v.Field("device_reset_press_time", d.ConfigResetPressTime);
    v.Field("device_wait_credit", d.ConfigWaitCredit);
    v.Field("device_razgon", d.ConfigRazgon);
    v.Field("device_tormoz", d.ConfigTormoz);
    v.Field("device_free_pause", d.ConfigFreePauseTime);
    v.Field("device_free_credit", d.ConfigFreeCreditTime);
    v.Field("device_display_control", d.ConfigDisplayControl);
    v.Field("device_display_bright", d.ConfigDisplayBright);
    // The first of three bonus sets has no set number in its names. Together with the post suffix
    // this needs care: "device_bonus_rfid_2" is the first set of post 2, while
    // "device_bonus_rfid2_1" is the second set of post 1.
    v.Field("device_bonus_rfid", d.ConfigBonusRFID1);
    v.Field("device_bonus_ticket", d.ConfigBonusTicket1);
    v.Field("device_bonus_paper", d.ConfigBonusPaper1);
    v.Field("device_bonus_money", d.ConfigBonusMoney1);
    // The start and stop times of all three sets pass this flag, and the other bonus settings do
    // not. A further time setting of this kind needs the flag as well to be treated alike.
    v.Field("device_bonus_time_start", d.ConfigBonusTimeStart1, 0, kKeyNegativeAsZero);
    v.Field("device_bonus_time_stop", d.ConfigBonusTimeStop1, 0, kKeyNegativeAsZero);
    v.Field("device_bonus_rfid2", d.ConfigBonusRFID2);
    v.Field("device_bonus_ticket2", d.ConfigBonusTicket2);
    v.Field("device_bonus_paper2", d.ConfigBonusPaper2);
    v.Field("device_bonus_money2", d.ConfigBonusMoney2);
    v.Field("device_bonus_time_start2", d.ConfigBonusTimeStart2, 0, kKeyNegativeAsZero);
    v.Field("device_bonus_time_stop2", d.ConfigBonusTimeStop2, 0, kKeyNegativeAsZero);
    v.Field("device_bonus_rfid3", d.ConfigBonusRFID3);
    v.Field("device_bonus_ticket3", d.ConfigBonusTicket3);
    v.Field("device_bonus_paper3", d.ConfigBonusPaper3);
    v.Field("device_bonus_money3", d.ConfigBonusMoney3);
    v.Field("device_bonus_time_start3", d.ConfigBonusTimeStart3, 0, kKeyNegativeAsZero);
    v.Field("device_bonus_time_stop3", d.ConfigBonusTimeStop3, 0, kKeyNegativeAsZero);
    v.Field("device_climat_on", d.ConfigClimatTemperOn);
    v.Field("device_climat_off", d.ConfigClimatTemperOff);
    v.Field("device_climat_use", d.ConfigUseClimat);
    v.Field("device_inverter_use", d.ConfigUseInverter);
    v.Field("device_inverter_type", d.ConfigInverterType);
    v.Field("device_inverter_addr", d.ConfigInverterAddress);
    // The power number is part of the name and the post number follows it:
    // "device_inverter_power1_2" is power 1 of post 2, and "device_inverter_power12_1" is power 12
    // of post 1. The underscore keeps the two numbers apart.
    v.Field("device_inverter_power1", d.ConfigInverterPower1);
    v.Field("device_inverter_power2", d.ConfigInverterPower2);
    v.Field("device_inverter_power3", d.ConfigInverterPower3);
    v.Field("device_inverter_power4", d.ConfigInverterPower4);
    v.Field("device_inverter_power5", d.ConfigInverterPower5);
    v.Field("device_inverter_power6", d.ConfigInverterPower6);
    v.Field("device_inverter_power7", d.ConfigInverterPower7);
    v.Field("device_inverter_power8", d.ConfigInverterPower8);
    v.Field("device_inverter_power9", d.ConfigInverterPower9);
    v.Field("device_inverter_power10", d.ConfigInverterPower10);
    v.Field("device_inverter_power11", d.ConfigInverterPower11);
    v.Field("device_inverter_power12", d.ConfigInverterPower12);
    v.Field("device_inverter_power13", d.ConfigInverterPower13);
    v.Field("device_inverter_power14", d.ConfigInverterPower14);
    v.Field("device_inverter_power15", d.ConfigInverterPower15);
    v.Field("device_time_light_off", d.ConfigTimeLightOff);
    v.Field("device_btn_light_mode", d.ConfigBtnLightMode);
    v.Field("device_btn_light_speed", d.ConfigBtnLightSpeed);
    v.Field("device_light_box_on", d.ConfigLightBoxTimeOn);
    v.Field("device_light_box_off", d.ConfigLightBoxTimeOff);
    v.Field("device_screen_col", d.ScreenCol);
    v.Field("device_screen_row", d.ScreenRow);
    v.Array("device_caption", d.Captions);
    v.Array("device_portbit", d.PortBits);
    v.Field("device_ad_color", d.ConfigAdColor);
    v.Field("device_clock_color", d.ConfigClockColor);
    v.Array("device_color", d.Colors);
    v.Field("device_mdb_use", d.ConfigMDB);
    // This setting and the next become 10 when their attributes are missing, not the default most
    // settings here take. The exchange terminals use the same pair of defaults, so a change in one
    // walk should be weighed against the other.
    v.Field("device_mdb_summa", d.ConfigMDBSumma, 10);
    v.Field("device_mdb_summa_dec", d.ConfigMDBSummaDec, 10);
    v.Field("device_mdb_pulse_off", d.ConfigMDBPulseOff);
    v.Field("device_mdb_select_summa", d.ConfigMDBSelectSumma);
    // The two multipliers have different defaults, 2 and 3, so the lines cannot be swapped or
    // merged without changing posts whose attributes are missing.
    v.Field("device_mdb_multi1", d.ConfigMDBMulti1, 2);
    v.Field("device_mdb_multi2", d.ConfigMDBMulti2, 3);
    v.Field("device_screen_type", d.ConfigScreenType);
    v.Field("device_time_type", d.ConfigTimeType);
    v.Field("device_is_robot", d.ConfigIsRobot);
    // This and the next three settings default to 1. For the balance switch that means it is on
    // unless the file says otherwise, since a switch counts as on when above 0.
    v.Field("device_slave_speed", d.ConfigSlaveSpeed, 1);
    v.Field("device_invertor_speed", d.ConfigInvertorSpeed, 1);
    v.Field("device_font", d.ConfigFont, 1);
    v.Field("device_show_balance", d.ConfigIsShowBalance, 1);
    v.Field("device_meas", d.ConfigMeasU);
    v.Field("device_com_port", d.COMPortName);
    v.Field("device_id_server", d.ConfigServerId);
    v.Array("device_statenew_caption", d.StateNewCaptions);
    v.Array("device_statenew_colorup", d.StateNewColorsUp);
    v.Array("device_statenew_colordown", d.StateNewColorsDown);
    v.Array("device_statenew_data0", d.StateNewData0);
    v.Array("device_statenew_data1", d.StateNewData1);
    v.Array("device_statenew_data_nasos1", d.StateNewDataNasos1);
    v.Array("device_statenew_data_nasos2", d.StateNewDataNasos2);
    v.Array("device_statenew_data_nasos3", d.StateNewDataNasos3);
    v.Array("device_statenew_data_nasos4", d.StateNewDataNasos4);
    v.Array("device_statenew_data_nasos5", d.StateNewDataNasos5);
    // Same flag as the station-wide "spec_rfid": each post's value is written out but not taken
    // back on a load. The exchange and vacuum walks end in the same way.
    v.Field("device_spec_rfid", d.ConfigSpecRFID, 0, kKeyWriteOnly);
}

// Walks one exchange terminal. The plain settings also have names beginning with "exch_", such as
// "exch_number"; the suffix tells them apart, as the names here end in the terminal's number, for
// example "exch_title_1". A new name must not clash with a plain one once the suffix is added.
void WalkExchDeviceKeys(TExchDeviceData& d, TKeyVisitor& v) {
    v.Field("exch_addr", d.NetAddr);
    v.Field("exch_title", d.Title);
    v.Field("exch_ad_text", d.ConfigAdText);
    v.Field("exch_not_use", d.NotUse);
    v.Field("exch_credit_time", d.ConfigCreditTime);
    v.Field("exch_price_hoper_1", d.ConfigPriceMoney1Hoper);
    v.Field("exch_price_hoper_2", d.ConfigPriceMoney2Hoper);
    v.Field("exch_price_hoper_3", d.ConfigPriceMoney3Hoper);
    v.Field("exch_price_ticket", d.ConfigPriceTicket);
    v.Field("exch_price_paper", d.ConfigPricePaper);
    v.Field("exch_price_money", d.ConfigPriceMoney);
    v.Field("exch_display_type", d.ConfigDisplayType);
    v.Field("exch_display_clock", d.ConfigDisplayClock);
    v.Field("exch_display_temper", d.ConfigDisplayTemper);
    v.Field("exch_display_control", d.ConfigDisplayControl);
    v.Field("exch_display_bright", d.ConfigDisplayBright);
    v.Field("exch_paperpriem", d.ConfigPaperpriem);
    v.Field("exch_ticketpriem", d.ConfigTicketpriem);
    v.Field("exch_moneyprinem", d.ConfigMoneypriem);
    v.Field("exch_screen_col", d.ScreenCol);
    v.Field("exch_screen_row", d.ScreenRow);
    v.Field("exch_return_balance", d.ConfigReturnBalance);
    v.Field("exch_ad_color", d.ConfigAdColor);
    v.Field("exch_clock_color", d.ConfigClockColor);
    v.Field("exch_mdb_use", d.ConfigMDB);
    // As for the wash posts, a missing amount becomes 10 here and on the next line.
    v.Field("exch_mdb_summa", d.ConfigMDBSumma, 10);
    v.Field("exch_mdb_summa_dec", d.ConfigMDBSummaDec, 10);
    v.Field("exch_mdb_pulse_off", d.ConfigMDBPulseOff);
    v.Field("exch_mdb_select_summa", d.ConfigMDBSelectSumma);
    v.Field("exch_screen_type", d.ConfigScreenType);
    v.Field("exch_time_type", d.ConfigTimeType);
    v.Field("exch_com_port", d.COMPortName);
    v.Field("exch_spec_rfid", d.ConfigSpecRFID, 0, kKeyWriteOnly);
}

// Walks one vacuum post. It differs from the other two device walks in its tables at the end,
// which are given an explicit length and, for the captions, their own default texts.
void WalkDustDeviceKeys(TDustDeviceData& d, TKeyVisitor& v) {
    v.Field("dust_addr", d.NetAddr);
    v.Field("dust_title", d.Title);
    v.Field("dust_ad_text", d.ConfigAdText);
    v.Field("dust_not_use", d.NotUse);
    v.Field("dust_credit_time", d.ConfigCreditTime);
    v.Field("dust_price_money", d.ConfigPriceMoney);
    v.Field("dust_price_paper", d.ConfigPricePaper);
    v.Field("dust_price_ticket", d.ConfigPriceTicket);
    v.Field("dust_price_air", d.ConfigPriceAir);
    v.Field("dust_is_use_new_price", d.ConfigIsNewPrice);
    v.Field("dust_price_dust_new", d.ConfigPriceDustNew);
    v.Field("dust_price_air_new", d.ConfigPriceAirNew);
    v.Field("dust_price_mode3_new", d.ConfigPriceMode3New);
    v.Field("dust_price_state1", d.ConfigPriceState1);
    v.Field("dust_price_state2", d.ConfigPriceState2);
    v.Field("dust_price_state3", d.ConfigPriceState3);
    v.Field("dust_price_state4", d.ConfigPriceState4);
    v.Field("dust_price_state5", d.ConfigPriceState5);
    v.Field("dust_price_state6", d.ConfigPriceState6);
    v.Field("dust_price_state7", d.ConfigPriceState7);
    v.Field("dust_display_type", d.ConfigDisplayType);
    v.Field("dust_display_clock", d.ConfigDisplayClock);
    v.Field("dust_display_temper", d.ConfigDisplayTemper);
    v.Field("dust_paperpriem", d.ConfigPaperpriem);
    v.Field("dust_ticketpriem", d.ConfigTicketpriem);
    v.Field("dust_moneyprinem", d.ConfigMoneypriem);
    v.Field("dust_display_control", d.ConfigDisplayControl);
    v.Field("dust_display_bright", d.ConfigDisplayBright);
    v.Field("dust_wait_credit", d.ConfigWaitCredit);
    v.Field("dust_free_pause", d.ConfigFreePauseTime);
    v.Field("dust_free_credit", d.ConfigFreeCreditTime);
    v.Field("dust_screen_col", d.ScreenCol);
    v.Field("dust_screen_row", d.ScreenRow);
    v.Field("dust_return_balance", d.ConfigReturnBalance);
    v.Field("dust_type", d.ConfigDustType);
    v.Field("dust_com_port", d.COMPortName);
    // The default table has exactly kDustFunctionCount entries, so the length passed here must not
    // grow beyond it. Each caption has its own default, so a post whose captions are missing still
    // gets eight different names.
    v.Array("dust_caption", d.Captions, kDustFunctionCount, DustCaptionDefaults());
    // The same length as for the captions, so that function n finds its caption and its port bit
    // at the same index. Unlike the captions, no table of defaults is passed.
    v.Array("dust_portbit", d.PortBits, kDustFunctionCount);
    v.Field("dust_spec_rfid", d.ConfigSpecRFID, 0, kKeyWriteOnly);
}

// Entry point of the walk for a whole record, in either direction. It takes a record it may
// change, even for writing, so a published snapshot has to be copied before it is walked.
void WalkConfigKeys(TConfigData& c, TKeyVisitor& v) {
    // The visitor may have been used before; a suffix left in it would be added to every plain
    // name below.
    v.SetSuffix({});
    // Has to come before the lists: on a load it fills the five counts that WalkList uses to size
    // them. Moved further down, the lists would be sized from whatever the record held earlier.
    WalkScalarKeys(c, v);
    WalkRobotBonusKeys(c, v);
    // The tier walk needs to know which of the two lists it serves, while WalkList passes only the
    // entry and the visitor, so the lambda supplies the name. Both lists share one record type and
    // differ only in this prefix.
    WalkList(v, c.BonusExchCount, c.BonusExchItems, [](TBonusPostItem& t, TKeyVisitor& tv) {
        WalkBonusTierKeys(QStringLiteral("bonus_exch"), t, tv);
    });
    WalkList(v, c.BonusPostCount, c.BonusPostItems, [](TBonusPostItem& t, TKeyVisitor& tv) {
        WalkBonusTierKeys(QStringLiteral("bonus_post"), t, tv);
    });
    // The device walks already have the two parameters WalkList passes, so they are handed over
    // directly. With a count of 0 the list is emptied on a load and no names are visited.
    WalkList(v, c.DevicesCount, c.DeviceData, WalkDeviceKeys);
    WalkList(v, c.ExchangeCount, c.ExchData, WalkExchDeviceKeys);
    WalkList(v, c.DustCount, c.DustData, WalkDustDeviceKeys);
    WalkCaptionKeys(c, v);
}
