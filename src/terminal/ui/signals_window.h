#pragma once

#include <QLabel>
#include <QWidget>
#include <array>

class TComPort;
class TErrorReporter;

// A round lamp of one modem line.
class TLamp : public QLabel {
    Q_OBJECT

public:
    enum TState { Unknown, On, Off };

    explicit TLamp(const QString& caption, QWidget* parent = nullptr);
    TState State() const { return FState; }
    void SetState(TState state);

signals:
    void Clicked();

protected:
    void mousePressEvent(QMouseEvent* event) override;

private:
    TState FState = Unknown;
};

// "Сигналы": the six modem lines. DTR and RTS are switched by a click, the
// four input lines follow the port.
class TfrmSignals : public QWidget {
    Q_OBJECT

public:
    enum TLine { DTR, RTS, CTS, DSR, RING, RLSD };

    TfrmSignals(TComPort* port, const TErrorReporter* reporter, QWidget* parent = nullptr);

    TLamp::TState LampState(TLine line) const { return Lamp(line)->State(); }

    void PortOpened(bool noRtsDtr, bool dtr, bool rts);
    void InputLines(bool cts, bool dsr, bool ring, bool rlsd);
    void ListeningStopped();
    void PortClosed();

    void DtrClick();
    void RtsClick();
    void InputLineClick();

signals:
    void Hidden();

protected:
    void hideEvent(QHideEvent* event) override;

private:
    TLamp* Lamp(TLine line) const { return FLamps[static_cast<size_t>(line)]; }
    void SwitchLine(TLine line);

    TComPort* FPort;
    const TErrorReporter* FReporter;
    std::array<TLamp*, 6> FLamps{};
};
