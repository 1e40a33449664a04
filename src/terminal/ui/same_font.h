#pragma once

#include <QFont>
#include <optional>

// Whether `font` is the font `known` was taken from: equal, and with the same
// properties set (two equal fonts that set different properties resolve
// differently against another font). The cell painters keep what they
// measured or laid out in a font until it changes.
inline bool IsSameFont(const QFont& font, const QFont& known) {
    return font == known && font.resolveMask() == known.resolveMask();
}

inline bool IsSameFont(const QFont& font, const std::optional<QFont>& known) {
    return known && IsSameFont(font, *known);
}
