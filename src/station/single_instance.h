#pragma once

#include <QLockFile>
#include <QObject>
#include <QString>
#include <memory>

class QLocalServer;

// Keeps the station to one running process per data folder. The first
// process holds a lock file and listens on a local socket; a second one sends
// "activate" to it and ends.
class TSingleInstance : public QObject {
    Q_OBJECT

public:
    // `key` names the instance (the data folder); equal keys exclude each
    // other.
    explicit TSingleInstance(const QString& key, QObject* parent = nullptr);
    ~TSingleInstance() override;

    // True when this process is now the only one. Otherwise the running
    // process was asked to come to the front (when it could be reached).
    bool Acquire();

signals:
    // Another start asked this process to show its main window.
    void ActivateRequested();

private:
    void OnNewConnection();
    bool NotifyRunningInstance() const;

    QString FServerName;
    std::unique_ptr<QLockFile> FLock;
    QLocalServer* FServer = nullptr;
};
