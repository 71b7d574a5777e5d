/*
 * Turns the import check's results into the text of the import dialog. Changes groups the dropped
 * keys by reason, with counts and key names; Actions lists what the kept keys would do. Both name
 * keys through KeyName and shorten long values through Shown, and both cap their lists with a
 * language text saying how many more there are.
 */
#include "keys/ImportReport.h"

#include <QStringList>
#include <string>

#include "model/Utf8.h"
#include "ui/TextIds.h"
#include "ui/UiText.h"

namespace kv {

namespace {

// The box grows with its lines: a long list ends in "... and N more".
constexpr int kMaxActionLines = 14;
constexpr int kMaxKeysPerReason = 8;
// A typed text is shown by its start; a path or address whole unless it is very long, then
// with its end, which names the program or page.
constexpr size_t kTextChars = 40;
constexpr size_t kLineChars = 80;

// Example with maxChars 80: with keepEnd, a 100-character path becomes its first 26 characters, an
// ellipsis and its last 53, 80 in all. Without keepEnd it becomes the first 79 characters and the
// ellipsis.
QString Shown(const std::string& s, size_t maxChars, bool keepEnd) {
    QString text = QString::fromStdString(TruncateUtf8(s, std::string::npos));
    // A line break in a typed text would break the list: each control character shows as a space.
    for (QChar& c : text) {
        if (c.unicode() < 0x20 || c.unicode() == 0x7F) c = QLatin1Char(' ');
    }
    const auto max = static_cast<qsizetype>(maxChars);
    // The length is counted in UTF-16 units, so a character outside the basic plane counts as two.
    if (text.size() <= max) return text;
    const QString ellipsis = QString::fromUtf8("\u2026");
    if (!keepEnd) return text.left(max - 1) + ellipsis;
    const qsizetype head = max / 3;
    return text.left(head) + ellipsis + text.right(max - head - 1);
}

int ReasonText(ImportCheck::Reason reason) {
    switch (reason) {
        case ImportCheck::Reason::OtherLayer: return text::kImportLeftOutLayer;
        case ImportCheck::Reason::UnknownKey: return text::kImportLeftOutKeys;
        case ImportCheck::Reason::UnknownKind: return text::kImportLeftOutKinds;
        case ImportCheck::Reason::NoAction: return text::kImportLeftOutActions;
    }
    // Reached only for a value that is none of the four named reasons.
    return text::kImportLeftOutKinds;
}

}  // namespace

std::set<int> ImportReport::KeyCodes(const KeyboardModel& model) {
    std::set<int> codes;
    for (const KeyItem& key : model.keys) codes.insert(key.code);
    return codes;
}

QString ImportReport::KeyName(int code, const KeyboardModel& model) {
    for (const KeyItem& key : model.keys) {
        if (key.code != code) continue;
        // A key's description wins over its name. A code that no key has, or whose key has
        // neither, is shown as its number.
        if (!key.desc.empty()) return Shown(key.desc, kTextChars, false);
        if (!key.name.empty()) return Shown(key.name, kTextChars, false);
    }
    return UiText(text::kImportKeyCode).arg(code);
}

QString ImportReport::Changes(const std::vector<ImportCheck::Dropped>& dropped, int adjusted,
                              const KeyboardModel& model) {
    QStringList lines;
    // This list fixes the order of the reason lines, whatever order dropped has.
    for (const auto reason : {ImportCheck::Reason::UnknownKey, ImportCheck::Reason::OtherLayer,
                              ImportCheck::Reason::UnknownKind, ImportCheck::Reason::NoAction}) {
        QStringList keys;
        int count = 0;
        for (const ImportCheck::Dropped& d : dropped) {
            if (d.reason != reason) continue;
            // Example: 11 keys dropped for one reason give a line counting 11, then the first 8
            // key names followed by the more text with 3.
            if (++count <= kMaxKeysPerReason) keys << KeyName(d.key_code, model);
        }
        if (count == 0) continue;
        if (count > kMaxKeysPerReason) keys << UiText(text::kImportMore).arg(count - kMaxKeysPerReason);
        lines << UiText(ReasonText(reason)).arg(count);
        lines << QStringLiteral("    ") + keys.join(QStringLiteral(", "));
    }
    if (adjusted > 0) lines << UiText(text::kImportAdjusted).arg(adjusted);
    return lines.join(QLatin1Char('\n'));
}

QString ImportReport::Actions(const std::vector<ImportCheck::Action>& actions, const KeyboardModel& model) {
    QStringList lines;
    for (const ImportCheck::Action& a : actions) {
        // The cap counts lines already written. For example, 20 actions of listed kinds give 14
        // lines and a more line with 6.
        if (lines.size() == kMaxActionLines) {
            lines << UiText(text::kImportMore).arg(static_cast<int>(actions.size()) - kMaxActionLines);
            break;
        }
        QString does;
        switch (a.kind) {
            case AssignmentKind::LaunchProgram:
                does = UiText(text::kImportStarts).arg(Shown(a.what, kLineChars, true));
                break;
            case AssignmentKind::OpenWebsite:
                does = UiText(text::kImportOpens).arg(Shown(a.what, kLineChars, true));
                break;
            case AssignmentKind::TypeText:
                does = UiText(text::kImportTypes).arg(Shown(a.what, kTextChars, false));
                break;
            case AssignmentKind::SwitchProfile:
                does = UiText(text::kImportSwitches).arg(Shown(a.what, kTextChars, false));
                break;
            // Other kinds add no line, and so they do not count toward the cap.
            default: continue;
        }
        lines << KeyName(a.key_code, model) + QStringLiteral(": ") + does;
    }
    return lines.join(QLatin1Char('\n'));
}

}  // namespace kv
