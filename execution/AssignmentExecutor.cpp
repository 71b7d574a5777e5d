/*
 * Passes each intercepted key and its press state straight to the macro player.
 */
#include "execution/AssignmentExecutor.h"

#include "execution/MacroPlayer.h"

namespace kv {

int AssignmentExecutor::OnKeyEvent(int keyCode, int, bool pressed) {
    player_.OnKey(keyCode, pressed);
    return 0;
}

}  // namespace kv
