#pragma once

#include <QByteArray>
#include <QString>

// A pseudo-terminal pair: the test holds the master side and plays the
// device; the program under test opens SlavePath() as its serial port.
class TPtyPair {
public:
    TPtyPair();
    ~TPtyPair();
    TPtyPair(const TPtyPair&) = delete;
    TPtyPair& operator=(const TPtyPair&) = delete;

    const QString& SlavePath() const { return FSlavePath; }

    void Write(const QByteArray& data);
    // Reads until `count` bytes have come or `timeoutMs` has passed.
    QByteArray Read(qsizetype count, int timeoutMs = 3000);
    // Everything that comes within `ms`.
    QByteArray ReadFor(int ms);
    // The peer goes away: the port side sees a hang-up.
    void CloseMaster();

private:
    int FMaster = -1;
    QString FSlavePath;
};
