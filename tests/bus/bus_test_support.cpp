/*
 * Waits for conditions while keeping the event loop running, and turns the shared link log into
 * lines a test can count. Lines rereads the whole file on each call, so counts can grow while a
 * link thread is writing.
 */
#include "bus_test_support.h"

#include "data/text_logs.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QThread>

// A condition that already holds returns without processing events; after the timeout it is tested
// one last time.
bool WaitUntil(const std::function<bool()>& ACondition, int ATimeoutMs) {
    QElapsedTimer timer;
    timer.start();
    while (!ACondition()) {
        if (timer.elapsed() > ATimeoutMs) {
            return ACondition();
        }
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        QThread::msleep(1);
    }
    return true;
}

TLinkLogCapture::TLinkLogCapture() {
    Logs().Open(FFolder.Path(), true, nullptr);
}

TLinkLogCapture::~TLinkLogCapture() {
    Logs().Close();
}

QStringList TLinkLogCapture::Lines() const {
    QFile file(Logs().LinkLogFileName());
    if (!file.open(QIODevice::ReadOnly)) {
        return {};
    }
    QStringList lines;
    for (const QString& line : QString::fromUtf8(file.readAll()).split('\n')) {
        // "HHmmss.zzz " in front of every line.
        if (line.size() > 11) {
            // Shorter lines, such as the empty piece after the last newline, are dropped.
            lines.append(line.mid(11));
        }
    }
    return lines;
}

// Counts matching lines, not occurrences within a line.
int TLinkLogCapture::Count(const QString& AText) const {
    int count = 0;
    for (const QString& line : Lines()) {
        if (line.contains(AText)) {
            ++count;
        }
    }
    return count;
}
