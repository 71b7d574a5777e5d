#include "lighting/KeyMatrixSampler.h"

namespace kv {

KeyMatrixSampler::KeyMatrixSampler(int rows, int columns) {
    if (rows <= 0 || columns <= 0) return;
    // Rows are spaced over picture rows 2..63 and each key reads the middle of its band;
    // columns start at the left edge.
    const int band = 62 / rows;
    rowmap_.reserve(rows);
    for (int i = 0; i < rows; ++i) rowmap_.push_back(static_cast<int>(i * band + 2 + band * 0.5));
    const int step = 255 / columns;
    colmap_.reserve(columns);
    for (int j = 0; j < columns; ++j) colmap_.push_back(j * step);
}

uint32_t KeyMatrixSampler::Colour(const VisualizerImage& image, int row, int column) const {
    if (row < 0 || column < 0 || row >= static_cast<int>(rowmap_.size()) || column >= static_cast<int>(colmap_.size()))
        return 0;
    return image.At(rowmap_[row], colmap_[column]);
}

}  // namespace kv
