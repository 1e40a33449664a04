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
    PaymentOther
};

QPixmap PostIcon(TPostIcon AIcon, int ASize = 16);
