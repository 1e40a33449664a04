#pragma once

#include "data/rfid_card.h"

#include <QString>
#include <QtGlobal>

class TFrameDevice;

// The fiscal register as the posts' money needs it: one receipt with one item.
class TPostFiscalRegister {
public:
    virtual ~TPostFiscalRegister() = default;
    virtual void DoCheck(qint32 ASumma, int APaymentType, const QString& APrintStr) = 0;
};

// The operator's new-card dialog, opened for a card a post read twice.
class TPostNewCardDialog {
public:
    virtual ~TPostNewCardDialog() = default;
    virtual bool IsShown() const = 0;
    // Opens the dialog for the post and a card record (number set, key 0).
    virtual void ShowDialog(TFrameDevice& APost, const TRFIDCard& ACard) = 0;
};

// The posts' receipts, printed by the station's fiscal register.
class TPostFiscalReceipts : public TPostFiscalRegister {
public:
    void DoCheck(qint32 ASumma, int APaymentType, const QString& APrintStr) override;
};

// The new-card "dialog" while the station has no card windows (before its
// database opens and after it closed): says in the link log that the card
// was not added.
class TPostNoNewCardDialog : public TPostNewCardDialog {
public:
    bool IsShown() const override { return false; }
    void ShowDialog(TFrameDevice& APost, const TRFIDCard& ACard) override;
};
