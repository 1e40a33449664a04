#pragma once

#include <QHash>
#include <QWidget>

// A text field of the status bar. Its figures change many times a second
// while data arrives; a label asks its window to lay itself out again at every
// change, which costs more than the rest of the update. This field asks for
// that only when its text needs more room than it already has, and so its
// width only grows.
class TStatusField : public QWidget {
public:
    explicit TStatusField(const QString& text, QWidget* parent = nullptr);

    QString Text() const { return FText; }
    void SetText(const QString& text);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    int TextWidth();

    QString FText;
    int FHintWidth = 0;
    // Widths of texts shown: the figures repeat, measuring a text costs a
    // layout of it.
    QHash<QString, int> FWidths;
};
