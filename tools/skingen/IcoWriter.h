#pragma once
// Writes a Windows icon file whose entries are PNG images (the form for 256-pixel icons).
#include <QByteArray>
#include <QImage>

#include <vector>

namespace kv::skin {

// Square images of 1..256 pixels; empty for none or a bad size.
QByteArray EncodeIco(const std::vector<QImage>& images);

}  // namespace kv::skin
