/*
 * Paints the tile pictures with QPainter on a transparent square pixmap. PostIcon sets up
 * smoothing, opacity and an empty pen, then picks a helper or draws the shape itself; the helpers
 * scale their shapes from the side length.
 */
#include "devices/post/ui/post_icons.h"

#include <QPainter>
#include <QPainterPath>

namespace {

void DrawEngine(QPainter& p, int s) {
    p.setBrush(QColor(90, 90, 90));
    p.drawEllipse(QRectF(s * 0.15, s * 0.15, s * 0.7, s * 0.7));
    p.setBrush(QColor(240, 200, 0));
    p.drawEllipse(QRectF(s * 0.4, s * 0.4, s * 0.2, s * 0.2));
}

void DrawWinter(QPainter& p, int s) {
    // The caller leaves the painter without a pen, so the lines need their own; at size 16 it is 2
    // pixels wide.
    p.setPen(QPen(QColor(0, 120, 220), s / 8.0));
    const QPointF c(s / 2.0, s / 2.0);
    for (int i = 0; i < 3; ++i) {
        // Saving and restoring keeps each turn independent: the lines lie at 0, 60 and 120 degrees
        // and cross as six rays. Without it both shift and rotation would add up.
        p.save();
        p.translate(c);
        p.rotate(60.0 * i);
        p.drawLine(QPointF(-s * 0.4, 0), QPointF(s * 0.4, 0));
        p.restore();
    }
}

void DrawWater(QPainter& p, int s) {
    QPainterPath drop;
    drop.moveTo(s / 2.0, s * 0.1);
    // The curve only leans towards its control point: at half way x is 0.7 of the side, not 0.9.
    // The second curve mirrors it and closes the drop.
    drop.quadTo(s * 0.9, s * 0.6, s / 2.0, s * 0.9);
    drop.quadTo(s * 0.1, s * 0.6, s / 2.0, s * 0.1);
    p.setBrush(QColor(30, 144, 255));
    p.drawPath(drop);
}

void DrawText(QPainter& p, int s, const QColor& AFill, const QString& AText) {
    p.setBrush(AFill);
    p.drawRoundedRect(QRectF(1, 1, s - 2, s - 2), 3, 3);
    QFont font = p.font();
    // Multiplying before dividing keeps the integer result useful: size 16 gives 10 pixels, and
    // the floor of 6 keeps tiny icons drawable.
    font.setPixelSize(qMax(6, s * 2 / 3));
    font.setBold(true);
    p.setFont(font);
    p.setPen(Qt::white);
    p.drawText(QRectF(0, 0, s, s), Qt::AlignCenter, AText);
}

} // namespace

QPixmap PostIcon(TPostIcon AIcon, int ASize, bool ADimmed) {
    QPixmap pixmap(ASize, ASize);
    // A new pixmap has undefined contents, so it must be cleared before painting.
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    if (ADimmed) {
        p.setOpacity(0.3);
    }
    p.setPen(Qt::NoPen);
    // Every TPostIcon value has a case; a new one without a case would yield an empty transparent
    // picture.
    switch (AIcon) {
    case TPostIcon::Engine:
        DrawEngine(p, ASize);
        break;
    case TPostIcon::Winter:
        DrawWinter(p, ASize);
        break;
    case TPostIcon::Water:
        DrawWater(p, ASize);
        break;
    case TPostIcon::Test:
        DrawText(p, ASize, QColor(128, 0, 128), "T");
        break;
    case TPostIcon::Error:
        DrawText(p, ASize, QColor(220, 0, 0), "!");
        break;
    case TPostIcon::NoError:
        DrawText(p, ASize, QColor(0, 150, 0), "✓");
        break;
    case TPostIcon::Payment1:
        DrawText(p, ASize, QColor(0, 128, 0), "1");
        break;
    case TPostIcon::Payment2:
        DrawText(p, ASize, QColor(0, 0, 200), "2");
        break;
    case TPostIcon::Payment3:
        DrawText(p, ASize, QColor(200, 100, 0), "3");
        break;
    case TPostIcon::PaymentOther:
        DrawText(p, ASize, QColor(128, 128, 128), "-");
        break;
    case TPostIcon::Online:
        p.setBrush(QColor(0, 180, 0));
        p.drawEllipse(QRectF(ASize * 0.15, ASize * 0.15, ASize * 0.7, ASize * 0.7));
        break;
    case TPostIcon::NoLink:
        DrawText(p, ASize, QColor(160, 0, 0), "×");
        break;
    case TPostIcon::Unknown:
        DrawText(p, ASize, QColor(128, 128, 128), "?");
        break;
    }
    return pixmap;
}
