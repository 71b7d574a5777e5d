#pragma once
// Draws a keyboard picture from a layout: the plate, and every key at its rectangle with
// its label.
#include "model/LayoutDescription.h"

#include <QImage>
#include <QString>

namespace kv::skin {

// The picture at `scale` times the layout's size; null when the layout has no picture size.
QImage PaintKeyboard(const LayoutPicture& picture, double scale);

// The file name the program will ask for ("keyboard/<image>"), or empty when the image
// name would leave the keyboard folder (absolute, or with "..").
QString KeyboardImageName(const std::string& image);

}  // namespace kv::skin
