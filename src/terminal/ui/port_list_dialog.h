#pragma once

#include "terminal/core/port_list.h"

#include <QDialog>

class QTreeWidget;

// "Последовательные порты компьютера": the serial ports with whether each
// one is free.
class TfrmGetPorts : public QDialog {
    Q_OBJECT

public:
    // `extraPaths` are listed too (a path typed by hand).
    explicit TfrmGetPorts(const QStringList& extraPaths, QWidget* parent = nullptr);

    // Lists and probes the ports again.
    void btnRefreshClick();
    int PortCount() const;
    QString PortStatus(int row) const;
    void SelectRow(int row);
    // The port chosen with OK.
    const QString& SelectedPort() const { return FSelected; }

    void accept() override;

private:
    QStringList FExtraPaths;
    QTreeWidget* FList;
    QString FSelected;
};
