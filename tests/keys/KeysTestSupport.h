#pragma once
// What the widget tests of the keys page share: the application, the shipped texts, waiting
// inside the event loop and answering the modal windows the page opens.
#include <QString>
#include <functional>
#include <string>

#include "toolkit/Manager.h"

namespace kv {

class MControl;

// The shipped Portuguese texts.
std::string PortugueseText(int number);
// One QApplication for the process, with the generated skins.
void EnsureApp();
// Runs the event loop until pred holds or the time is up; pred's last answer.
bool SpinUntil(const std::function<bool()>& pred, int timeoutMs = 5000);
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
