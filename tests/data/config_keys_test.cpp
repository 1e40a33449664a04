/*
 * Compares the attribute names that SaveConfig writes with a hand-kept list of the documented
 * names, so that a key added, dropped, misspelt or written twice is noticed. The expected list is
 * built from plain names plus numbered and suffixed groups, for one record of each kind. The test
 * puts exactly such a configuration into Config, saves it, takes the names from the file's text
 * and compares both lists in sorted order. At the end it parses the same file to show that the
 * reader accepts it with as many attributes. A new key therefore needs an entry here as well as in
 * the code that saves it.
 */
#include "data/config.h"
#include "data/config_reader.h"
#include "data/cp1251.h"
#include "support/temp_folder.h"

#include <QFile>
#include <algorithm>
#include <gtest/gtest.h>

namespace {

// Both ends are included, and a first number above the last gives an empty list.
// Numbered("caption_", 1, 7) gives seven keys, from "caption_1" to "caption_7"; a suffix would
// follow the number.
QStringList Numbered(const QString& prefix, int first, int last, const QString& suffix = {}) {
    QStringList keys;
    for (int i = first; i <= last; ++i) {
        keys << prefix + QString::number(i) + suffix;
    }
    return keys;
}

// Adds the record number to names that are otherwise complete, so a name's own number has to be in
// place before: "device_price_state9" becomes "device_price_state9_1".
QStringList WithSuffix(const QStringList& keys, const QString& suffix) {
    QStringList result;
    for (const QString& key : keys) {
        result << key + suffix;
    }
    return result;
}

// Arrays of device n = 1: "<key>_1_0" ... "<key>_1_<count - 1>".
QStringList ArrayKeys(const QStringList& keys, int count) {
    // The device number counts from 1 but the element index from 0. With "device_caption" and a
    // count of 16 the keys run from "device_caption_1_0" to "device_caption_1_15".
    QStringList result;
    for (const QString& key : keys) {
        result << Numbered(key + "_1_", 0, count - 1);
    }
    return result;
}

// Every attribute a configuration with one wash post, one exchange terminal,
// one vacuum post and one tier in each bonus list has, as the documentation
// of the file names them.
QStringList DocumentedKeys() {
    // These names stand once in the file, whatever the number of devices, and get no suffix. They
    // are compared letter by letter, so a spelling such as the double underscore in
    // "print_report__fr" has to be kept: existing files use the name as a key, and a changed one
    // would no longer be found.
    QStringList keys = {
        "com_port", "com_port_speed", "use_many_com_ports", "dev_version", "use_rfid",
        "use_com_rfid", "com_port_rfid", "com_port_rfid_speed", "com_port_rfid_parity",
        "com_port_rfid_stops", "rfid_type", "station_title", "rfid_card_summa_once",
        "rfid_card_summa_dust", "can_null_card", "show_rfid_balance", "type_smena", "use_logs",
        "debug_info", "device_link_timeout", "test_mode_time", "test_mode_use_cards",
        "set_password_setup", "set_password_incassa", "set_password_money", "use_access_flags",
        "send_data_server", "server_type", "server_url", "server_client_code",
        "server_station_code", "server_period", "use_exchange", "exchange_count", "auto_add_rfid",
        "auto_add_rfid_exch", "show_dialog_add_card", "use_dust", "dust_count", "devices_count",
        "use_card_dispenser", "show_button_trevoga", "auto_screen_position", "min_summa_delta",
        "broadcast_code", "use_broadcast_code_0", "send_report_email", "report_email",
        "report_email_password", "report_email_server", "report_email_port", "report_email_subj",
        "report_send_time", "report_send_mode", "report_email_rx", "email_ca_file",
        "use_exch_window", "exch_number", "exch_window_left", "exch_window_top",
        "exch_window_width", "exch_window_height", "exch_window_caption", "exch_window_caption1",
        "exch_window_caption2", "show_btn_post", "show_btn_card", "show_btn_card_out",
        "exch_window_wo_btn", "use_exch_bonus", "bonus_percent_limit1", "bonus_percent_limit2",
        "bonus_percent_limit3", "bonus_exch_count", "use_post_bonus", "bonus_percent_limit_post1",
        "bonus_percent_limit_post2", "bonus_percent_limit_post3", "bonus_post_count", "use_fr",
        "com_port_fr", "com_port_index_fr", "speed_fr", "type_fr", "tovar_name_fr", "card_name_fr",
        "print_report__fr", "nalog_fr", "nds_fr", "automatic_fr", "address_fr", "place_fr",
        "number_automat_fr", "auto_close_open_fr", "need_sync_time_fr", "print_check_from_device",
        "print_check_from_device_money", "print_check_from_exch", "print_no_check_rfid",
        "dust_version_1", "not_use_card_wo_phone_email", "return_same_card", "spec_rfid",
        "short_rfid_number", "use_individual_bonus_rfid", "use_bonus_post", "use_rfid_summa_all",
        "sub_incassa_rfid", "delay_summa_to_post", "use_cashback", "cashback_type",
        "cashback_value", "cashback_param", "cashback_period", "valuta", "valuta_code",
        "valuta_dot_pos", "use_defence", "defence_time", "defence_count", "use_incassa_card",
        "use_company_card_service", "company_card_service_daily_value", "timeout_after_return",
        "time_wait_add_new_card", "backup_count", "backup_folder", "period_data_store",
        "dont_use_broadcast_priority", "time_wait_link_rx", "time_wait_broadcast_rx",
        "time_broadcast_tx", "use_video", "video_timeout", "video_url", "video_camera_id_1",
        "video_camera_id_2", "video_camera_id_3", "video_auth_user", "video_auth_password",
        "use_bonus_robot",
        // the database login, the service codes, the codes of the administrator
        // password panel, the advertising-link passphrase, the update page
        "db_user", "db_password", "service_code_1", "service_code_2", "factory_code", "master_code",
        "ad_link_passphrase", "update_url",
        // the server link's authorities, the hosts of the second service
        // variant and its card update key
        "server_ca_file", "server_events_host", "server_cards_host", "server_card_update_key",
        // the local HTTP server's listening address and the peers it answers
        "http_server_address", "http_server_peers"};
    // Three groups of five make 15 keys, from "bonus_robot_1_1" to "bonus_robot_3_5". The group
    // number is put in first and the second number is appended by Numbered.
    for (int i = 1; i <= 3; ++i) {
        keys << Numbered(QStringLiteral("bonus_robot_%1_").arg(i), 1, 5);
    }
    keys << Numbered("caption_", 1, 7);
    // The number at the end is that of the tier. The test configures one tier in each list, so
    // number 1 is the highest here; a second tier in the test would need its own four keys.
    keys << "bonus_exch_summa_min_1"
         << "bonus_exch_summa_max_1"
         << "bonus_exch_value_1"
         << "bonus_exch_type_1";
    keys << "bonus_post_summa_min_1"
         << "bonus_post_summa_max_1"
         << "bonus_post_value_1"
         << "bonus_post_type_1";

    // Base names for a wash post, still without its number. Further names are appended below, and
    // the number is added to the whole list in one step at the end.
    QStringList post = {"device_addr",
                        "device_title",
                        "device_type",
                        "device_not_use",
                        "device_power_pena",
                        "device_type_pena",
                        "device_dozatron_pena",
                        "device_power_vosk",
                        "device_type_vosk",
                        "device_dozatron_vosk",
                        "device_power_nasos3",
                        "device_type_nasos3",
                        "device_dozatron_nasos3",
                        "device_ad_text",
                        "device_price_cold_water",
                        "device_price_hot_water",
                        "device_price_pena",
                        "device_price_pena_press",
                        "device_price_vosk",
                        "device_price_osmos",
                        "device_price_air",
                        "device_price_time",
                        "device_price_ticket",
                        "device_price_paper",
                        "device_price_money",
                        "device_price_dust",
                        "device_display_type",
                        "device_display_clock",
                        "device_display_temper",
                        "device_credit_not_worked",
                        "device_paperpriem",
                        "device_ticketpriem",
                        "device_moneyprinem",
                        "device_return_balance",
                        "device_reset_press_time",
                        "device_wait_credit",
                        "device_razgon",
                        "device_tormoz",
                        "device_free_pause",
                        "device_free_credit",
                        "device_display_control",
                        "device_display_bright",
                        "device_bonus_rfid",
                        "device_bonus_ticket",
                        "device_bonus_paper",
                        "device_bonus_money",
                        "device_bonus_time_start",
                        "device_bonus_time_stop",
                        "device_climat_on",
                        "device_climat_off",
                        "device_climat_use",
                        "device_inverter_use",
                        "device_inverter_type",
                        "device_inverter_addr",
                        "device_time_light_off",
                        "device_btn_light_mode",
                        "device_btn_light_speed",
                        "device_light_box_on",
                        "device_light_box_off",
                        "device_screen_col",
                        "device_screen_row",
                        "device_ad_color",
                        "device_clock_color",
                        "device_mdb_use",
                        "device_mdb_summa",
                        "device_mdb_summa_dec",
                        "device_mdb_pulse_off",
                        "device_mdb_select_summa",
                        "device_mdb_multi1",
                        "device_mdb_multi2",
                        "device_screen_type",
                        "device_time_type",
                        "device_is_robot",
                        "device_slave_speed",
                        "device_invertor_speed",
                        "device_font",
                        "device_show_balance",
                        "device_meas",
                        "device_com_port",
                        "device_id_server",
                        "device_spec_rfid"};
    // Six names, numbered from 9 to 14. The lower numbers have no key of this form; the first
    // prices stand above under names of their own.
    post << Numbered("device_price_state", 9, 14);
    // The bonus settings exist in three sets. The first has no number and is in the list above, as
    // "device_bonus_rfid"; the loops add the sets 2 and 3, which makes 12 more names, such as
    // "device_bonus_rfid2".
    for (const QString set : {"2", "3"}) {
        // The loop variables are declared as QString because the braces hold plain character
        // literals, and two of those could not be joined with "+".
        for (const QString name :
             {"device_bonus_rfid", "device_bonus_ticket", "device_bonus_paper",
              "device_bonus_money", "device_bonus_time_start", "device_bonus_time_stop"}) {
            post << name + set;
        }
    }
    post << Numbered("device_inverter_power", 1, 15);
    // This has to come after the last name is appended to the post list, or the later names would
    // be expected without a device number. The array keys below are kept apart because their
    // device number stands before the element index and not at the end.
    keys << WithSuffix(post, "_1");
    // Eight names with 16 elements each, 128 keys in all.
    keys << ArrayKeys({"device_caption", "device_portbit", "device_color",
                       "device_statenew_caption", "device_statenew_colorup",
                       "device_statenew_colordown", "device_statenew_data0",
                       "device_statenew_data1"},
                      16);
    // Numbered builds the five names first, then ArrayKeys adds device and element, so the first
    // key is "device_statenew_data_nasos1_1_0". Together they make 80 keys.
    keys << ArrayKeys(Numbered("device_statenew_data_nasos", 1, 5), 16);

    // Three of these names already end in a number of their own. The terminal number is added
    // after it, so "exch_price_hoper_2" is expected as "exch_price_hoper_2_1".
    const QStringList terminal = {"exch_addr",
                                  "exch_title",
                                  "exch_ad_text",
                                  "exch_not_use",
                                  "exch_credit_time",
                                  "exch_price_hoper_1",
                                  "exch_price_hoper_2",
                                  "exch_price_hoper_3",
                                  "exch_price_ticket",
                                  "exch_price_paper",
                                  "exch_price_money",
                                  "exch_display_type",
                                  "exch_display_clock",
                                  "exch_display_temper",
                                  "exch_display_control",
                                  "exch_display_bright",
                                  "exch_paperpriem",
                                  "exch_ticketpriem",
                                  "exch_moneyprinem",
                                  "exch_screen_col",
                                  "exch_screen_row",
                                  "exch_return_balance",
                                  "exch_ad_color",
                                  "exch_clock_color",
                                  "exch_mdb_use",
                                  "exch_mdb_summa",
                                  "exch_mdb_summa_dec",
                                  "exch_mdb_pulse_off",
                                  "exch_mdb_select_summa",
                                  "exch_screen_type",
                                  "exch_time_type",
                                  "exch_com_port",
                                  "exch_spec_rfid"};
    keys << WithSuffix(terminal, "_1");

    QStringList vacuum = {"dust_addr",
                          "dust_title",
                          "dust_ad_text",
                          "dust_not_use",
                          "dust_credit_time",
                          "dust_price_money",
                          "dust_price_paper",
                          "dust_price_ticket",
                          "dust_price_air",
                          "dust_is_use_new_price",
                          "dust_price_dust_new",
                          "dust_price_air_new",
                          "dust_price_mode3_new",
                          "dust_display_type",
                          "dust_display_clock",
                          "dust_display_temper",
                          "dust_paperpriem",
                          "dust_ticketpriem",
                          "dust_moneyprinem",
                          "dust_display_control",
                          "dust_display_bright",
                          "dust_wait_credit",
                          "dust_free_pause",
                          "dust_free_credit",
                          "dust_screen_col",
                          "dust_screen_row",
                          "dust_return_balance",
                          "dust_type",
                          "dust_com_port",
                          "dust_spec_rfid"};
    // The number of the price belongs to the name and the post number follows, as in
    // "dust_price_state7_1".
    vacuum << Numbered("dust_price_state", 1, 7);
    keys << WithSuffix(vacuum, "_1");
    // A vacuum post stores eight elements per array, where a wash post stores 16, so the last
    // caption key is "dust_caption_1_7".
    keys << ArrayKeys({"dust_caption", "dust_portbit"}, 8);
    return keys;
}

// Attribute names of the "data" element in file order, duplicates kept.
QStringList WrittenKeys(const QString& path) {
    // A file that cannot be opened gives an empty list, and the comparison then reports the
    // documented keys as not written.
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        return {};
    }
    const QString text = DecodeCp1251(file.readAll());
    // The parser refuses duplicate attributes, so the names are taken from
    // the text itself: one attribute a line.
    QStringList keys;
    // Reading by line depends on how the file is laid out: if the writer put two attributes on one
    // line, the second would be missed and reported as not written.
    for (const QString& line : text.split('\n')) {
        // Trimming removes the indentation and also a CR left over when the lines end in CR LF.
        const QString trimmed = line.trimmed();
        // The first "=" followed by a quote ends the name, so a similar pair inside the value does
        // no harm. From a line such as use_rfid="0" the part before position 8 is taken, which is
        // "use_rfid".
        const qsizetype eq = trimmed.indexOf("=\"");
        // Lines that start with "<" are skipped because the XML declaration also has attributes,
        // and "version" would otherwise count as a key. An attribute on the same line as the
        // opening "<data" would be skipped too. A position of 0 would mean an empty name.
        if (eq > 0 && !trimmed.startsWith('<')) {
            keys << trimmed.left(eq);
        }
    }
    return keys;
}

// This test has no fixture, so it saves and restores the process-wide Config itself.
TEST(ConfigKeysTest, SaveWritesExactlyTheDocumentedKeys) {
    const auto saved = Config.Snapshot();
    // One record of each kind is enough, since further records would repeat the same names with
    // another number. Counts are set along with the lists so that both describe the same records,
    // and the tier values are arbitrary because names alone are compared.
    Config.Update([](TConfigData& c) {
        c = DefaultConfigData();
        c.DevicesCount = 1;
        c.DeviceData = {DefaultDeviceData()};
        c.ExchangeCount = 1;
        c.ExchData = {DefaultExchDeviceData()};
        c.DustCount = 1;
        c.DustData = {DefaultDustDeviceData()};
        c.BonusExchCount = 1;
        c.BonusExchItems = {{1, 2, 3, 0}};
        c.BonusPostCount = 1;
        c.BonusPostItems = {{4, 5, 6, 0}};
    });
    TTempFolder folder;
    const QString path = folder.File("config.xml");
    const int result = SaveConfig(path);
    // The old configuration is put back before the result is checked. A failed ASSERT leaves the
    // test at once, and a restore placed after it would be skipped, so later tests would start
    // with this one's settings.
    Config.Update([&saved](TConfigData& c) { c = *saved; });
    ASSERT_EQ(result, kConfigSaved);

    QStringList written = WrittenKeys(path);
    QStringList expected = DocumentedKeys();
    // set_difference needs both ranges sorted in the same way. Sorting also means that the order
    // of attributes in the file is not tested.
    std::sort(written.begin(), written.end());
    std::sort(expected.begin(), expected.end());

    QStringList missing;
    QStringList extra;
    std::set_difference(expected.begin(), expected.end(), written.begin(), written.end(),
                        std::back_inserter(missing));
    // Duplicates are counted: a key written twice but documented once is left over once and
    // appears in this list. That is why WrittenKeys keeps repeated names instead of gathering them
    // in a set.
    std::set_difference(written.begin(), written.end(), expected.begin(), expected.end(),
                        std::back_inserter(extra));
    EXPECT_TRUE(missing.isEmpty()) << "not written: " << missing.join(", ").toStdString();
    EXPECT_TRUE(extra.isEmpty()) << "not documented (or twice): " << extra.join(", ").toStdString();
    EXPECT_EQ(written.size(), expected.size());

    // The file is what the parser reads, with every attribute of "data".
    QFile file(path);
    // The names above were cut out of the text by simple rules, so the same file is now given to
    // the real parser, which fails on malformed XML.
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    TConfigAttributes attributes;
    ASSERT_TRUE(ParseConfigXml(DecodeCp1251(file.readAll()), &attributes, nullptr));
    // An equal number shows that the parser hands on as many attributes as are documented, none of
    // them dropped or merged.
    EXPECT_EQ(attributes.size(), expected.size());
}

} // namespace
