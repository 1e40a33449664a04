/*
 * Shows what the cameras report in two panels, a titled grid of plates and a compact row of link
 * icons with plates. Both build three fixed slots with placeholders in their constructors, and
 * Show then copies a TVideoView into them by index. Plate texts are touched only when they differ,
 * while the icons are drawn anew on each call.
 */
#include "station/ui/video_panels.h"

#include "services/video_timer.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPixmap>

namespace {

// `ImageListVideo`: picture 0 no link, picture 1 on line.
QPixmap VideoPicture(bool AOnline) {
    QPixmap picture(14, 14);
    // A new pixmap has undefined contents, so it is cleared before the circle is drawn.
    picture.fill(Qt::transparent);
    QPainter painter(&picture);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::darkGray);
    painter.setBrush(AOnline ? QColor(Qt::green).darker(120) : QColor(Qt::red));
    // The circle is inset by one pixel so that its smoothed outline is not cut off at the edge.
    painter.drawEllipse(1, 1, 12, 12);
    return picture;
}

// repaint() draws the new text at once instead of waiting for the event loop; the comparison
// avoids that cost when the plate is the same.
void SetIfChanged(QLabel* ALabel, const QString& AText) {
    if (ALabel->text() != AText) {
        ALabel->setText(AText);
        ALabel->repaint();
    }
}

} // namespace

TPlatePanel::TPlatePanel(QWidget* AParent) : QWidget(AParent) {
    setObjectName(QStringLiteral("PanelAutoNomers"));
    auto* layout = new QGridLayout(this);
    layout->setContentsMargins(4, 4, 4, 4);
    auto* title = new QLabel(QStringLiteral("Госномер авто:"), this);
    QFont bold = title->font();
    bold.setBold(true);
    title->setFont(bold);
    layout->addWidget(title, 0, 0, 1, 2);
    const char* captions[] = {"у кассы:", "у терминала:", "у мойки:"};
    for (int i = 0; i < 3; ++i) {
        // Row 0 holds the title, so camera index 0 goes to row 1. The object names count from 1
        // too, which matches PlateLabel(1) returning index 0.
        layout->addWidget(new QLabel(QString::fromUtf8(captions[i]), this), i + 1, 0);
        LabelAutoNumber[size_t(i)] = new QLabel(QStringLiteral("---"), this);
        LabelAutoNumber[size_t(i)]->setFont(bold);
        LabelAutoNumber[size_t(i)]->setObjectName(QStringLiteral("LabelAutoNumber%1").arg(i + 1));
        layout->addWidget(LabelAutoNumber[size_t(i)], i + 1, 1);
    }
}

void TPlatePanel::Show(const TVideoView& AView) {
    for (size_t i = 0; i < 3; ++i) {
        SetIfChanged(LabelAutoNumber[i], AView.Plates[i]);
    }
}

TCameraPanel::TCameraPanel(QWidget* AParent) : QWidget(AParent) {
    setObjectName(QStringLiteral("PanelVideo"));
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    for (size_t i = 0; i < 3; ++i) {
        ImageVideo[i] = new QLabel(this);
        // Until the first Show each camera counts as having no link.
        ImageVideo[i]->setPixmap(VideoPicture(false));
        ImageVideo[i]->setToolTip(QStringLiteral("Нет связи"));
        LabelAutoNomer[i] = new QLabel(QStringLiteral("---"), this);
        layout->addWidget(ImageVideo[i]);
        layout->addWidget(LabelAutoNomer[i]);
    }
}

void TCameraPanel::Show(const TVideoView& AView) {
    for (size_t i = 0; i < 3; ++i) {
        SetIfChanged(LabelAutoNomer[i], AView.Plates[i]);
        ImageVideo[i]->clear();
        ImageVideo[i]->setPixmap(VideoPicture(AView.Online[i]));
        // The tooltip says in words what the icon shows by colour, so both must come from the same
        // flag.
        ImageVideo[i]->setToolTip(AView.Online[i] ? QStringLiteral("Online")
                                                  : QStringLiteral("Нет связи"));
    }
}
