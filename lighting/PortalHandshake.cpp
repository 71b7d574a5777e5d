/*
 * Runs the screen-cast handshake as a state machine with no D-Bus code: it predicts the request
 * and session object paths, builds the SelectSources options and moves step_ on each Response,
 * call error or remote result. Take walks CreateSession, SelectSources and Start to kOpenRemote,
 * and RemoteOpened ends at kStreaming. Any non-zero Response code and every call error go through
 * Fail to kFailed, with the prefixed reason kept for Why.
 */
#include "lighting/PortalHandshake.h"

#include <algorithm>

namespace kv {

namespace {

constexpr const char* kNoScreen = "No screen to follow: ";

// kOpenRemote and every later step fall to the default name. The name goes into the request token,
// so each request step gets a different token.
const char* StepName(PortalHandshake::Step step) {
    switch (step) {
        case PortalHandshake::Step::kCreateSession: return "session";
        case PortalHandshake::Step::kSelectSources: return "source";
        case PortalHandshake::Step::kStart: return "start";
        default: return "remote";
    }
}

}  // namespace

// The leading ':' is dropped only when present, and every '.' becomes '_'.
std::string PortalHandshake::SenderPart(std::string_view unique_name) {
    std::string part(unique_name.substr(unique_name.starts_with(':') ? 1 : 0));
    std::replace(part.begin(), part.end(), '.', '_');
    return part;
}

// With ":1.42" and token "t" this gives the request prefix followed by "1_42/t". The token is not
// checked here.
std::string PortalHandshake::RequestPath(std::string_view unique_name, std::string_view token) {
    return "/org/freedesktop/portal/desktop/request/" + SenderPart(unique_name) + "/" + std::string(token);
}

std::string PortalHandshake::SessionPath(std::string_view unique_name, std::string_view token) {
    return "/org/freedesktop/portal/desktop/session/" + SenderPart(unique_name) + "/" + std::string(token);
}

bool PortalHandshake::ValidToken(std::string_view token) {
    return !token.empty() && std::all_of(token.begin(), token.end(), [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
    });
}

PortalHandshake::PortalHandshake(std::string unique_name, std::string restore_token, Portal portal, uint32_t tag)
    : unique_name_(std::move(unique_name)), restore_token_(std::move(restore_token)), portal_(portal), tag_(tag) {}

// At kSelectSources with tag 7, this is the fixed prefix followed by "source_7".
std::string PortalHandshake::RequestToken() const {
    return std::string("keyvane_") + StepName(step_) + "_" + std::to_string(tag_);
}

std::string PortalHandshake::SessionToken() const { return "keyvane_" + std::to_string(tag_); }

// Before CreateSession is answered this is the predicted path; once an answer is taken, the
// portal's handle is used, even if it differs.
std::string PortalHandshake::SessionHandle() const {
    return session_handle_.empty() ? SessionPath(unique_name_, SessionToken()) : session_handle_;
}

// The cursor is hidden only if the portal lists that mode. Persistence is asked for only from
// version 4, and the remembered token is sent only when there is one; otherwise the defaults ask
// for one monitor.
PortalHandshake::SourceOptions PortalHandshake::Sources() const {
    SourceOptions options;
    if (portal_.cursor_modes & kCursorHidden) options.cursor_mode = kCursorHidden;
    if (portal_.version >= kPersistVersion) {
        options.persist_mode = kPersistUntilRevoked;
        if (!restore_token_.empty()) options.restore_token = restore_token_;
    }
    return options;
}

PortalHandshake::Step PortalHandshake::Fail(std::string why) {
    why_ = kNoScreen + std::move(why);
    step_ = Step::kFailed;
    return step_;
}

// Outside the three request steps the step is returned unchanged, so a late or repeated Response
// after Start or after a failure has no effect. Code 1 means cancelled; any other non-zero code,
// such as 2, counts as a refusal.
PortalHandshake::Step PortalHandshake::Take(const Response& response) {
    if (step_ != Step::kCreateSession && step_ != Step::kSelectSources && step_ != Step::kStart) return step_;
    if (response.code == 1) return Fail("the screen sharing was cancelled");
    if (response.code != 0) return Fail("the desktop did not share the screen");
    switch (step_) {
        case Step::kCreateSession:
            session_handle_ = response.session_handle;
            step_ = Step::kSelectSources;
            break;
        case Step::kSelectSources: step_ = Step::kStart; break;
        default: {
            // Takes the first stream with a non-zero node whose type is unset or includes the
            // monitor bit. Streams {0, monitor}, {57, type 2} and {58, type 0} choose 58.
            const auto it = std::find_if(response.streams.begin(), response.streams.end(), [](const Stream& s) {
                return s.node != 0 && (s.source_type == 0 || (s.source_type & kMonitor));
            });
            if (it == response.streams.end()) return Fail("the desktop shared no screen");
            chosen_ = *it;
            // An empty token counts as none, so it never replaces the remembered one.
            if (response.restore_token && !response.restore_token->empty()) new_restore_token_ = response.restore_token;
            step_ = Step::kOpenRemote;
            break;
        }
    }
    return step_;
}

// Fails at any step, even after kStreaming. Names meaning no portal or a timeout get fixed
// reasons; any other error shows its message, or its name when the message is empty.
PortalHandshake::Step PortalHandshake::CallFailed(std::string_view error_name, std::string_view message) {
    // No portal on the bus, or one without screen casting.
    if (error_name == "org.freedesktop.DBus.Error.ServiceUnknown" ||
        error_name == "org.freedesktop.DBus.Error.UnknownMethod" ||
        error_name == "org.freedesktop.DBus.Error.UnknownInterface" ||
        error_name == "org.freedesktop.DBus.Error.UnknownObject" ||
        error_name == "org.freedesktop.DBus.Error.NameHasNoOwner")
        return Fail("the desktop offers no screen sharing portal");
    if (error_name == "org.freedesktop.DBus.Error.NoReply" || error_name == "org.freedesktop.DBus.Error.Timeout")
        return Fail("the desktop portal did not answer");
    std::string why = "the desktop portal refused (";
    why += message.empty() ? error_name : message;
    return Fail(why + ")");
}

// Only kOpenRemote takes this result; at any other step it is ignored.
PortalHandshake::Step PortalHandshake::RemoteOpened(bool ok) {
    if (step_ != Step::kOpenRemote) return step_;
    if (!ok) return Fail("the desktop portal gave no PipeWire connection");
    step_ = Step::kStreaming;
    return step_;
}

}  // namespace kv
