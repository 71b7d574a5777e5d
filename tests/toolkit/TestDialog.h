#pragma once
// A dialog that records what reaches it, built by a function the test gives.
#include "tests/support/QtTestApp.h"
#include "toolkit/MDialog.h"

#include <QThread>

#include <functional>
#include <vector>

namespace kv::test {

class TestDialog : public MDialog {
public:
    struct Note {
        unsigned id;
        unsigned event;
        unsigned param;
        bool operator==(const Note&) const = default;
    };
    struct Message {
        unsigned message;
        WParam wParam;
        LParam lParam;
        Qt::HANDLE thread;
    };

    std::function<void(TestDialog&)> build;
    // Return value of OnMessage for a note, and an action to run on it.
    std::function<int(TestDialog&, const Note&)> onNote;
    std::vector<Note> notes;
    std::vector<LParam> lParams;  // of each note, in the same order
    std::vector<Message> messages;
    std::vector<std::string> texts;  // of kTestText messages
    std::vector<unsigned> timers;
    int freePresses = 0;

    // Creates and shows a window of this size with the caption.
    void Make(int width = 400, int height = 300, const QString& caption = QStringLiteral("TestDialog"),
              MWindow* owner = nullptr);

protected:
    void InitUI(const Rect&) override {
        if (build) {
            build(*this);
        }
    }
    int OnMessage(unsigned id, unsigned event, unsigned param, LParam lParam) override {
        notes.push_back({id, event, param});
        lParams.push_back(lParam);
        return onNote ? onNote(*this, notes.back()) : 1;
    }
    LResult OnWindowMessage(unsigned message, WParam wParam, LParam lParam) override;
    int OnLButtonDown(unsigned flags, QPoint point) override {
        ++freePresses;
        return MDialog::OnLButtonDown(flags, point);
    }
    void OnTimer(unsigned id) override { timers.push_back(id); }
};

// Message numbers the tests use for their own traffic.
inline constexpr unsigned kTestPost = 0x0600;
inline constexpr unsigned kTestDone = 0x0601;
inline constexpr unsigned kTestDouble = 0x0602;  // answers wParam * 2
inline constexpr unsigned kTestText = 0x0603;    // carries a text

}  // namespace kv::test
