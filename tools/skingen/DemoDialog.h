#pragma once
// A window with every toolkit control on the skin, for looking at the theme and for
// screenshots: a home page with the model list, a page with the other controls, a page
// with the lists of the key page and one with the lighting page's colour controls.
#include "toolkit/MDialog.h"

#include <vector>

namespace kv {

class DemoDialog : public MDialog {
public:
    struct Note {
        unsigned id;
        unsigned event;
        unsigned param;
    };
    // Every notification received, in order.
    const std::vector<Note>& Notes() const { return m_notes; }

    static constexpr int kTabs = 49;
    static constexpr int kHomePage = 50;
    static constexpr int kControlsPage = 51;
    static constexpr int kListsPage = 52;
    static constexpr int kLightingPage = 53;

protected:
    int OnInitDialog() override;
    void InitUI(const Rect& client) override;
    void UISize(const Rect& client) override;
    int OnMessage(unsigned id, unsigned event, unsigned param, LParam lParam) override;

private:
    std::vector<Note> m_notes;
};

}  // namespace kv
