#pragma once
// What the lists of equal rows (DListBox, CRecordList) share: how far they scroll, where a row
// must scroll to be seen, where the selection keys lead, what a wheel turn scrolls, and what
// an event to the in-place editor means.
class QEvent;
class QWheelEvent;

namespace kv {

class ListRows {
public:
    static constexpr int kScrollBarWidth = 8;
    // The key moves no selection.
    static constexpr int kNoMove = -2;

    enum class EditorAction {
        None,
        EndKeep,   // Enter: keep the text (the event is used up)
        EndDrop,   // Escape: drop it (used up)
        Swallow,   // Enter or Escape offered as a shortcut: no default button may take it
        FocusLost  // keep the text; the event goes on
    };

    static int MaxScroll(int count, int rowHeight, int viewHeight);
    // The scroll offset that shows the whole row; `offset` when it already does.
    static int Reveal(int index, int offset, int rowHeight, int viewHeight);
    // The row Up, Down, Page Up, Page Down, Home or End leads to from `current` (-1: none
    // selected, which they all leave for the first row but End); kNoMove for other keys.
    static int KeyTarget(int key, int current, int count, int page);
    static int WheelPixels(const QWheelEvent& event, int rowHeight);
    static EditorAction ForEditor(const QEvent& event);
};

}  // namespace kv
