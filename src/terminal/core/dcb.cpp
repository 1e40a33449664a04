/*
 * Renders a serial port control block as text, in the order of its fields. Bit picks out single
 * flags, DcbDump decodes the two-bit control fields itself, and HexChar shows the special
 * characters. Everything is read from the block passed in, with no call to a device, so the dump
 * is as current as that block.
 */
#include "terminal/core/dcb.h"

namespace {

// Shifts the wanted bit down to position 0 and masks off the rest: flags 0x10 with bit 4 give "1".
QString Bit(quint32 flags, int bit) {
    return QString::number((flags >> bit) & 1u);
}

// Control characters have no visible form, so the code is shown with two digits: 0x0A becomes "0A
// (HEX)".
QString HexChar(quint8 c) {
    return QStringLiteral("%1").arg(c, 2, 16, QLatin1Char('0')).toUpper() +
           QStringLiteral(" (HEX)");
}

} // namespace

QStringList DcbDump(const TDcb& dcb) {
    static const char* const dtrNames[] = {"DTR_CONTROL_DISABLE", "DTR_CONTROL_ENABLE",
                                           "DTR_CONTROL_HANDSHAKE", ""};
    static const char* const rtsNames[] = {"RTS_CONTROL_DISABLE", "RTS_CONTROL_ENABLE",
                                           "RTS_CONTROL_HANDSHAKE", "RTS_CONTROL_TOGGLE"};
    const quint32 f = dcb.Flags;
    // The mask limits each value to 0..3, which keeps the indexes within the four names of each
    // table. Flags 0x1011 give 1 for both, so both names are the ENABLE ones.
    const quint32 dtr = (f >> DcbFlag::DtrControlShift) & 3u;
    const quint32 rts = (f >> DcbFlag::RtsControlShift) & 3u;
    QStringList lines;
    // Flags 0x1011 print as 4113, 00001011 and 1000000010001: HEX is padded to eight digits,
    // binary isn't padded. The HEX digits are made in a string of their own so that toUpper
    // doesn't touch the label.
    lines << QStringLiteral("dcb.DCBlength = %1 byte").arg(dcb.DCBlength)
          << QStringLiteral("dcb.BaudRate = %1").arg(dcb.BaudRate)
          << QStringLiteral("dcb.Flags = %1(DEC) %2(HEX) %3 (BIN)")
                 .arg(f)
                 .arg(QStringLiteral("%1").arg(f, 8, 16, QLatin1Char('0')).toUpper())
                 .arg(QString::number(f, 2))
          << QStringLiteral("  f0: fBinary = ") + Bit(f, 0)
          << QStringLiteral("  f1: fParity = ") + Bit(f, 1)
          << QStringLiteral("  f2: fOutxCtsFlow = ") + Bit(f, 2)
          << QStringLiteral("  f3: fOutxDsrFlow = ") + Bit(f, 3)
          << QStringLiteral("  f4-5: fDtrControl = %1 (%2)")
                 .arg(dtr)
                 .arg(QLatin1String(dtrNames[dtr]))
          << QStringLiteral("  f6: fDsrSensitivity = ") + Bit(f, 6)
          << QStringLiteral("  f7: fTXContinueOnXoff = ") + Bit(f, 7)
          << QStringLiteral("  f8: fOutX = ") + Bit(f, 8)
          << QStringLiteral("  f9: fInX = ") + Bit(f, 9)
          << QStringLiteral("  f10: fErrorChar = ") + Bit(f, 10)
          << QStringLiteral("  f11: fNull = ") + Bit(f, 11)
          << QStringLiteral("  f11-12: fRtsControl = %1 (%2)")
                 .arg(rts)
                 .arg(QLatin1String(rtsNames[rts]))
          << QStringLiteral("  f13: fAbortOnError = ") + Bit(f, 14)
          << QStringLiteral("dcb.wReserved = %1").arg(dcb.wReserved)
          << QStringLiteral("dcb.XonLim = %1").arg(dcb.XonLim)
          << QStringLiteral("dcb.XoffLim = %1").arg(dcb.XoffLim)
          << QStringLiteral("dcb.ByteSize = %1").arg(dcb.ByteSize)
          << QStringLiteral("dcb.Parity = %1").arg(dcb.Parity)
          << QStringLiteral("dcb.StopBits = %1").arg(dcb.StopBits)
          << QStringLiteral("dcb.XonChar = ") + HexChar(dcb.XonChar)
          << QStringLiteral("dcb.XoffChar = ") + HexChar(dcb.XoffChar)
          << QStringLiteral("dcb.ErrorChar = ") + HexChar(dcb.ErrorChar)
          << QStringLiteral("dcb.EofChar = ") + HexChar(dcb.EofChar)
          << QStringLiteral("dcb.EvtChar = ") + HexChar(dcb.EvtChar)
          << QStringLiteral("dcb.wReserved1 = %1").arg(dcb.wReserved1);
    return lines;
}
