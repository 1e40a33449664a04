#pragma once

#include <QString>

class QWidget;

// The message boxes and file choices of the card and report windows. Tests
// answer them without a screen.
class TWindowMessages {
public:
    virtual ~TWindowMessages() = default;

    virtual void Information(const QString& AText) = 0;
    virtual void Warning(const QString& AText) = 0;
    // An error box with a single Cancel button.
    virtual void Error(const QString& AText) = 0;
    // A Yes/No question; true for Yes.
    virtual bool Confirm(const QString& AText) = 0;
    // A file to write or to read; empty when the operator cancelled.
    virtual QString SaveFileName(const QString& ATitle, const QString& AFilter) = 0;
    virtual QString OpenFileName(const QString& ATitle, const QString& AFilter) = 0;
};

// The boxes and file dialogs on the screen.
class TWindowMessageBoxes : public TWindowMessages {
public:
    explicit TWindowMessageBoxes(QWidget* AParent) : FParent(AParent) {}

    void Information(const QString& AText) override;
    void Warning(const QString& AText) override;
    void Error(const QString& AText) override;
    bool Confirm(const QString& AText) override;
    QString SaveFileName(const QString& ATitle, const QString& AFilter) override;
    QString OpenFileName(const QString& ATitle, const QString& AFilter) override;

private:
    QWidget* FParent;
};
