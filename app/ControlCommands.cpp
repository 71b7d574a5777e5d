/*
 * Turns one request line into one reply line. The line is decoded, the command table gives the
 * command's target, and the window hands the request to that target's page; "status" is instead
 * gathered here from the window state and the pages. If decoding fails, the decoder fills the
 * reply and nothing is routed. The window is marked as serving an outside request only for the
 * duration of the page call.
 */
#include "app/ControlCommands.h"

#include <cstdio>

#include "app/DeviceLink.h"
#include "app/KeyboardDlg.h"
#include "control/CommandTable.h"
#include "control/ControlProtocol.h"
#include "model/KeyboardModel.h"

namespace kv {

namespace {

Route RouteOf(control::Target target) {
    switch (target) {
        case control::Target::Keys: return Route::KeysPage;
        case control::Target::Macros: return Route::MacrosPage;
        case control::Target::Lighting: return Route::LightingPage;
        case control::Target::Window: break;
    }
    // Window, and any value outside the switch, route to the window.
    return Route::Window;
}

QString KeyboardText(const DeviceState& state) {
    // A present keyboard with denied access reads "no access", because that test comes before the
    // plain "not recognised" case.
    if (state.present && state.matched) return "connected";
    if (state.access_denied) return "no access";
    if (state.present) return "not recognised";
    return "absent";
}

QString ConnectionText(int mode) {
    switch (mode) {
        case 0: return "cable";
        case 1:
        case 2: return "wireless";
        default: return "none";
    }
}

}  // namespace

std::string ControlCommands::Handle(const std::string& line) {
    control::Reply reply;
    // On a decode failure the reply already holds the error and Answer is skipped.
    if (const auto request = control::ControlProtocol::DecodeRequest(line, &reply)) Answer(*request, reply);
    return control::ControlProtocol::EncodeReply(reply);
}

void ControlCommands::Answer(const control::Request& request, control::Reply& reply) {
    const control::CommandSpec* spec = control::CommandTable::Find(request.command);
    if (request.command == "status") return Status(request, reply);
    IPage* page = window_.ControlPage(RouteOf(spec->target), spec->build_page);
    window_.ServeFromOutside(true);
    const bool taken = page && page->OnControlRequest(request, reply);
    window_.ServeFromOutside(false);
    // A request is refused both when there is no page and when the page declines it.
    if (!taken) {
        reply.status = control::kRefused;
        reply.error = "this keyboard model has no page for '" + request.command + "'";
    }
}

void ControlCommands::Status(const control::Request& request, control::Reply& reply) {
    const DeviceState state = window_.ShownDeviceState();
    const auto model = window_.Model();
    reply.data["keyboard"] = KeyboardText(state);
    reply.data["connection"] = ConnectionText(state.present ? state.connection_mode : -1);
    const int firmware = window_.Device().FirmwareVersion();
    if (state.present && firmware >= 0) {
        char text[16];
        // The high byte is the major version and the low byte the minor, printed as two digits;
        // for example 0x0105 gives "1.05".
        std::snprintf(text, sizeof(text), "%d.%02d", firmware >> 8, firmware & 0xFF);
        reply.data["firmware"] = text;
    } else {
        // The firmware is null when the keyboard is absent or its version was not read (a negative
        // value).
        reply.data["firmware"] = QJsonValue::Null;
    }
    reply.data["device_type"] = model ? model->device_type : 0;
    QString name;
    for (const CatalogueEntry& entry : window_.Config().KeyboardList())
        if (model && entry.device_type == model->device_type) name = QString::fromStdString(entry.name);
    reply.data["model"] = name;
    // The pages add what they own: the profile carried out and the lighting mode.
    for (Route route : {Route::KeysPage, Route::LightingPage})
        if (IPage* page = window_.ControlPage(route, false)) page->OnControlRequest(request, reply);
}

}  // namespace kv
