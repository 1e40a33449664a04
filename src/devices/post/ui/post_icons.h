#pragma once

#include <QPixmap>

// The small pictures of a post tile, painted at run time.
enum class TPostIcon {
    Engine,
    Winter,
    Water,
    Test,
    Error,
    NoError,
    Payment1,
    Payment2,
    Payment3,
    PaymentOther,
    Online,
    NoLink,
    Unknown
};

// `ADimmed` paints the picture faded: the same thing switched off.
QPixmap PostIcon(TPostIcon AIcon, int ASize = 16, bool ADimmed = false);
