#pragma once

#include <QDialog>

class QCheckBox;
class QComboBox;
class TPortPrm;

// "Выбор и настройка порта": the port's name and line settings.
class TfrmCommSettings : public QDialog {
    Q_OBJECT

public:
    explicit TfrmCommSettings(QWidget* parent = nullptr);

    void Load(const TPortPrm& prm);
    // Empty when the port can use the chosen values, otherwise why not.
    QString Refusal() const;
    // Sets the values on `prm`; false (nothing set) when they are refused.
    bool Store(TPortPrm& prm) const;

    // Opens the port list and takes its choice into cmbName.
    void btnBrowseClick();
    // Selects `name` in cmbName, adding it first when it is missing.
    void SelectName(const QString& name);

    QComboBox* cmbName;
    QComboBox* cmbBaudRate;
    QComboBox* cmbByteSize;
    QComboBox* cmbParity;
    QComboBox* cmbStopBits;
    QComboBox* cmbControl;
    QCheckBox* chbRTS;
    QCheckBox* chbDTR;
    QCheckBox* chbNoChange;

    // Settings the port cannot use keep the dialog open.
    void accept() override;
};
