/*
 * Helpers for the GUI tests that query the running program through its automation socket with Ask
 * and State, and parse the answers. Several of them poll with WaitUntil until the program reaches
 * a state, returning false after a time limit. ChooseSecondModel and ApplyTable take a snapshot of
 * a counter or a generation before acting, then wait for it to change. Dialogs are read before
 * they are answered, so their text is still there to return.
 */
#include "tests/gui/Answers.h"

#include "app/LanguageTexts.h"
#include "tests/support/KbsimProcess.h"

#include <gtest/gtest.h>

namespace kv::test {

std::string Text(int number) {
    // Loaded once, on the first call, from the build's binary folder; later calls reuse it.
    static LanguageTexts texts(std::string(KEYVANE_BIN_DIR) + "/", kLanguagePortuguese);
    return texts.GetText(kDialogSection, number);
}

std::string Title(const std::string& controlAnswer) {
    const auto at = controlAnswer.find("|title=");
    // "|title=" is 7 characters; for "x|title=OK" the result is "OK".
    return at == std::string::npos ? std::string() : controlAnswer.substr(at + 7);
}

uint64_t JobsDone(const KeyvaneProcess& app) {
    auto state = app.State();
    // The "0" prefix lets a missing or empty field parse as 0; "12" becomes "012", which is 12.
    return std::stoull("0" + state["run"]) + std::stoull("0" + state["dropped"]);
}

// The map comes by value so that operator[], which inserts missing keys, can be used.
bool ModelLoaded(std::map<std::string, std::string> state, int deviceType) {
    return state["device_type"] == std::to_string(deviceType) && state["tab"] == "1" && state["jobs"] == "0" &&
           state["last_job"] == "5";
}

bool ChooseSecondModel(const KeyvaneProcess& app, int deviceType) {
    if (app.State()["device_type"] == std::to_string(deviceType)) {
        // The window followed the only keyboard plugged in: wait for the reload from its store.
        return WaitUntil([&] { return ModelLoaded(app.State(), deviceType); }, std::chrono::seconds(15));
    }
    // Goes back to the home page first and waits for it to be idle there before taking the job
    // count.
    if (app.Ask("click main 49 0") != "ok") return false;
    if (!WaitUntil([&] { return app.State()["tab"] == "0" && app.State()["jobs"] == "0"; })) return false;
    const uint64_t before = JobsDone(app);
    if (app.Ask("click main 56 1") != "ok") return false;
    return WaitUntil(
        [&] {
            auto state = app.State();
            // At least 4 more jobs, counted from the snapshot taken before the second click.
            return state["device_type"] == std::to_string(deviceType) && state["tab"] == "1" && state["jobs"] == "0" &&
                   JobsDone(app) >= before + 4;
        },
        std::chrono::seconds(15));
}

// Keeps empty fields and always returns at least one part: "a||b" gives "a", "" and "b", and ""
// gives one empty part.
std::vector<std::string> Split(const std::string& s, char sep) {
    std::vector<std::string> parts;
    size_t from = 0;
    for (size_t at; (at = s.find(sep, from)) != std::string::npos; from = at + 1)
        parts.push_back(s.substr(from, at - from));
    parts.push_back(s.substr(from));
    return parts;
}

std::vector<std::string> ListView::Names() const {
    std::vector<std::string> names;
    for (const auto& item : items) names.push_back(item.second);
    return names;
}

ListView ParseList(const std::string& answer) {
    ListView view;
    const auto parts = Split(answer, '|');
    // Without a leading "cur=", cur stays -2 and the list empty.
    if (parts.empty() || parts[0].rfind("cur=", 0) != 0) return view;
    view.cur = std::stoi(parts[0].substr(4));
    for (size_t i = 1; i < parts.size(); ++i) {
        const auto colon = parts[i].find(':');
        // "cur=1|3:Alpha" gives cur 1 and the item (3, "Alpha").
        view.items.emplace_back(std::stoi(parts[i].substr(0, colon)), parts[i].substr(colon + 1));
    }
    return view;
}

bool WaitWindow(const KeyvaneProcess& app, const std::string& caption, bool present) {
    // A caption matches anywhere in the "windows" answer, as a substring.
    return WaitUntil([&] { return (app.Ask("windows").find(caption) != std::string::npos) == present; },
                     std::chrono::seconds(10));
}

bool ApplyTable(const KeyvaneProcess& app) {
    // The remap answer starts with the table's generation.
    const auto generation = [&app] {
        const std::string remap = app.Ask("remap");
        return remap.substr(0, remap.find(' '));
    };
    // Taken before the push, so any later change of generation comes from it.
    const std::string before = generation();
    if (app.Ask("push 5") != "ok") return false;
    return WaitUntil([&] { return generation() != before && app.Ask("remap").find("settled=1") != std::string::npos; },
                     std::chrono::seconds(10));
}

bool HoldsProfile(const KeyvaneProcess& app, int profile, std::chrono::milliseconds limit) {
    return WaitUntil(
        [&] {
            const std::string remap = app.Ask("remap");
            // The trailing space keeps profile 1 from matching "profile=12".
            return remap.find("profile=" + std::to_string(profile) + " ") != std::string::npos &&
                   remap.find("settled=1") != std::string::npos;
        },
        limit);
}

std::string AnswerBox(const KeyvaneProcess& app, int button) {
    if (!WaitWindow(app, "MessageBox", true)) return "(no message box; windows: " + app.Ask("windows") + ")";
    // The body is read before the click, while the box is still there to answer.
    const std::string body = app.Ask("control MessageBox 32");
    EXPECT_EQ(app.Ask("click MessageBox " + std::to_string(button)), "ok");
    // Gone, or followed at once by another box with another message.
    EXPECT_TRUE(WaitUntil([&] {
        return app.Ask("windows").find("MessageBox") == std::string::npos || app.Ask("control MessageBox 32") != body;
    }));
    const auto at = body.find("|title=");
    // Returns the text after "|title=", or the whole answer when that marker is missing.
    return at == std::string::npos ? body : body.substr(at + 7);
}

}  // namespace kv::test
