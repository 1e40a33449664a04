// Command-line device simulator: plays devices on a pseudo-terminal (or a
// given tty) so that the station can be run and tried without hardware.
#include "bus/link_settings.h"
#include "bus/packet.h"
#include "demo_customers.h"
#include "device_simulator.h"
#include "sim_desk_reader.h"
#include "sim_dust_post.h"
#include "sim_wash_post.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QFile>
#include <QTextStream>
#include <QTimer>
#include <cstdio>
#include <memory>

namespace {

// Reads decimal, or hexadecimal after a 0x prefix of either case, and writes AValue only on
// success, so a caller's preset survives a failure. "0x23" gives 35 and "23" gives 23, while
// "256", "-1" and an empty text fail.
bool ParseByte(const QString& AText, quint8* AValue) {
    bool ok = false;
    const uint value = AText.startsWith("0x", Qt::CaseInsensitive) ? AText.mid(2).toUInt(&ok, 16)
                                                                   : AText.toUInt(&ok, 10);
    if (!ok || value > 255) {
        return false;
    }
    *AValue = static_cast<quint8>(value);
    return true;
}

// "ADDR:CODE:HEXDATA" — the reply data of one code.
bool ApplyReply(devsim::TDeviceSimulator& ASim, const QString& AText) {
    const QStringList parts = AText.split(':');
    quint8 addr = 0;
    quint8 code = 0;
    if (parts.size() != 3 || !ParseByte(parts[0], &addr) || !ParseByte(parts[1], &code)) {
        return false;
    }
    // fromHex skips characters that are not hexadecimal digits, so "4F6B" and "4F 6B" both give
    // the two bytes of "Ok". An empty third part, as in "35:0x50:", sets a reply without data.
    const QByteArray data = QByteArray::fromHex(parts[2].toLatin1());
    bool found = false;
    ASim.WithDevice(addr, [&](devsim::TSimDevice& device) {
        // Only a generic device keeps configurable replies. Another kind, such as TSimDustPost,
        // fails the cast, found stays false and main reports the option as bad.
        if (auto* generic = dynamic_cast<devsim::TGenericDevice*>(&device)) {
            generic->SetReply(code, data);
            found = true;
        }
    });
    return found;
}

// "ADDR:noanswer", "ADDR:badcrc", "ADDR:delay=MS", "ADDR:split=N,N@MS",
// "ADDR:garbage=HEX"; several faults of one device separated by '+'.
bool ApplyFault(devsim::TDeviceSimulator& ASim, const QString& AText) {
    const int colon = AText.indexOf(':');
    quint8 addr = 0;
    if (colon < 0 || !ParseByte(AText.left(colon), &addr)) {
        return false;
    }
    // Starts from the defaults, so faults that are not named stay off and Count stays -1, which
    // means all replies.
    devsim::TFaults faults;
    // "35:delay=200+split=2,3@50" gives DelayMs 200, Pieces 2 and 3 and PieceGapMs 50.
    for (const QString& item : AText.mid(colon + 1).split('+')) {
        const QString name = item.section('=', 0, 0);
        const QString value = item.section('=', 1);
        if (name == "noanswer") {
            faults.NoAnswer = true;
        } else if (name == "badcrc") {
            faults.BadCrc = true;
        } else if (name == "delay") {
            faults.DelayMs = value.toInt();
        } else if (name == "split") {
            for (const QString& size : value.section('@', 0, 0).split(',')) {
                faults.Pieces.append(size.toInt());
            }
            // Without an '@' part the text is empty and toInt gives 0, so the pieces have no gap
            // set between them.
            faults.PieceGapMs = value.section('@', 1).toInt();
        } else if (name == "garbage") {
            faults.Garbage = QByteArray::fromHex(value.toLatin1());
        } else {
            // An unknown or empty name rejects the whole option before SetFaults is reached, so no
            // part of it takes effect.
            return false;
        }
    }
    ASim.SetFaults(addr, faults);
    return true;
}

// "ADDR[:VERSION[:BOARD]]" — a wash post with its firmware and board version.
bool AddPost(devsim::TDeviceSimulator& ASim, const QString& AText, bool ALongStatus) {
    const QStringList parts = AText.split(':');
    quint8 addr = 0;
    // ParseByte has to run before the range tests because it fills addr. Wash posts take 1 to 29
    // and AddDust takes 35 to 55, so the two kinds cannot claim the same address.
    if (parts.size() > 3 || !ParseByte(parts[0], &addr) || addr == 0 || addr > 29) {
        return false;
    }
    // The flags start as true because an omitted part is never parsed. "5" gives version 80 and
    // board 0, "5:90:2" gives 90 and 2, and "5:" fails because its empty version is not a number.
    bool ok = true;
    const int version = parts.size() > 1 ? parts[1].toInt(&ok) : 80;
    bool boardOk = true;
    const int board = parts.size() > 2 ? parts[2].toInt(&boardOk) : 0;
    if (!ok || !boardOk || version < 0 || version > 255 || board < 0 || board > 255) {
        return false;
    }
    auto post = std::make_unique<devsim::TSimWashPost>(addr, version, board);
    // Must be set before the move below: AddDevice takes the ownership and leaves post empty.
    post->LongStatus = ALongStatus;
    ASim.AddDevice(std::move(post));
    return true;
}

// "ADDR[:new|old[:v1]]" — a vacuum post, its protocol variant (new-price by
// default) and, with "v1", the per-minute layout of its price reply.
bool AddDust(devsim::TDeviceSimulator& ASim, const QString& AText) {
    const QStringList parts = AText.split(':');
    quint8 addr = 0;
    if (parts.size() > 3 || !ParseByte(parts[0], &addr) || addr < 35 || addr > 55) {
        return false;
    }
    const QString variant = parts.size() > 1 ? parts[1] : QStringLiteral("new");
    const QString layout = parts.size() > 2 ? parts[2] : QString();
    // An empty third part, as in "40:new:", counts as omitted, but an empty second part matches
    // neither variant and fails.
    if ((variant != "new" && variant != "old") || (!layout.isEmpty() && layout != "v1")) {
        return false;
    }
    ASim.AddDevice(std::make_unique<devsim::TSimDustPost>(addr, variant == "new", layout == "v1"));
    return true;
}

} // namespace

// Pause between two demo cards on the desk reader, 15 seconds. The first card also waits one full
// period.
constexpr int kDemoCardIntervalMs = 15000;

// Applies the options in a fixed order, whatever their order on the command line: the line is
// opened, devices are added, then come the replies, faults and attention bits that refer to them,
// then the links. Exit code 1 means that a terminal or link could not be set up, 2 that an option
// value was bad.
int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    QCommandLineParser parser;
    parser.setApplicationDescription("Bus device simulator");
    parser.addHelpOption();
    parser.addOptions({
        {"tty", "Serial device to use instead of a new pseudo-terminal.", "path"},
        {"speed", "Speed selector of a real tty (1, 2, 3 or other).", "selector", "0"},
        {"device", "Play a generic device at this address (repeatable).", "addr"},
        {"post", "Play a wash post: ADDR[:VERSION[:BOARD]] (repeatable).", "post"},
        {"dust", "Play a vacuum post: ADDR[:new|old[:v1]] (repeatable).", "dust"},
        {"dev-version",
         "The station's \"dev_version\": 0 gives the long status reply of the posts.", "value",
         "0"},
        {"reply", "Reply data of a code: ADDR:CODE:HEX (repeatable).", "reply"},
        {"fault",
         "Faults of a device: ADDR:noanswer|badcrc|delay=MS|split=N,N@MS|garbage=HEX, "
         "joined by '+' (repeatable).",
         "faults"},
        {"attention", "Answer broadcast calls: ADDR:BITS (repeatable).", "attention"},
        {"verbose", "Print every packet received."},
        {"link", "Also make the station's path reachable under this name (a symbolic link).",
         "path"},
        {"demo", "Customers come to the wash posts now and then: money, programs, pauses."},
        {"desk-reader-link",
         "Also play the desk RFID reader on a pseudo-terminal reachable under this name; with "
         "--demo a card is laid on it now and then.",
         "path"},
    });
    // Ends the program itself for --help or an unknown option, so the code below sees only known
    // options.
    parser.process(app);

    devsim::TDeviceSimulator sim;
    QString error;
    if (!sim.Open(parser.value("tty"), PortBaudRate(parser.value("speed").toInt()), &error)) {
        std::fprintf(stderr, "devsim: %s\n", qPrintable(error));
        return 1;
    }
    for (const QString& text : parser.values("device")) {
        quint8 addr = 0;
        if (!ParseByte(text, &addr) || addr == 0 || addr > bus::kMaxDeviceAddr) {
            std::fprintf(stderr, "devsim: bad address %s\n", qPrintable(text));
            return 2;
        }
        sim.AddGenericDevice(addr);
    }
    for (const QString& text : parser.values("post")) {
        // One --dev-version holds for all wash posts. Text that is no number also reads as 0 and
        // selects the long status.
        if (!AddPost(sim, text, parser.value("dev-version").toInt() == 0)) {
            std::fprintf(stderr, "devsim: bad post %s\n", qPrintable(text));
            return 2;
        }
    }
    for (const QString& text : parser.values("dust")) {
        if (!AddDust(sim, text)) {
            std::fprintf(stderr, "devsim: bad vacuum post %s\n", qPrintable(text));
            return 2;
        }
    }
    for (const QString& text : parser.values("reply")) {
        if (!ApplyReply(sim, text)) {
            std::fprintf(stderr, "devsim: bad reply %s\n", qPrintable(text));
            return 2;
        }
    }
    for (const QString& text : parser.values("fault")) {
        if (!ApplyFault(sim, text)) {
            std::fprintf(stderr, "devsim: bad fault %s\n", qPrintable(text));
            return 2;
        }
    }
    for (const QString& text : parser.values("attention")) {
        quint8 addr = 0;
        quint8 bits = 0;
        // The second section takes everything after the first colon, so "5:1:2" fails on "1:2"
        // instead of dropping the last part.
        if (!ParseByte(text.section(':', 0, 0), &addr) || !ParseByte(text.section(':', 1), &bits)) {
            std::fprintf(stderr, "devsim: bad attention %s\n", qPrintable(text));
            return 2;
        }
        // TSimDevice does not count -1 down, so the request stays up call after call.
        sim.SetAttention(addr, bits, -1);
    }
    if (parser.isSet("verbose")) {
        sim.SetObserver([](const devsim::TReceivedPacket& APacket) {
            const auto* bytes = reinterpret_cast<const quint8*>(APacket.Bytes.constData());
            std::printf("%s%s%s\n", qPrintable(bus::Dump(bytes, int(APacket.Bytes.size()))),
                        APacket.CrcOk ? "" : " BAD CRC", APacket.Answered ? " answered" : "");
            // Output to a pipe or file is buffered in blocks; the flush shows each packet when it
            // arrives.
            std::fflush(stdout);
        });
    }
    if (parser.isSet("link")) {
        const QString link = parser.value("link");
        // QFile::link does not overwrite, so whatever already has this name is removed first. The
        // result is ignored because on a first run there is nothing to remove.
        QFile::remove(link);
        if (!QFile::link(sim.StationPath(), link)) {
            std::fprintf(stderr, "devsim: cannot link %s\n", qPrintable(link));
            return 1;
        }
    }
    // Reads the addresses of wash and vacuum posts again from the option texts for the demo. These
    // texts have already passed AddPost or AddDust, so their first part parses here too.
    QList<quint8> posts;
    for (const QString& text : parser.values("post")) {
        quint8 addr = 0;
        if (ParseByte(text.section(':', 0, 0), &addr)) {
            posts.append(addr);
        }
    }
    for (const QString& text : parser.values("dust")) {
        quint8 addr = 0;
        if (ParseByte(text.section(':', 0, 0), &addr)) {
            posts.append(addr);
        }
    }
    // Declared outside the condition so that the customers live through app.exec(), and after sim
    // so that they are destroyed before it.
    std::unique_ptr<devsim::TDemoCustomers> customers;
    if (parser.isSet("demo")) {
        customers = std::make_unique<devsim::TDemoCustomers>(sim, posts);
    }
    // Declared before the timer, whose callback holds a reference to it: the timer is destroyed
    // first and cannot fire on a dead reader.
    devsim::TSimDeskReader deskReader;
    QTimer deskCards;
    if (parser.isSet("desk-reader-link")) {
        const QString link = parser.value("desk-reader-link");
        QFile::remove(link);
        if (!deskReader.Open(&error) || !QFile::link(deskReader.StationPath(), link)) {
            std::fprintf(stderr, "devsim: no desk reader at %s %s\n", qPrintable(link),
                         qPrintable(error));
            return 1;
        }
        if (parser.isSet("demo")) {
            // A few loyalty cards take turns on the reader.
            QObject::connect(&deskCards, &QTimer::timeout, [&deskReader] {
                static const quint32 cards[] = {0x00A1B2C3, 0x00102030, 0x00ABCDEF};
                static int next = 0;
                // next is static and keeps its place between timeouts, so the indexes run 0, 1, 2,
                // 0 and so on.
                deskReader.PresentCard(cards[next++ % 3]);
            });
            deskCards.start(kDemoCardIntervalMs);
        }
    }
    // Tells the user or a calling script which path to open. The flush is needed because
    // app.exec() then blocks and a piped reader would see nothing.
    std::printf("%s\n", qPrintable(sim.StationPath()));
    std::fflush(stdout);
    sim.Start();
    return app.exec();
}
