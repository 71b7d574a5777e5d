#pragma once
// keyvanectl's macro commands on the macro page: the listing and the macro files, the ways the
// page's import and export buttons go, without the dialogs.
#include <string>

#include "ui/PageContext.h"

namespace kv {

namespace control {
struct Reply;
struct Request;
}  // namespace control

class MacroCommands {
public:
    explicit MacroCommands(PageContext& context) : context_(context) {}

    // False for a command that is not the macro page's.
    bool Handle(const control::Request& request, control::Reply& reply);

private:
    std::string ShownName(const std::string& stored) const;
    void List(control::Reply& reply);
    void Export(const std::string& which, const std::string& path, control::Reply& reply);
    void Import(const std::string& path, control::Reply& reply);

    PageContext& context_;
};

}  // namespace kv
