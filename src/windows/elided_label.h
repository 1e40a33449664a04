#pragma once

#include <QLabel>

// A one-line label that never overflows its place: a text wider than the
// label is cut with "…", and the whole text is then its tooltip (after the
// label's own hint, if it has one). It may shrink below its text's width.
class TElidedLabel : public QLabel {
    Q_OBJECT

public:
    explicit TElidedLabel(QWidget* AParent = nullptr);
    explicit TElidedLabel(const QString& AText, QWidget* AParent = nullptr);

    // The tooltip the label shows whether or not its text is cut.
    void SetHint(const QString& AHint);
    // True when the text does not fit the label's width.
    bool IsElided() const;

    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* AEvent) override;
    bool event(QEvent* AEvent) override;

private:
    QString ShownText() const;

    QString FHint;
};
