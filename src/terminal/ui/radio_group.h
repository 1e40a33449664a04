#pragma once

#include <QGroupBox>

class QButtonGroup;

// A framed group of radio buttons with one chosen item.
class TRadioGroup : public QGroupBox {
    Q_OBJECT

public:
    TRadioGroup(const QString& caption, const QStringList& items, QWidget* parent = nullptr);

    int ItemIndex() const;
    void SetItemIndex(int index);
    QString ItemCaption(int index) const;

signals:
    void Changed(int index);

private:
    QButtonGroup* FGroup;
};
