#pragma once
// What the widget tests of the keys page share: the application, the shipped texts, waiting
// inside the event loop and answering the modal windows the page opens.
#include <QString>
#include <functional>
#include <string>

#include "tests/support/QtTestApp.h"
#include "toolkit/Manager.h"

namespace kv {

class MControl;

// The shipped Portuguese texts.
std::string PortugueseText(int number);
using test::EnsureApp;
using test::SpinUntil;
// A real left click in the middle of the control.
void Click(MControl* control);

// The modal window of this caption, once its loop runs.
template <class T>
T* ModalWindow(const char* caption) {
    T* found = nullptr;
    SpinUntil([&] {
        found = dynamic_cast<T*>(Manager::FindWindow(QString::fromLatin1(caption)));
        return found && found->IsModal();
    });
    return found && found->IsModal() ? found : nullptr;
}

struct Box {
    bool shown = false;
    QString title;
    QString body;
};

// Answers the next message box (it blocks whoever opened it) with its first button.
void AnswerNextMessageBox(Box& box);

}  // namespace kv
