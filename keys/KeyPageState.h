#pragma once
// What the profile list and the key-assignment page share: the profile shown and carried out,
// its Fn layer (always 0 here) and the key last clicked on the picture.
namespace kv {

struct KeyPageState {
    int profile = 1;  // until the list is first built
    int layer = 0;
    int selected_key = 0;  // 0: none
};

}  // namespace kv
