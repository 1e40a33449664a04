#pragma once

#include "terminal/core/data_forms.h"

#include <QWidget>
#include <functional>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class TRadioGroup;

// A write panel: something to send and its "Запись" button.
class TWritePanel : public QWidget {
    Q_OBJECT

public:
    using TFormSource = std::function<TDataForm()>;

    TWritePanel(TFormSource form, QWidget* parent = nullptr);

    QPushButton* WriteButton() const { return FWriteButton; }
    // The text to send, in the input form.
    virtual QString SendText() const = 0;

protected:
    QPushButton* MakeWriteButton(const QString& objectName);
    TDataForm Form() const { return FForm(); }

private:
    TFormSource FForm;
    QPushButton* FWriteButton = nullptr;
};

// One input line.
class TEasyWritePanel final : public TWritePanel {
    Q_OBJECT

public:
    explicit TEasyWritePanel(TFormSource form, QWidget* parent = nullptr);
    QString SendText() const override;

    QLineEdit* edtWrite;
};

// The detailed composer: main string, checksum, extra string and end of line.
class TExtWritePanel final : public TWritePanel {
    Q_OBJECT

public:
    explicit TExtWritePanel(TFormSource form, QWidget* parent = nullptr);
    QString SendText() const override;

    void btnExtMakeClick();
    // Refreshes the description of the composition and greys out parts that are off.
    void UpdateControls();

    QLineEdit* edtMainStr;
    QCheckBox* chbKS;
    TRadioGroup* rgrKStype;
    QRadioButton* rbtAllChars;
    QRadioButton* rbtRange;
    QLineEdit* edtStartB;
    QLineEdit* edtStopB;
    QCheckBox* chbAddStr;
    QLineEdit* edtAddStr;
    QCheckBox* chbCRLF;
    TRadioGroup* rgrCRLF;
    QLabel* lbRes;
    QComboBox* cmbWrExt;
};

// The M-LINK 5 request frame builder.
class TMLinkPanel final : public TWritePanel {
    Q_OBJECT

public:
    explicit TMLinkPanel(TFormSource form, QWidget* parent = nullptr);
    QString SendText() const override;

    void btnMakeClick();
    QLineEdit* Field(int index) const;

    QComboBox* cmbWrMl;
};
