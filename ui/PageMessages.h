#pragma once
// Window messages one page posts for another; the window's dispatch table routes them.
namespace kv {

// The current profile's assignments changed behind the key page (a macro was deleted, renamed
// or edited): it shows them again and hands them to the key filter.
constexpr unsigned kMsgAssignmentsChanged = 0x0724;
// Macros were added behind the macro page (a profile import): it rebuilds its list and shows
// the macro of lParam when that is one of them.
constexpr unsigned kMsgMacrosChanged = 0x0725;
// The profile was reset or the defaults restored: the lighting page's custom colour set list
// goes back to its first set.
constexpr unsigned kMsgFirstCustomSet = 0x0726;

}  // namespace kv
