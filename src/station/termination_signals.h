#pragma once

#include <QObject>

class QSocketNotifier;

// Turns SIGTERM and SIGINT into a Qt signal on the main thread, so that a
// service manager or a terminal stops the station the way its close button
// does. One instance per process.
class TTerminationSignals : public QObject {
    Q_OBJECT

public:
    explicit TTerminationSignals(QObject* parent = nullptr);
    ~TTerminationSignals() override;

    // False when the handlers could not be installed.
    bool IsInstalled() const { return FInstalled; }

signals:
    void TerminationRequested();

private:
    void OnSignalPipe();

    QSocketNotifier* FNotifier = nullptr;
    bool FInstalled = false;
};
