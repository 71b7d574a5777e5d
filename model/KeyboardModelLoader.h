#pragma once
// Puts a layout description into the model state and the pictures, keeping the values of
// sections the file does not have.
#include <string>

#include "model/IModelView.h"
#include "model/KeyboardModel.h"
#include "model/LayoutDescription.h"

namespace kv {

// Applies a parsed layout: page flags and tabs, firmware, lighting, then the key tables and
// the pictures of every page the flags enable.
void ApplyLayout(const LayoutDescription& layout, KeyboardModel& model, IModelView& view);

// Reads, parses and applies the layout file at path. Returns false, changing nothing,
// when the file cannot be read, does not parse or has another root element.
bool LoadKeyboardLayout(const std::string& path, KeyboardModel& model, IModelView& view);

}  // namespace kv
