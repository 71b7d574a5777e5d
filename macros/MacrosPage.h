#pragma once
// The macro tab: the macro column and the editor of the shown macro, on the window's page
// seam. It rebuilds its list when the device worker reloads the pages (job 5), after the
// keyboard's defaults were restored, and when another page added macros; before it is built
// there is no list to rebuild, and building it shows what is stored.
#include "macros/MacroCommands.h"
#include "macros/MacroEditor.h"
#include "macros/MacroList.h"
#include "macros/MacroPageState.h"
#include "ui/IPage.h"
#include "ui/PageContext.h"

namespace kv {

class MacrosPage : public IPage {
public:
    explicit MacrosPage(PageContext context);

    void Connect() override;
    void Build(MControl& container) override;
    void Layout(const Rect& page) override;
    void ApplyTexts() override;
    int OnControl(unsigned id, unsigned event, unsigned param, LParam lParam) override;
    LResult OnWindowMessage(unsigned message, WParam wParam, LParam lParam) override;
    void OnTabShown(bool shown) override;
    bool OnControlRequest(const control::Request& request, control::Reply& reply) override {
        return commands_.Handle(request, reply);
    }

    const MacroPageState& State() const { return state_; }

private:
    PageContext context_;
    MacroPageState state_;
    MacroEditor editor_;
    MacroList list_;
    MacroCommands commands_{context_};
    bool built_ = false;
};

}  // namespace kv
