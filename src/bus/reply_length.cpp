/*
 * Tells how many bytes a reply should have, so that the receiver knows when to test its CRC. Each
 * device kind has its own table from command code to length; some entries also depend on the
 * frame's device or board version or on the station's setting. PostReplyLengthRange starts from
 * the post table and widens the codes that come in several layouts. Nothing is stored between
 * calls, so a changed version takes effect with the next lookup.
 */
#include "bus/reply_length.h"

#include "bus/frame_template.h"

namespace {

bool InRange(quint8 ACode, quint8 AFirst, quint8 ALast) {
    return ACode >= AFirst && ACode <= ALast;
}

int PostReplyLength(quint8 ACode, const TFrameTemplate* AFrame, int ADevVersionSetting) {
    // Without a frame the version counts as 0, which selects the lowest version branch: 0x62 then
    // gives 24.
    const int devVersion = AFrame ? AFrame->DevVersion.load() : 0;
    switch (ACode) {
    case 0x1A:
    case 0x34:
    case 0x4A:
    case 0x9B:
    case 0x9D:
    case 0x9F:
        return 7;
    case 0x21:
        return 37;
    case 0x22:
    case 0x32:
        return 22;
    case 0x26:
        return 15;
    case 0x27:
        return 35;
    case 0x29:
        return 31;
    case 0x2C:
        return 70;
    case 0x4D:
        return 9;
    case 0x50:
        return ADevVersionSetting == 0 ? 19 : 16;
    case 0x53:
    case 0x82:
    case 0x86:
    case 0x8C:
        return 10;
    case 0x61:
    case 0xC1:
        return 14;
    case 0x62:
        // The highest threshold is tested first: version 70 gives 42, version 60 gives 38 and
        // version 50 gives 24.
        return devVersion >= 67 ? 42 : devVersion >= 53 ? 38 : 24;
    case 0x63:
        // A missing frame is treated like board version 5 and gives 16; other board versions give
        // 12.
        return (AFrame && AFrame->DevBoardVersion.load() != 5) ? 12 : 16;
    case 0x64:
        return 18;
    case 0x65:
        return 8;
    case 0x83:
        return devVersion >= 61 ? 12 : 10;
    case 0x85:
        return 44;
    case 0x87:
        return 12;
    case 0x8A:
        return 16;
    default:
        // Codes not listed for a post count as six-byte acknowledgements: address, code, "Ok" and
        // CRC.
        return 6;
    }
}

int ExchangeReplyLength(quint8 ACode, const TFrameTemplate* AFrame, int ADevVersionSetting) {
    const int devVersion = AFrame ? AFrame->DevVersion.load() : 0;
    // The six-byte codes must be listed here, because the default for this kind is 0 and not 6 as
    // for posts.
    if (ACode == 0x41 || ACode == 0x51 || ACode == 0x52 || InRange(ACode, 0x54, 0x60) ||
        InRange(ACode, 0x70, 0x78) || ACode == 0x7A || ACode == 0x7B || ACode == 0x7E ||
        ACode == 0x80 || ACode == 0x81 || ACode == 0x84 || ACode == 0x8B || ACode == 0x8C ||
        InRange(ACode, 0xD0, 0xD3) || ACode == 0xDD) {
        return 6;
    }
    switch (ACode) {
    case 0x21:
        return 37;
    case 0x4A:
        return 7;
    case 0x4D:
        return 9;
    case 0x50:
        // The device version outranks the setting: version 76 gives 21 whatever the setting, while
        // version 75 gives 19 for setting 0 and 16 otherwise.
        return devVersion > 75 ? 21 : ADevVersionSetting != 0 ? 16 : 19;
    case 0x53:
    case 0x82:
    case 0x83:
    case 0x86:
        return 10;
    case 0x61:
        return 14;
    case 0x62:
        return 12;
    case 0x63:
        return devVersion > 75 ? 18 : 15;
    case 0x64:
        return 16;
    case 0x85:
        return devVersion > 75 ? 44 : 8;
    case 0x8A:
        return 20;
    default:
        return 0;
    }
}

// Takes neither frame nor setting, as these lengths depend on the code alone.
int DustReplyLength(quint8 ACode) {
    // 0x55 (third-function price) and 0xDB (currency) are acknowledged with
    // "Ok" like every other setting, so their replies are six bytes too.
    if (ACode == 0x41 || ACode == 0x51 || ACode == 0x52 || InRange(ACode, 0x55, 0x5C) ||
        ACode == 0xDB || InRange(ACode, 0x5E, 0x60) || InRange(ACode, 0x70, 0x81) ||
        ACode == 0x84 || ACode == 0x8B || InRange(ACode, 0x90, 0x92) ||
        InRange(ACode, 0xA0, 0xAE) || InRange(ACode, 0xB0, 0xBE) || InRange(ACode, 0xD0, 0xD3) ||
        ACode == 0xFF) {
        return 6;
    }
    switch (ACode) {
    case 0x21:
        return 37;
    case 0x4A:
        return 7;
    case 0x50:
        return 19;
    case 0x53:
    case 0x82:
    case 0x83:
    case 0x86:
        return 10;
    case 0x61:
        return 14;
    case 0x62:
        return 18;
    case 0x64:
        return 24;
    case 0x85:
        return 8;
    case 0x8A:
        return 20;
    default:
        // No known length; the receiver raises it to its four-byte minimum before trying the CRC.
        return 0;
    }
}

} // namespace

int ExpectedReplyLength(bus::TDeviceKind AKind, quint8 ACode, const TFrameTemplate* AFrame,
                        int ADevVersionSetting) {
    switch (AKind) {
    case bus::TDeviceKind::Post:
        return PostReplyLength(ACode, AFrame, ADevVersionSetting);
    case bus::TDeviceKind::Exchange:
        return ExchangeReplyLength(ACode, AFrame, ADevVersionSetting);
    case bus::TDeviceKind::Dust:
        return DustReplyLength(ACode);
    }
    // Reached only by a value outside the enumeration.
    return 6;
}

void PostReplyLengthRange(quint8 ACode, const TFrameTemplate* AFrame, int ADevVersionSetting,
                          int* AShortest, int* ALongest) {
    // Both bounds start from the table, so a case below changes only the bound that differs.
    const int expected = PostReplyLength(ACode, AFrame, ADevVersionSetting);
    *AShortest = expected;
    *ALongest = expected;
    const int devVersion = AFrame ? AFrame->DevVersion.load() : 0;
    switch (ACode) {
    // Address and code, 17 data bytes, "Ok" and CRC make 2 + 17 + 2 + 2 = 23. Both bounds are
    // replaced because the table has no entry for this code and gives 6.
    case 0x4C: // 17 port bytes
        *AShortest = *ALongest = 23;
        break;
    case 0x4D: // five data bytes before the "Ok"
        *ALongest = 11;
        break;
    case 0x50: // with or without the test-mode byte
        if (ADevVersionSetting != 0) {
            *ALongest = 17;
        }
        break;
    // From version 67 on, any length from 38 to the table's 42 is possible; older versions keep
    // their single length.
    case 0x62: // time, ticket, paper and money prices in one or two bytes
        if (devVersion >= 67) {
            *AShortest = 38;
        }
        break;
    // The shortest stays at the table's 18.
    case 0x64: // with the free times, and with the display settings
        *ALongest = 24;
        break;
    default:
        break;
    }
}
