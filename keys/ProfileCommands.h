#pragma once
// keyvanectl's profile commands on the keys page: the listing, choosing a profile, and the
// profile files. They go the ways the profile list's own buttons go (ProfileList::Use, the
// exchange store and its checks), without the dialogs: a refusal says why instead.
#include <string>

#include "ui/PageContext.h"

namespace kv {

class ProfileList;
struct KeyPageState;
namespace control {
struct Reply;
struct Request;
}  // namespace control

class ProfileCommands {
public:
    ProfileCommands(PageContext& context, KeyPageState& state, ProfileList& list)
        : context_(context), state_(state), list_(list) {}

    // False for a command that is not the keys page's.
    bool Handle(const control::Request& request, control::Reply& reply);

private:
    // The profile a NAME|ID argument means; 0 (and reply refused) when none.
    int Find(const std::string& text, control::Reply& reply);
    std::string ShownName(const std::string& stored) const;
    void Status(control::Reply& reply);
    void List(control::Reply& reply);
    void Use(const std::string& which, control::Reply& reply);
    void Export(const std::string& which, const std::string& path, control::Reply& reply);
    void Import(const std::string& path, control::Reply& reply);

    PageContext& context_;
    KeyPageState& state_;
    ProfileList& list_;
};

}  // namespace kv
