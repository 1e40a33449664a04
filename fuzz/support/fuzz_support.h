#pragma once

#include <QByteArray>
#include <QString>
#include <cstddef>
#include <cstdint>

// Helpers shared by the fuzz targets.
namespace fuzz {

// Creates the core application once (code under test posts events and reads
// the application's settings) and silences Qt's own messages about bad input,
// which would otherwise flood the fuzzer's output.
void StartApplication();

// Runs the events posted while an input was handled.
void RunEvents();

// An input read from front to back, so that seed inputs can be written by
// hand or by a script: a choice takes one byte (two when it has more than 256
// outcomes), a piece of bytes takes its length first. A used-up input gives
// zeros and empty pieces.
class TInput {
public:
    TInput(const uint8_t* AData, size_t ASize) : FData(AData), FSize(ASize) {}

    size_t Remaining() const { return FSize - FPos; }
    quint8 Byte();
    bool Bool() { return (Byte() & 1) != 0; }
    // A value from `AFirst` to `ALast`.
    int Range(int AFirst, int ALast);
    // A length from 0 to `AMax`, then that many bytes (fewer at the end).
    QByteArray Bytes(int AMax);
    QByteArray Rest();

private:
    const uint8_t* FData;
    size_t FSize;
    size_t FPos = 0;
};

// The whole input as bytes.
inline QByteArray AsBytes(const uint8_t* AData, size_t ASize) {
    return QByteArray(reinterpret_cast<const char*>(AData), static_cast<qsizetype>(ASize));
}

// Stops the run with a message when a property of the code under test does
// not hold: libFuzzer keeps the input that broke it.
void Check(bool ACondition, const char* AWhat);

} // namespace fuzz
