#pragma once

#include <QString>

class QWidget;

// The message boxes the main window shows the operator. Tests answer them
// without a screen.
class TOperatorMessages {
public:
    virtual ~TOperatorMessages() = default;

    // An error box with a single Cancel button.
    virtual void Error(const QString& text) = 0;
    // A Yes/No question; true for Yes.
    virtual bool Confirm(const QString& text) = 0;
};

// The message boxes on the screen.
class TMessageBoxes : public TOperatorMessages {
public:
    explicit TMessageBoxes(QWidget* parent) : FParent(parent) {}

    void Error(const QString& text) override;
    bool Confirm(const QString& text) override;

private:
    QWidget* FParent;
};
