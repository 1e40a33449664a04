/*
 * Moves the terminal's settings between the two option objects and an INI file, window options in
 * one section and port parameters in another. Reading passes each present value as the default, so
 * a missing key changes nothing, and numbers are also held to a range before they are stored.
 * Writing uses the same key names, and a key renamed on one side only would silently stop being
 * restored. The objects should hold their defaults before reading, because nothing here resets
 * them.
 */
#include "terminal/core/term_options.h"

#include "terminal/core/ini_file.h"
#include "terminal/core/port_prm.h"

namespace {

const QString kTermOpt = QStringLiteral("TermOpt");
const QString kPortPrm = QStringLiteral("PortPrm");

// A number that must lie in [low, high]; anything else keeps `current`.
qint64 ReadRanged(const TIniFile& ini, const QString& section, const QString& key, qint64 current,
                  qint64 low, qint64 high) {
    const qint64 value = ini.ReadInteger(section, key, current);
    // An out-of-range number is dropped, not clamped: wr_tp=3 in the file leaves wr_tp as it was
    // and does not make it 2.
    return value >= low && value <= high ? value : current;
}

TDataForm ReadForm(const TIniFile& ini, const QString& key, TDataForm current) {
    // Forms are stored as the numbers 0 to 2, so renumbering TDataForm would change the meaning of
    // files already written.
    return DataFormFromByte(
        static_cast<int>(ReadRanged(ini, kTermOpt, key, static_cast<int>(current), 0, 2)), current);
}

} // namespace

TJoinRules TTermOpt::JoinRules() const {
    // The values are matched by position, so their order must follow the members of TJoinRules.
    return {HEXASCII, prcB, kr_bt, prcP, pause_m, len_str};
}

void ReadTermSettings(const TIniFile& ini, TTermOpt& opt, TPortPrm& prm) {
    // Without this section the port section is not read either, even if the file has one.
    if (!ini.HasSection(kTermOpt)) {
        return;
    }
    opt.HEXASCII = ReadForm(ini, QStringLiteral("HEXASCII"), opt.HEXASCII);
    opt.writeData = ReadForm(ini, QStringLiteral("writeData"), opt.writeData);
    opt.hint_data = ReadForm(ini, QStringLiteral("hint_data"), opt.hint_data);
    opt.showWrite = ini.ReadBool(kTermOpt, QStringLiteral("showWrite"), opt.showWrite);
    // The upper bound is the largest unsigned 32-bit number; the field is 64 bits wide, so it fits
    // without turning negative.
    opt.pause_m = ReadRanged(ini, kTermOpt, QStringLiteral("pause_m"), opt.pause_m, 0, 0xFFFFFFFF);
    opt.len_str = ReadRanged(ini, kTermOpt, QStringLiteral("len_str"), opt.len_str, 0, 0xFFFFFFFF);
    opt.auto_scr = ini.ReadBool(kTermOpt, QStringLiteral("auto_scr"), opt.auto_scr);
    opt.wr_tp =
        static_cast<quint8>(ReadRanged(ini, kTermOpt, QStringLiteral("wr_tp"), opt.wr_tp, 0, 2));
    opt.wr_cycle = ini.ReadBool(kTermOpt, QStringLiteral("wr_cycle"), opt.wr_cycle);
    opt.wr_pause =
        ReadRanged(ini, kTermOpt, QStringLiteral("wr_pause"), opt.wr_pause, 0, 0xFFFFFFFF);
    opt.delim = ini.ReadString(kTermOpt, QStringLiteral("delim"), opt.delim);
    opt.prcB = ini.ReadBool(kTermOpt, QStringLiteral("prcB"), opt.prcB);
    opt.prcP = ini.ReadBool(kTermOpt, QStringLiteral("prcP"), opt.prcP);
    // The range check comes before the cast: 256 is refused here, whereas a bare cast would turn
    // it into 0.
    opt.kr_bt =
        static_cast<quint8>(ReadRanged(ini, kTermOpt, QStringLiteral("kr_bt"), opt.kr_bt, 0, 255));
    opt.exptp =
        static_cast<quint8>(ReadRanged(ini, kTermOpt, QStringLiteral("exptp"), opt.exptp, 0, 1));
    opt.typeofexp = ReadForm(ini, QStringLiteral("typeofexp"), opt.typeofexp);
    opt.showhint = ini.ReadBool(kTermOpt, QStringLiteral("showhint"), opt.showhint);

    prm.SetName(ini.ReadString(kPortPrm, QStringLiteral("Name"), prm.Name()));
    // The lower bound of 1 keeps a rate of 0 in the file from reaching the port parameters.
    prm.SetBaudRate(static_cast<quint32>(
        ReadRanged(ini, kPortPrm, QStringLiteral("BaudRate"), prm.BaudRate(), 1, 0xFFFFFFFF)));
    // The bounds only filter the file. Whether the port can take a value is decided by
    // UnsupportedLineSettings: on POSIX a ByteSize of 4 passes here and is refused there.
    prm.SetByteSize(static_cast<quint8>(
        ReadRanged(ini, kPortPrm, QStringLiteral("ByteSize"), prm.ByteSize(), 4, 8)));
    prm.SetParity(static_cast<quint8>(
        ReadRanged(ini, kPortPrm, QStringLiteral("Parity"), prm.Parity(), 0, 4)));
    prm.SetStopBits(static_cast<quint8>(
        ReadRanged(ini, kPortPrm, QStringLiteral("StopBits"), prm.StopBits(), 0, 2)));
    prm.SetNoRTSDTR(ini.ReadBool(kPortPrm, QStringLiteral("noRTSDTR"), prm.NoRTSDTR()));
}

void WriteTermSettings(TIniFile& ini, const TTermOpt& opt, const TPortPrm& prm) {
    // Writing this section also makes the HasSection check in ReadTermSettings succeed next time.
    ini.WriteInteger(kTermOpt, QStringLiteral("HEXASCII"), static_cast<int>(opt.HEXASCII));
    ini.WriteInteger(kTermOpt, QStringLiteral("writeData"), static_cast<int>(opt.writeData));
    ini.WriteInteger(kTermOpt, QStringLiteral("hint_data"), static_cast<int>(opt.hint_data));
    ini.WriteBool(kTermOpt, QStringLiteral("showWrite"), opt.showWrite);
    ini.WriteInteger(kTermOpt, QStringLiteral("pause_m"), opt.pause_m);
    ini.WriteInteger(kTermOpt, QStringLiteral("len_str"), opt.len_str);
    ini.WriteBool(kTermOpt, QStringLiteral("auto_scr"), opt.auto_scr);
    ini.WriteInteger(kTermOpt, QStringLiteral("wr_tp"), opt.wr_tp);
    ini.WriteBool(kTermOpt, QStringLiteral("wr_cycle"), opt.wr_cycle);
    ini.WriteInteger(kTermOpt, QStringLiteral("wr_pause"), opt.wr_pause);
    ini.WriteString(kTermOpt, QStringLiteral("delim"), opt.delim);
    ini.WriteBool(kTermOpt, QStringLiteral("prcB"), opt.prcB);
    ini.WriteBool(kTermOpt, QStringLiteral("prcP"), opt.prcP);
    ini.WriteInteger(kTermOpt, QStringLiteral("kr_bt"), opt.kr_bt);
    ini.WriteInteger(kTermOpt, QStringLiteral("exptp"), opt.exptp);
    ini.WriteInteger(kTermOpt, QStringLiteral("typeofexp"), static_cast<int>(opt.typeofexp));
    ini.WriteBool(kTermOpt, QStringLiteral("showhint"), opt.showhint);

    ini.WriteString(kPortPrm, QStringLiteral("Name"), prm.Name());
    ini.WriteInteger(kPortPrm, QStringLiteral("BaudRate"), prm.BaudRate());
    ini.WriteInteger(kPortPrm, QStringLiteral("ByteSize"), prm.ByteSize());
    ini.WriteInteger(kPortPrm, QStringLiteral("Parity"), prm.Parity());
    ini.WriteInteger(kPortPrm, QStringLiteral("StopBits"), prm.StopBits());
    ini.WriteBool(kPortPrm, QStringLiteral("noRTSDTR"), prm.NoRTSDTR());
}
