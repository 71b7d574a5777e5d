#pragma once
// Where each key of the keyboard's matrix picks its colour from the music visualiser's
// picture, given the layout's matrix rows R and columns C.
#include <cstdint>
#include <vector>

#include "lighting/VisualizerImage.h"

namespace kv {

class KeyMatrixSampler {
public:
    // rows, columns: the layout's matrix size (R up to 8, C up to 32 on the keyboards so far;
    // larger sizes still map inside the picture). Either 0 or below gives no sampling.
    KeyMatrixSampler(int rows, int columns);

    // Picture row of matrix row i: integer part of i * (62 div R) + 2 + (62 div R) * 0.5.
    const std::vector<int>& RowMap() const { return rowmap_; }
    // Picture column of matrix column j: j * (255 div C).
    const std::vector<int>& ColMap() const { return colmap_; }

    bool Empty() const { return rowmap_.empty() || colmap_.empty(); }

    // The colour of matrix position (row, column); 0 (black) outside the matrix.
    uint32_t Colour(const VisualizerImage& image, int row, int column) const;

private:
    std::vector<int> rowmap_;
    std::vector<int> colmap_;
};

}  // namespace kv
