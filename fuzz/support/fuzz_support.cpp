/*
 * Turns the fuzzer's bytes into choices and supplies the Qt application that the code under test
 * runs in. Each read moves one shared position forward, so equal bytes lead to equal steps.
 */
#include "fuzz_support.h"

#include <QCoreApplication>
#include <algorithm>
#include <cstdio>
#include <cstdlib>

namespace fuzz {

namespace {

void Silent(QtMsgType, const QMessageLogContext&, const QString&) {}

} // namespace

void StartApplication() {
    // QCoreApplication keeps references to argc and argv, so both must outlive it and are static.
    static int argc = 1;
    static char name[] = "fuzz";
    static char* argv[] = {name, nullptr};
    static QCoreApplication* application = nullptr;
    if (application == nullptr) {
        qInstallMessageHandler(Silent);
        application = new QCoreApplication(argc, argv);
    }
}

void RunEvents() {
    QCoreApplication::processEvents();
    QCoreApplication::sendPostedEvents();
}

quint8 TInput::Byte() {
    return FPos < FSize ? FData[FPos++] : 0;
}

int TInput::Range(int AFirst, int ALast) {
    const unsigned span = unsigned(ALast - AFirst) + 1;
    unsigned value = Byte();
    if (span > 256) {
        // The first byte becomes the high one: Range(0, 300) on bytes 1 and 44 gives 256 + 44 =
        // 300.
        value = (value << 8) | Byte();
    }
    return AFirst + int(value % span);
}

QByteArray TInput::Bytes(int AMax) {
    const size_t count = std::min(size_t(Range(0, AMax)), Remaining());
    const QByteArray bytes(reinterpret_cast<const char*>(FData + FPos), qsizetype(count));
    FPos += count;
    return bytes;
}

QByteArray TInput::Rest() {
    const QByteArray bytes(reinterpret_cast<const char*>(FData + FPos), qsizetype(Remaining()));
    FPos = FSize;
    return bytes;
}

void Check(bool ACondition, const char* AWhat) {
    if (!ACondition) {
        // Unlike assert, this also stops builds with NDEBUG.
        std::fprintf(stderr, "fuzz property broken: %s\n", AWhat);
        std::abort();
    }
}

} // namespace fuzz
