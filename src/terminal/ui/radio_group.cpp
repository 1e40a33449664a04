/*
 * Builds a framed column of radio buttons whose ids in the button group are their positions in the
 * caption list, so the same index serves for setting, reading and the Changed signal.
 */
#include "terminal/ui/radio_group.h"

#include <QAbstractButton>
#include <QButtonGroup>
#include <QRadioButton>
#include <QVBoxLayout>

TRadioGroup::TRadioGroup(const QString& caption, const QStringList& items, QWidget* parent)
    : QGroupBox(caption, parent), FGroup(new QButtonGroup(this)) {
    auto* layout = new QVBoxLayout(this);
    for (int i = 0; i < items.size(); ++i) {
        auto* button = new QRadioButton(items[i]);
        FGroup->addButton(button, i);
        layout->addWidget(button);
    }
    // Chosen before the connection below exists, so construction emits no Changed.
    SetItemIndex(0);
    connect(FGroup, &QButtonGroup::idToggled, this, [this](int id, bool checked) {
        if (checked) {
            emit Changed(id);
        }
    });
}

// Gives -1 when the group was built without items.
int TRadioGroup::ItemIndex() const {
    return FGroup->checkedId();
}

// An index without a button leaves the choice as it was.
void TRadioGroup::SetItemIndex(int index) {
    if (QAbstractButton* button = FGroup->button(index)) {
        button->setChecked(true);
    }
}

QString TRadioGroup::ItemCaption(int index) const {
    const QAbstractButton* button = FGroup->button(index);
    return button != nullptr ? button->text() : QString();
}
