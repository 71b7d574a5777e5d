#pragma once
// Reduces a picture to at most 256 colours, so that it is saved as a palette PNG and the
// program can keep it decoded at a byte a pixel. The skin pictures are flat shapes and
// anti-aliased text in a few hundred shades: the nearest of 256 is not to be told apart.
#include <QImage>

namespace kv::skin {

class PaletteReducer {
public:
    // An Indexed8 picture of the same size whose colour table holds at most `colours` entries
    // (1..256); the picture's own colours when it has no more than that, else the centres of
    // a weighted k-means. Null for a null picture.
    static QImage Reduce(const QImage& picture, int colours = 256);
};

}  // namespace kv::skin
