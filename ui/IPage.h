#pragma once
// A page of the main window (key assignment, macros, lighting, settings): its own class,
// built and driven by the window through this interface. All calls come on the UI thread.
#include "toolkit/Types.h"

namespace kv {

namespace control {
struct Request;
struct Reply;
}  // namespace control
class MControl;

class IPage {
public:
    virtual ~IPage() = default;

    // Registers with the device side (job handlers, reloads) when the window is created,
    // before the device worker starts. The page's controls may not exist yet: a reload that
    // comes before Build has nothing to show, and Build shows what is stored then.
    virtual void Connect() {}
    // Creates the page's controls on its tab container, once, before the page is first shown.
    virtual void Build(MControl& container) = 0;
    // Places them; page is the container's rectangle in window coordinates.
    virtual void Layout(const Rect& page) = 0;
    // The texts of the current language on every control of the page.
    virtual void ApplyTexts() = 0;
    // A control notification that the window's dispatch table routes to this page.
    virtual int OnControl(unsigned id, unsigned event, unsigned param, LParam lParam) = 0;
    // A window message that the window's dispatch table routes to this page.
    virtual LResult OnWindowMessage(unsigned message, WParam wParam, LParam lParam) = 0;
    // The page's tab came to the front (true) or went behind another (false).
    virtual void OnTabShown(bool shown) = 0;
    // A keyvanectl request the command table gives to this page: carried out as the page's own
    // controls would, the answer (or the reason for a refusal) in reply. May come before Build
    // for requests that do not need the controls; false when the page does not take it.
    virtual bool OnControlRequest(const control::Request&, control::Reply&) { return false; }
};

}  // namespace kv
