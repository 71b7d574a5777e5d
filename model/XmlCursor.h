#pragma once
// The one element-lookup rule of the program's XML readers: among the children of an
// element, the next element with the wanted name is searched from just after the element
// found last at that level, or from the first child when none was found yet. A failed
// search leaves the position where it was.
#include <cstring>

#include <pugixml.hpp>

namespace kv {

class XmlCursor {
public:
    explicit XmlCursor(pugi::xml_node parent) : parent_(parent) {}

    pugi::xml_node Find(const char* name) {
        pugi::xml_node node = last_ ? last_.next_sibling() : parent_.first_child();
        for (; node; node = node.next_sibling()) {
            if (node.type() == pugi::node_element && std::strcmp(node.name(), name) == 0) {
                last_ = node;
                return node;
            }
        }
        return {};
    }

private:
    pugi::xml_node parent_;
    pugi::xml_node last_;
};

}  // namespace kv
