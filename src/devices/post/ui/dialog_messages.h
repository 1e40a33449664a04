#pragma once

#include <QString>

class QWidget;

// The message boxes of the post dialogs. Tests answer them without a screen.
class TDialogMessages {
public:
    enum class TAnswer { Yes, No, Cancel };

    virtual ~TDialogMessages() = default;

    virtual void Info(const QString& AText) = 0;
    // An error box with a single Cancel button.
    virtual void Error(const QString& AText) = 0;
    // A Yes/No question; true for Yes.
    virtual bool Confirm(const QString& AText) = 0;
    // A Yes/No/Cancel question.
    virtual TAnswer Ask(const QString& AText) = 0;
};

// The message boxes on the screen.
class TDialogMessageBoxes : public TDialogMessages {
public:
    explicit TDialogMessageBoxes(QWidget* AParent) : FParent(AParent) {}

    void Info(const QString& AText) override;
    void Error(const QString& AText) override;
    bool Confirm(const QString& AText) override;
    TAnswer Ask(const QString& AText) override;

private:
    QWidget* FParent;
};
