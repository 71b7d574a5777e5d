#pragma once
// The colours of the dark look, used where the toolkit draws vector parts itself. The
// skin generator draws the images with the same values, so both agree.
#include <QColor>

namespace kv::theme {

inline QColor Base() { return QColor(0x12, 0x15, 0x1a); }
inline QColor Panel() { return QColor(0x19, 0x1e, 0x25); }
inline QColor Raised() { return QColor(0x22, 0x29, 0x31); }
inline QColor Line() { return QColor(0x2c, 0x35, 0x3f); }
inline QColor Text() { return QColor(0xe6, 0xed, 0xf3); }
inline QColor TextDim() { return QColor(0x8b, 0x97, 0xa3); }
inline QColor Accent() { return QColor(0x2d, 0xd4, 0xbf); }
inline QColor AccentDeep() { return QColor(0x0f, 0x9e, 0x8e); }
inline QColor Danger() { return QColor(0xf0, 0x52, 0x52); }

// Family used for every text; DejaVu Sans is always installed with the program.
inline const char* FontFamily() { return "DejaVu Sans"; }

}  // namespace kv::theme
