#pragma once
// The desktop portal's screen cast handshake as rules, free of D-Bus: the object paths the
// portal will use, the options we ask with, what each Response means and which call comes
// next. PortalSession does the D-Bus calls and feeds the answers in.
//
// The order is CreateSession -> SelectSources -> Start -> OpenPipeWireRemote. The first
// three answer with a Request object whose Response signal carries the result; its path is
// known before the call (.../request/SENDER/TOKEN, SENDER the bus's unique name without the
// ':' and with '.' as '_'), so the signal is subscribed to before the call and cannot be
// missed. OpenPipeWireRemote answers directly with the PipeWire file descriptor.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kv {

class PortalHandshake {
public:
    enum class Step { kCreateSession, kSelectSources, kStart, kOpenRemote, kStreaming, kFailed };

    // Source types and cursor modes, as the portal numbers its bit masks.
    static constexpr uint32_t kMonitor = 1;
    static constexpr uint32_t kCursorHidden = 1;
    // Remembered until the user takes the permission back.
    static constexpr uint32_t kPersistUntilRevoked = 2;
    // The interface version that knows persist_mode and restore_token.
    static constexpr uint32_t kPersistVersion = 4;

    // The ScreenCast interface's properties (0 where the portal does not say).
    struct Portal {
        uint32_t version = 0;
        uint32_t source_types = 0;
        uint32_t cursor_modes = 0;
    };
    // One entry of Start's 'streams' (a(ua{sv})): the PipeWire node and what was said of it.
    struct Stream {
        uint32_t node = 0;
        int width = 0;  // from 'size' (ii); 0 when not given
        int height = 0;
        uint32_t source_type = 0;  // 0 when not given
    };
    // A Response signal as read: its code (0 done, 1 cancelled by the user, 2 other) and the
    // results we use.
    struct Response {
        uint32_t code = 2;
        std::string session_handle;
        std::vector<Stream> streams;
        std::optional<std::string> restore_token;
    };
    // What SelectSources asks for; 0 or empty leaves an option out.
    struct SourceOptions {
        uint32_t types = kMonitor;
        bool multiple = false;
        uint32_t cursor_mode = 0;
        uint32_t persist_mode = 0;
        std::string restore_token;
    };

    // ":1.42" -> "1_42".
    static std::string SenderPart(std::string_view unique_name);
    static std::string RequestPath(std::string_view unique_name, std::string_view token);
    static std::string SessionPath(std::string_view unique_name, std::string_view token);
    // A token is one object path element: [A-Za-z0-9_], not empty.
    static bool ValidToken(std::string_view token);

    // `unique_name` is our connection's; `restore_token` the one remembered from last time
    // (empty: none); `tag` makes the tokens differ between handshakes of one connection.
    PortalHandshake(std::string unique_name, std::string restore_token, Portal portal, uint32_t tag = 0);

    Step Next() const { return step_; }
    // The handle_token of the current step's request and the Request path it gives.
    std::string RequestToken() const;
    std::string RequestPath() const { return RequestPath(unique_name_, RequestToken()); }
    std::string SessionToken() const;
    // The session's path: the portal's answer to CreateSession once it came, else the predicted one.
    std::string SessionHandle() const;
    SourceOptions Sources() const;

    // The current step's Response; the next step.
    Step Take(const Response& response);
    // A call that failed before any Response (a D-Bus error name and message); kFailed.
    Step CallFailed(std::string_view error_name, std::string_view message);
    // OpenPipeWireRemote answered with a descriptor (or not).
    Step RemoteOpened(bool ok);

    // Once failed: why, in a short line a page can show.
    const std::string& Why() const { return why_; }
    // The stream Start chose: the first monitor (or the first of an unnamed type).
    const Stream& Chosen() const { return chosen_; }
    // The token to remember for the next start, when Start gave one.
    const std::optional<std::string>& NewRestoreToken() const { return new_restore_token_; }

private:
    Step Fail(std::string why);

    std::string unique_name_;
    std::string restore_token_;
    Portal portal_;
    uint32_t tag_;
    Step step_ = Step::kCreateSession;
    std::string session_handle_;
    std::string why_;
    Stream chosen_;
    std::optional<std::string> new_restore_token_;
};

}  // namespace kv
