/*
 * Shows key functions as a scrollable grid of tiles grouped under headers, and lets the user mark
 * one with the mouse or the keyboard. Items live in m_items in insertion order. Rebuild derives
 * m_order (the display order, grouped by first appearance of each group), then Layout turns it
 * into m_rows (header and tile rectangles in content coordinates), m_lines (the tiles of each
 * visual line) and, per item, its row, line and column. Painting, hit testing, scrolling and
 * keyboard movement all read these tables, so every change to m_items must end in Rebuild.
 * m_current is the keyboard cursor, m_checked the marked function and m_hot the hovered tile. Only
 * ChooseItem notifies the dialog.
 */
#include "toolkit/KeyFuncControl.h"

#include "toolkit/Theme.h"

#include <QHelpEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QToolTip>
#include <QWheelEvent>

#include <algorithm>

namespace kv {
namespace {

struct BuiltIn {
    int group;
    int value;
    const char* desc;
};

using G = KeyFuncControl;

// The built-in list, in display order within each group. Keyboard keys are HID keyboard
// usages; 232..249 are the program's media and browser codes (the owner replaces their
// texts with translated ones); 500 and above are functions only the keyboard performs.
constexpr BuiltIn kBuiltIns[] = {
    {G::kLetters, 4, "A"},
    {G::kLetters, 5, "B"},
    {G::kLetters, 6, "C"},
    {G::kLetters, 7, "D"},
    {G::kLetters, 8, "E"},
    {G::kLetters, 9, "F"},
    {G::kLetters, 10, "G"},
    {G::kLetters, 11, "H"},
    {G::kLetters, 12, "I"},
    {G::kLetters, 13, "J"},
    {G::kLetters, 14, "K"},
    {G::kLetters, 15, "L"},
    {G::kLetters, 16, "M"},
    {G::kLetters, 17, "N"},
    {G::kLetters, 18, "O"},
    {G::kLetters, 19, "P"},
    {G::kLetters, 20, "Q"},
    {G::kLetters, 21, "R"},
    {G::kLetters, 22, "S"},
    {G::kLetters, 23, "T"},
    {G::kLetters, 24, "U"},
    {G::kLetters, 25, "V"},
    {G::kLetters, 26, "W"},
    {G::kLetters, 27, "X"},
    {G::kLetters, 28, "Y"},
    {G::kLetters, 29, "Z"},

    {G::kDigits, 30, "1"},
    {G::kDigits, 31, "2"},
    {G::kDigits, 32, "3"},
    {G::kDigits, 33, "4"},
    {G::kDigits, 34, "5"},
    {G::kDigits, 35, "6"},
    {G::kDigits, 36, "7"},
    {G::kDigits, 37, "8"},
    {G::kDigits, 38, "9"},
    {G::kDigits, 39, "0"},

    {G::kFunctionKeys, 58, "F1"},
    {G::kFunctionKeys, 59, "F2"},
    {G::kFunctionKeys, 60, "F3"},
    {G::kFunctionKeys, 61, "F4"},
    {G::kFunctionKeys, 62, "F5"},
    {G::kFunctionKeys, 63, "F6"},
    {G::kFunctionKeys, 64, "F7"},
    {G::kFunctionKeys, 65, "F8"},
    {G::kFunctionKeys, 66, "F9"},
    {G::kFunctionKeys, 67, "F10"},
    {G::kFunctionKeys, 68, "F11"},
    {G::kFunctionKeys, 69, "F12"},
    {G::kFunctionKeys, 104, "F13"},
    {G::kFunctionKeys, 105, "F14"},
    {G::kFunctionKeys, 106, "F15"},
    {G::kFunctionKeys, 107, "F16"},
    {G::kFunctionKeys, 108, "F17"},
    {G::kFunctionKeys, 109, "F18"},
    {G::kFunctionKeys, 110, "F19"},
    {G::kFunctionKeys, 111, "F20"},
    {G::kFunctionKeys, 112, "F21"},
    {G::kFunctionKeys, 113, "F22"},
    {G::kFunctionKeys, 114, "F23"},
    {G::kFunctionKeys, 115, "F24"},

    {G::kEditing, 40, "Enter"},
    {G::kEditing, 41, "Esc"},
    {G::kEditing, 42, "Backspace"},
    {G::kEditing, 43, "Tab"},
    {G::kEditing, 44, "Space"},
    {G::kEditing, 73, "Insert"},
    {G::kEditing, 76, "Delete"},

    {G::kNavigation, 74, "Home"},
    {G::kNavigation, 77, "End"},
    {G::kNavigation, 75, "Page Up"},
    {G::kNavigation, 78, "Page Down"},
    {G::kNavigation, 82, "Up"},
    {G::kNavigation, 81, "Down"},
    {G::kNavigation, 80, "Left"},
    {G::kNavigation, 79, "Right"},

    {G::kKeypad, 83, "Num Lock"},
    {G::kKeypad, 84, "Keypad /"},
    {G::kKeypad, 85, "Keypad *"},
    {G::kKeypad, 86, "Keypad -"},
    {G::kKeypad, 87, "Keypad +"},
    {G::kKeypad, 88, "Keypad Enter"},
    {G::kKeypad, 89, "Keypad 1"},
    {G::kKeypad, 90, "Keypad 2"},
    {G::kKeypad, 91, "Keypad 3"},
    {G::kKeypad, 92, "Keypad 4"},
    {G::kKeypad, 93, "Keypad 5"},
    {G::kKeypad, 94, "Keypad 6"},
    {G::kKeypad, 95, "Keypad 7"},
    {G::kKeypad, 96, "Keypad 8"},
    {G::kKeypad, 97, "Keypad 9"},
    {G::kKeypad, 98, "Keypad 0"},
    {G::kKeypad, 99, "Keypad ."},
    {G::kKeypad, 103, "Keypad ="},

    {G::kModifiers, 224, "Left Ctrl"},
    {G::kModifiers, 225, "Left Shift"},
    {G::kModifiers, 226, "Left Alt"},
    {G::kModifiers, 227, "Left Win"},
    {G::kModifiers, 228, "Right Ctrl"},
    {G::kModifiers, 229, "Right Shift"},
    {G::kModifiers, 230, "Right Alt"},
    {G::kModifiers, 231, "Right Win"},
    {G::kModifiers, 57, "Caps Lock"},

    {G::kOtherKeys, 45, "- _"},
    {G::kOtherKeys, 46, "= +"},
    {G::kOtherKeys, 47, "[ {"},
    {G::kOtherKeys, 48, "] }"},
    {G::kOtherKeys, 49, "\\ |"},
    {G::kOtherKeys, 50, "# ~ (ISO)"},
    {G::kOtherKeys, 51, "; :"},
    {G::kOtherKeys, 52, "' \""},
    {G::kOtherKeys, 53, "` ~"},
    {G::kOtherKeys, 54, ", <"},
    {G::kOtherKeys, 55, ". >"},
    {G::kOtherKeys, 56, "/ ?"},
    {G::kOtherKeys, 100, "\\ | (ISO)"},
    {G::kOtherKeys, 70, "Print Screen"},
    {G::kOtherKeys, 71, "Scroll Lock"},
    {G::kOtherKeys, 72, "Pause"},
    {G::kOtherKeys, 101, "Menu"},
    {G::kOtherKeys, 135, "Ro"},
    {G::kOtherKeys, 136, "Kana"},
    {G::kOtherKeys, 137, "Yen"},
    {G::kOtherKeys, 138, "Henkan"},
    {G::kOtherKeys, 139, "Muhenkan"},

    {G::kMedia, 232, "Media player"},
    {G::kMedia, 233, "Volume down"},
    {G::kMedia, 234, "Volume up"},
    {G::kMedia, 235, "Mute"},
    {G::kMedia, 236, "Stop"},
    {G::kMedia, 237, "Previous track"},
    {G::kMedia, 238, "Play / Pause"},
    {G::kMedia, 239, "Next track"},

    {G::kBrowser, 240, "Mail"},
    {G::kBrowser, 241, "Browser home"},
    {G::kBrowser, 242, "Calculator"},
    {G::kBrowser, 243, "Back"},
    {G::kBrowser, 244, "Forward"},
    {G::kBrowser, 245, "Stop loading"},
    {G::kBrowser, 246, "Refresh"},
    {G::kBrowser, 247, "Search"},
    {G::kBrowser, 248, "Favourites"},
    {G::kBrowser, 249, "My computer"},

    {G::kKeyboardFunctions, 500, "Windows key lock"},
    {G::kKeyboardFunctions, 501, "Lighting on / off"},
    {G::kKeyboardFunctions, 502, "Brightness up"},
    {G::kKeyboardFunctions, 503, "Brightness down"},
    {G::kKeyboardFunctions, 504, "Next lighting mode"},
    {G::kKeyboardFunctions, 505, "Lighting speed up"},
    {G::kKeyboardFunctions, 506, "Lighting speed down"},
};

// The default group headers; SetGroupTitle can replace any of them, for example with translations.
struct GroupName {
    int group;
    const char* title;
};

constexpr GroupName kGroupNames[] = {
    {G::kLetters, "Letters"},
    {G::kDigits, "Digits"},
    {G::kFunctionKeys, "Function keys"},
    {G::kEditing, "Editing"},
    {G::kNavigation, "Navigation"},
    {G::kKeypad, "Keypad"},
    {G::kModifiers, "Modifiers"},
    {G::kOtherKeys, "Other keys"},
    {G::kMedia, "Media"},
    {G::kBrowser, "Browser and launch"},
    {G::kKeyboardFunctions, "Keyboard functions"},
};

}  // namespace

// The group titles are known from construction, but the list stays empty until InitItemInfo or
// AddItem fills it.
KeyFuncControl::KeyFuncControl(MDialog* dialog, int id, QWidget* parent) : MItemControl(dialog, id, parent) {
    SetFontSize(13);
    setMouseTracking(true);
    setFocusPolicy(Qt::StrongFocus);
    for (const GroupName& g : kGroupNames) {
        m_groupTitles.insert(g.group, QString::fromUtf8(g.title));
    }
}

// Replaces every item with the built-in table (value2 and value3 zero) and drops the cursor, mark,
// hover and scroll, since their old indices no longer apply.
void KeyFuncControl::InitItemInfo() {
    m_items.clear();
    m_items.reserve(std::size(kBuiltIns));
    for (const BuiltIn& b : kBuiltIns) {
        m_items.push_back({b.group, b.value, 0, 0, QString::fromUtf8(b.desc)});
    }
    m_current = m_checked = m_hot = -1;
    m_scroll = 0;
    Rebuild();
}

// Appending relays the whole grid. An item of a new group opens a group at the end; an item of a
// known group joins the end of that group. Duplicate values are accepted.
int KeyFuncControl::AddItem(int group, int value, int value2, int value3, const QString& desc) {
    m_items.push_back({group, value, value2, value3, desc});
    Rebuild();
    return GetItemCount() - 1;
}

// Clears the cursor, mark and hover along with the items so that no stale index survives.
void KeyFuncControl::DeleteAllItems() {
    m_items.clear();
    m_current = m_checked = m_hot = -1;
    m_scroll = 0;
    Rebuild();
}

// The pointer aims into m_items, so InitItemInfo or AddItem can invalidate it when the vector
// grows.
const KeyFuncItem* KeyFuncControl::GetItem(int index) const {
    return index >= 0 && index < GetItemCount() ? &m_items[index] : nullptr;
}

// Matches on value alone and returns the first match in insertion order, which can differ from
// display order.
int KeyFuncControl::FindItem(int value) const {
    for (int i = 0; i < GetItemCount(); ++i) {
        if (m_items[i].value == value) {
            return i;
        }
    }
    return -1;
}

// Needs all three values to match, so items that share a value but differ in value2 or value3 stay
// apart.
int KeyFuncControl::FindItem(int value, int value2, int value3) const {
    for (int i = 0; i < GetItemCount(); ++i) {
        const KeyFuncItem& it = m_items[i];
        if (it.value == value && it.value2 == value2 && it.value3 == value3) {
            return i;
        }
    }
    return -1;
}

// Keyed by function value, not by index, and only the first item with that value changes.
bool KeyFuncControl::SetItemDesc(int item, const QString& desc) {
    const int i = FindItem(item);
    if (i < 0) {
        return false;
    }
    m_items[i].desc = desc;
    update();
    return true;
}

QString KeyFuncControl::GetItemDesc(int item) const {
    // An unknown value gives FindItem -1, GetItem null, and so an empty string.
    const KeyFuncItem* it = GetItem(FindItem(item));
    return it ? it->desc : QString();
}

void KeyFuncControl::SetGroupTitle(int group, const QString& title) {
    m_groupTitles.insert(group, title);
    update();
}

// An unknown group gives an empty title.
QString KeyFuncControl::GetGroupTitle(int group) const { return m_groupTitles.value(group); }

// False, with the outputs untouched, when no item is under the cursor.
bool KeyFuncControl::GetCurItemData(int& group, int& value, int& value2, int& value3, QString& desc) const {
    const KeyFuncItem* it = GetItem(m_current);
    if (!it) {
        return false;
    }
    group = it->group;
    value = it->value;
    value2 = it->value2;
    value3 = it->value3;
    desc = it->desc;
    return true;
}

// A program-side move: a bad index clears the cursor, the goal column is dropped, the view scrolls
// to the item, and nothing is notified.
void KeyFuncControl::SetCurSel(int index) {
    m_current = GetItem(index) ? index : -1;
    m_goalColumn = -1;
    EnsureVisible(m_current);
    update();
}

// Three zeros clear the mark. A match also moves the cursor there; no match clears the mark,
// returns false and leaves the cursor where it was.
bool KeyFuncControl::SetItemCheckByItemData(int value, int value2, int value3) {
    const bool none = value == 0 && value2 == 0 && value3 == 0;
    m_checked = none ? -1 : FindItem(value, value2, value3);
    if (m_checked >= 0) {
        // Arrow keys continue from the marked function.
        m_current = m_checked;
        m_goalColumn = -1;
        EnsureVisible(m_checked);
    }
    update();
    return m_checked >= 0;
}

// The user's choice: it moves the cursor and notifies kChooseEvent with the item's value and
// index. It does not set the mark; the owner does that through SetItemCheckByItemData.
void KeyFuncControl::ChooseItem(int index) {
    const KeyFuncItem* it = GetItem(index);
    if (!it) {
        return;
    }
    m_current = index;
    m_goalColumn = -1;
    EnsureVisible(index);
    update();
    Notify(kChooseEvent, static_cast<unsigned>(it->value), index);
}

// Groups are ordered by their first appearance in m_items. Groups A, B, A give the order A, B, and
// m_order then lists both A items before the B item. It costs one pass over the items per group.
void KeyFuncControl::Rebuild() {
    m_groupOrder.clear();
    for (const KeyFuncItem& it : m_items) {
        if (std::find(m_groupOrder.begin(), m_groupOrder.end(), it.group) == m_groupOrder.end()) {
            m_groupOrder.push_back(it.group);
        }
    }
    m_order.clear();
    m_order.reserve(m_items.size());
    for (int group : m_groupOrder) {
        for (int i = 0; i < GetItemCount(); ++i) {
            if (m_items[i].group == group) {
                m_order.push_back(i);
            }
        }
    }
    Layout();
}

void KeyFuncControl::Layout() {
    // place lays out everything once with barRoom pixels kept free on the right for the scroll
    // bar.
    const auto place = [this](int barRoom) {
        const int room = width() - 2 * kMargin - barRoom;
        // n tiles need n*tile + (n-1)*gap pixels, so (room+gap)/(tile+gap) counts how many fit
        // whole; there is always at least one column.
        m_columns = std::max(1, (room + kGap) / (kTileWidth + kGap));
        // A control narrower than one tile gets a narrower tile rather than a clipped one.
        const int tileWidth = std::clamp(room, 1, kTileWidth);
        m_rows.clear();
        m_lines.clear();
        m_itemRow.assign(m_items.size(), -1);
        m_itemLine.assign(m_items.size(), -1);
        m_itemColumn.assign(m_items.size(), -1);
        int top = 0;
        // lastGroup starts at 0, but the m_rows.empty() test still opens a header for the first
        // item even when its group is 0.
        int lastGroup = 0;
        int column = 0;
        for (int i : m_order) {
            if (m_rows.empty() || m_items[i].group != lastGroup) {
                // An unfinished line of the previous group is closed before the next header
                // starts.
                if (column > 0) {
                    top += kItemHeight + kGap;
                }
                lastGroup = m_items[i].group;
                // A header row keeps its group in index and spans the full width, less the bar.
                m_rows.push_back({true, lastGroup, QRect(0, top, width() - barRoom, kHeaderHeight)});
                top += kHeaderHeight + kGap;
                column = 0;
            } else if (column == m_columns) {
                top += kItemHeight + kGap;
                column = 0;
            }
            if (column == 0) {
                m_lines.emplace_back();
            }
            // The tile's row index is the size of m_rows before its row is pushed below.
            m_itemRow[i] = static_cast<int>(m_rows.size());
            m_itemLine[i] = static_cast<int>(m_lines.size()) - 1;
            m_itemColumn[i] = column;
            m_lines.back().push_back(i);
            // Tiles sit at margin + column*(tile+gap) in content coordinates; painting subtracts
            // m_scroll.
            m_rows.push_back({false, i, QRect(kMargin + column * (tileWidth + kGap), top, tileWidth, kItemHeight)});
            ++column;
        }
        if (column > 0) {
            top += kItemHeight + kGap;
        }
        // The content height includes the gap after the last line.
        m_contentHeight = top;
    };
    // A new layout can change the column count, so a remembered column is dropped.
    m_goalColumn = -1;
    place(0);
    // The scroll bar takes room from the tiles, which may need one column fewer then.
    if (m_contentHeight > height()) {
        place(kScrollBarWidth + 4);
    }
    // The old scroll position is clamped to the new content height.
    SetScrollPos(m_scroll);
    update();
}

// Uses the same test as Layout, so painting reserves the bar exactly when the layout did.
int KeyFuncControl::BarRoom() const { return m_contentHeight > height() ? kScrollBarWidth + 4 : 0; }

// Any index outside the table, including -1, gives -1, so callers can pass m_current directly.
int KeyFuncControl::RowOfItem(int index) const {
    return index >= 0 && index < static_cast<int>(m_itemRow.size()) ? m_itemRow[index] : -1;
}

int KeyFuncControl::MaxScroll() const { return std::max(0, m_contentHeight - height()); }

// A no-op when the clamped position is unchanged, so it repaints only on a real change.
void KeyFuncControl::SetScrollPos(int pixels) {
    const int pos = std::clamp(pixels, 0, MaxScroll());
    if (pos != m_scroll) {
        m_scroll = pos;
        update();
    }
}

// Scrolls the least distance that brings the tile into view. With a tile top of 400, a 300 px view
// and scroll 0, the bottom (400 plus the tile height) is past 300, so the scroll becomes that
// bottom less 300.
void KeyFuncControl::EnsureVisible(int index) {
    const int row = RowOfItem(index);
    if (row < 0) {
        return;
    }
    const QRect& tile = m_rows[row].rect;
    int top = tile.top();
    // On a group's first line, keep the group's header in view too.
    const int first = RowOfItem(m_lines[m_itemLine[index]].front());
    if (first > 0 && m_rows[first - 1].header) {
        top = m_rows[first - 1].rect.top();
    }
    // When the tile, with its header, is taller than the view, the top test wins and the header
    // stays visible.
    const int bottom = tile.top() + kItemHeight;
    if (top < m_scroll) {
        SetScrollPos(top);
    } else if (bottom > m_scroll + height()) {
        SetScrollPos(bottom - height());
    }
}

// Returns viewport coordinates, or an empty rectangle for an unknown item.
QRect KeyFuncControl::ItemRect(int index) const {
    const int row = RowOfItem(index);
    return row < 0 ? QRect() : m_rows[row].rect.translated(0, -m_scroll);
}

// Searches the rows in content coordinates; headers and gaps between tiles give -1.
int KeyFuncControl::HitTest(QPoint local) const {
    if (!rect().contains(local)) {
        return -1;
    }
    const QPoint at = local + QPoint(0, m_scroll);
    for (const Row& row : m_rows) {
        if (!row.header && row.rect.contains(at)) {
            return row.index;
        }
    }
    return -1;
}

// Moves through display order and stops at either end: a cursor at position 5 moved by -10 lands
// at position 0. With no cursor, a backward step starts from the last item and a forward step from
// the first.
int KeyFuncControl::StepItem(int steps) const {
    if (m_order.empty()) {
        return -1;
    }
    const int last = static_cast<int>(m_order.size()) - 1;
    const auto found = std::find(m_order.begin(), m_order.end(), m_current);
    if (found == m_order.end()) {
        return m_order[steps < 0 ? last : 0];
    }
    return m_order[std::clamp(static_cast<int>(found - m_order.begin()) + steps, 0, last)];
}

// Keeps the goal column across lines and falls back to the last tile of a shorter line. Column 5
// on a line of 3 tiles gives its third tile. At the top or bottom line the clamp keeps the same
// line.
int KeyFuncControl::LineItem(int lines) const {
    if (RowOfItem(m_current) < 0) {
        return StepItem(lines);
    }
    const int line = std::clamp(m_itemLine[m_current] + lines, 0, static_cast<int>(m_lines.size()) - 1);
    const std::vector<int>& items = m_lines[line];
    const int column = m_goalColumn >= 0 ? m_goalColumn : m_itemColumn[m_current];
    return items[std::min(column, static_cast<int>(items.size()) - 1)];
}

// The content-space top of a line, taken from its first tile.
int KeyFuncControl::LineTop(int line) const { return m_rows[RowOfItem(m_lines[line].front())].rect.top(); }

// Moves by whole lines, as many as fit in a page, and always at least one.
int KeyFuncControl::PageItem(int direction) const {
    if (RowOfItem(m_current) < 0) {
        return StepItem(direction);
    }
    // A page is the visible height less one line, so the line left behind stays in sight.
    const int page = std::max(kItemHeight + kGap, height() - kItemHeight - kGap);
    const int from = m_itemLine[m_current];
    const int lastLine = static_cast<int>(m_lines.size()) - 1;
    int line = from;
    if (direction > 0) {
        while (line < lastLine && (line == from || LineTop(line + 1) <= LineTop(from) + page)) {
            ++line;
        }
    } else {
        while (line > 0 && (line == from || LineTop(line - 1) >= LineTop(from) - page)) {
            --line;
        }
    }
    // Returned through LineItem so a page move keeps the goal column too.
    return LineItem(line - from);
}

bool KeyFuncControl::event(QEvent* event) {
    if (event->type() == QEvent::ToolTip) {
        auto* help = static_cast<QHelpEvent*>(event);
        const int i = HitTest(help->pos());
        if (i >= 0) {
            // Tiles elide long texts; the tip always tells the whole function.
            QToolTip::showText(help->globalPos(), m_items[i].desc, this, ItemRect(i));
            return true;
        }
        // Over a header or a gap, any tip still showing is hidden.
        QToolTip::hideText();
    }
    return MItemControl::event(event);
}

void KeyFuncControl::focusInEvent(QFocusEvent* event) {
    // Tabbing in lands on an item, so the focus frame shows where the keys act.
    const bool tabbed = event->reason() == Qt::TabFocusReason || event->reason() == Qt::BacktabFocusReason;
    if (tabbed && m_current < 0 && !m_order.empty()) {
        const auto visible = std::find_if(m_order.begin(), m_order.end(),
                                          [this](int i) { return m_rows[m_itemRow[i]].rect.top() >= m_scroll; });
        SetCurSel(visible != m_order.end() ? *visible : m_order.front());
    }
    MItemControl::focusInEvent(event);
    update();
}

void KeyFuncControl::mousePressEvent(QMouseEvent* event) {
    const int i = HitTest(event->position().toPoint());
    // Non-left buttons are ignored and passed on; a left press on a gap takes focus without
    // choosing.
    if (event->button() != Qt::LeftButton) {
        event->ignore();
        return;
    }
    setFocus(Qt::MouseFocusReason);
    if (i >= 0) {
        ChooseItem(i);
    }
    event->accept();
}

void KeyFuncControl::wheelEvent(QWheelEvent* event) {
    const QPoint pixels = event->pixelDelta();
    // One notch moves three lines of tiles.
    const int dy = !pixels.isNull() ? pixels.y() : event->angleDelta().y() * 3 * (kItemHeight + kGap) / 120;
    if (dy == 0 || MaxScroll() == 0) {
        // Ignored when there is nothing to scroll, so the parent can scroll instead.
        event->ignore();
        return;
    }
    SetScrollPos(m_scroll - dy);
    // The tiles move under a still pointer, so the hovered tile is found again.
    m_hot = HitTest(event->position().toPoint());
    update();
    event->accept();
}

void KeyFuncControl::keyPressEvent(QKeyEvent* event) {
    // -2 marks "no move"; a target of -1 from an empty list also leaves the cursor alone.
    int target = -2;
    bool vertical = false;
    switch (event->key()) {
        case Qt::Key_Left: target = StepItem(-1); break;
        case Qt::Key_Right: target = StepItem(1); break;
        case Qt::Key_Up:
            target = LineItem(-1);
            vertical = true;
            break;
        case Qt::Key_Down:
            target = LineItem(1);
            vertical = true;
            break;
        case Qt::Key_PageUp:
            target = PageItem(-1);
            vertical = true;
            break;
        case Qt::Key_PageDown:
            target = PageItem(1);
            vertical = true;
            break;
        case Qt::Key_Home: target = StepItem(-GetItemCount()); break;
        case Qt::Key_End: target = StepItem(GetItemCount()); break;
        case Qt::Key_Return:
        case Qt::Key_Enter:
        case Qt::Key_Space:
            if (m_current >= 0) {
                ChooseItem(m_current);
            }
            event->accept();
            return;
        // Other keys, such as Tab, go to the base class.
        default: MControlFont::keyPressEvent(event); return;
    }
    if (target >= 0) {
        // Going down through a shorter line and on keeps to the column the move started in.
        const int goal = m_goalColumn >= 0 || m_current < 0 ? m_goalColumn : m_itemColumn[m_current];
        SetCurSel(target);
        if (vertical) {
            m_goalColumn = goal;
        }
    }
    event->accept();
}

void KeyFuncControl::resizeEvent(QResizeEvent* event) {
    // The base handles the resize first; then the tiles are relaid for the new width and the
    // cursor is kept in view.
    MControlFont::resizeEvent(event);
    Layout();
    EnsureVisible(m_current);
}

void KeyFuncControl::DrawRow(QPainter& p, const Row& row, const QRectF& rect) {
    if (row.header) {
        QFont f = TitleFont();
        // Headers use a font 2 px smaller than the tiles (at least 9 px), in bold and upper case.
        f.setPixelSize(std::max(9, GetFontSize() - 2));
        f.setBold(true);
        p.setFont(f);
        p.setPen(theme::TextDim());
        const QRectF text = rect.adjusted(kMargin + 2, 6, -kMargin, 0);
        p.drawText(text, Qt::AlignLeft | Qt::AlignVCenter, GetGroupTitle(row.index).toUpper());
        p.setPen(QPen(theme::Line(), 1));
        p.drawLine(QPointF(rect.left() + kMargin, rect.bottom() - 0.5),
                   QPointF(rect.right() - kMargin, rect.bottom() - 0.5));
        return;
    }
    const KeyFuncItem& it = m_items[row.index];
    const bool checked = row.index == m_checked;
    const bool hot = row.index == m_hot;
    // Skin frame order: 0 normal, 1 hover, 2 marked, 3 disabled. When DrawSkin returns false, the
    // fills below draw the same states.
    const int frame = !isEnabled() ? 3 : checked ? 2 : hot ? 1 : 0;
    const QRectF cell = rect;
    // A faint cap under every tile, so the list reads as a palette of keys and not loose words.
    p.setPen(Qt::NoPen);
    p.setBrush(theme::Raised());
    p.drawRoundedRect(cell.adjusted(1, 1, -1, -1), 6, 6);
    if (!DrawSkin(p, cell, frame, SkinFit::NineSlice, 6)) {
        QColor fill = Qt::transparent;
        if (hot) fill = theme::Raised();
        if (checked) fill = theme::Line();
        p.setPen(checked ? QPen(theme::Accent(), 1) : Qt::NoPen);
        p.setBrush(fill);
        p.drawRoundedRect(cell.adjusted(0.5, 0.5, -0.5, -0.5), 6, 6);
    }
    // The dotted frame follows the keyboard cursor and appears only while the control has focus.
    if (row.index == m_current && hasFocus()) {
        p.setPen(QPen(theme::AccentDeep(), 1, Qt::DotLine));
        p.setBrush(Qt::NoBrush);
        p.drawRoundedRect(cell.adjusted(1.5, 1.5, -1.5, -1.5), 5, 5);
    }
    p.setFont(TitleFont());
    p.setPen(checked ? theme::Accent() : isEnabled() ? TextColor() : theme::TextDim());
    const QRectF text = cell.adjusted(8, 0, -8, 0);
    p.drawText(text, Qt::AlignCenter,
               p.fontMetrics().elidedText(it.desc, Qt::ElideRight, static_cast<int>(text.width())));
    if (checked) {
        // A small tick in the corner, above the text, so the mark costs the label no room.
        QPainterPath tick;
        const QPointF c(cell.right() - 8, cell.top() + 7);
        tick.moveTo(c + QPointF(-3, 0));
        tick.lineTo(c + QPointF(-1, 2.2));
        tick.lineTo(c + QPointF(3, -2.5));
        p.setPen(QPen(theme::Accent(), 1.5, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        p.setBrush(Qt::NoBrush);
        p.drawPath(tick);
    }
}

void KeyFuncControl::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    // The list is its own panel, so it reads the same on any page background.
    p.setPen(Qt::NoPen);
    p.setBrush(theme::Panel());
    p.drawRoundedRect(QRectF(rect()), 8, 8);
    // The clip keeps tiles 2 px inside the panel's top and bottom edges.
    p.setClipRect(rect().adjusted(0, 2, 0, -2));
    for (const Row& row : m_rows) {
        const QRect r = row.rect.translated(0, -m_scroll);
        // Rows wholly outside the view are skipped.
        if (r.bottom() < 0 || r.top() >= height()) {
            continue;
        }
        DrawRow(p, row, QRectF(r));
    }
    if (BarRoom() > 0) {
        const qreal track = height() - 4;
        // The thumb's share of the track matches the visible share of the content, but it is never
        // under 24 px. A 300 px view over 900 px of content gives a 296 px track and a thumb of
        // about 99 px, which ends at y = 2 + 197 when scrolled to the bottom.
        const qreal thumb = std::max<qreal>(24, track * height() / m_contentHeight);
        const qreal y = 2 + (track - thumb) * m_scroll / std::max(1, MaxScroll());
        const qreal x = width() - kScrollBarWidth - 2;
        p.setPen(Qt::NoPen);
        p.setBrush(theme::Raised());
        p.drawRoundedRect(QRectF(x, 2, kScrollBarWidth, track), 3, 3);
        p.setBrush(theme::Line().lighter(140));
        p.drawRoundedRect(QRectF(x, y, kScrollBarWidth, thumb), 3, 3);
    }
}

}  // namespace kv
