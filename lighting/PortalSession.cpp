/*
 * Runs the desktop portal's screen-cast handshake over sd-bus on the session's own thread, then
 * keeps the session open. Run opens the user bus and reads the ScreenCast properties, then loops
 * over the steps PortalHandshake names. For each step it builds the method call, subscribes to the
 * Request's Response signal before calling, waits in Bus::Until and hands the parsed answer back
 * to the handshake. Run writes state, reason, descriptor and node under the mutex, and the
 * accessors read them under it. The destructor writes the eventfd, which ends any Until wait, so
 * Run sends its Close calls and the thread can be joined.
 */
#include "lighting/PortalSession.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <systemd/sd-bus.h>
#include <unistd.h>

#include <atomic>
#include <cstring>
#include <memory>
#include <optional>
#include <utility>

#include "lighting/PortalHandshake.h"

namespace kv {

namespace {

constexpr const char* kPortal = "org.freedesktop.portal.Desktop";
constexpr const char* kPortalPath = "/org/freedesktop/portal/desktop";
constexpr const char* kScreenCast = "org.freedesktop.portal.ScreenCast";

// Handshakes of this process, so two of one connection never share a token.
std::atomic<uint32_t> g_tag{0};

// Deleters that let unique_ptr drop the one reference sd-bus hands over with each message or slot.
struct MessageUnref {
    void operator()(sd_bus_message* m) const { sd_bus_message_unref(m); }
};
using Message = std::unique_ptr<sd_bus_message, MessageUnref>;
struct SlotUnref {
    void operator()(sd_bus_slot* s) const { sd_bus_slot_unref(s); }
};
using Slot = std::unique_ptr<sd_bus_slot, SlotUnref>;

// The session thread's bus: calls and signals waited for without blocking anything but this
// thread, and given up when the stop descriptor is written.
class Bus {
public:
    // Owns the bus but not stop_fd, which PortalSession closes after the thread ends.
    Bus(sd_bus* bus, int stop_fd) : bus_(bus), stop_fd_(stop_fd) {}
    // Flushing first sends queued fire-and-forget calls, such as Request.Close and Session.Close,
    // before the connection goes.
    ~Bus() { sd_bus_flush_close_unref(bus_); }
    sd_bus* Get() const { return bus_; }
    bool Stopped() const { return stopped_; }
    bool Broken() const { return broken_; }

    // Processes the bus until `done` or a stop; false on a stop or a broken connection.
    template <typename Done>
    bool Until(Done done) {
        for (;;) {
            if (done()) return true;
            const int r = sd_bus_process(bus_, nullptr);
            if (r < 0) {
                broken_ = true;
                return false;
            }
            // A positive result means sd-bus handled something and may have more queued, so it
            // processes again before sleeping; only 0 leads to the poll.
            if (r > 0) continue;
            // Checked again after processing, because a callback run by sd_bus_process may have
            // just set the condition.
            if (done()) return true;
            pollfd fds[2] = {{sd_bus_get_fd(bus_), static_cast<short>(sd_bus_get_events(bus_)), 0},
                             {stop_fd_, POLLIN, 0}};
            // sd_bus_get_timeout gives an absolute CLOCK_MONOTONIC deadline in microseconds, or
            // UINT64_MAX for none (poll then waits with -1).
            uint64_t usec = UINT64_MAX;
            sd_bus_get_timeout(bus_, &usec);
            int timeout = -1;
            if (usec != UINT64_MAX) {
                timespec now{};
                clock_gettime(CLOCK_MONOTONIC, &now);
                const uint64_t at = static_cast<uint64_t>(now.tv_sec) * 1000000 + now.tv_nsec / 1000;
                // Rounded up so poll does not wake before the deadline: 2500 µs ahead gives (2500
                // + 999) / 1000 = 3 ms. A deadline already passed gives 0.
                timeout = usec > at ? static_cast<int>((usec - at + 999) / 1000) : 0;
            }
            // An interrupted poll just loops round and processes again.
            if (poll(fds, 2, timeout) < 0 && errno != EINTR) {
                broken_ = true;
                return false;
            }
            // The eventfd is never read, so once written it stays readable and every later Until
            // returns false at its first poll.
            if (fds[1].revents) {
                stopped_ = true;
                return false;
            }
        }
    }

    // Sends `call` and waits for its reply; null with `error` set when it failed (or a stop).
    Message Call(sd_bus_message* call, sd_bus_error* error) {
        // The callback points at this stack object. The Slot below owns the pending call, and
        // releasing it when Call returns cancels the callback.
        struct Wait {
            Message reply;
            bool done = false;
        } wait;
        sd_bus_slot* raw = nullptr;
        // Takes its own reference so the reply outlives the callback. Returning 1 marks the
        // message as handled.
        auto answered = [](sd_bus_message* m, void* data, sd_bus_error*) -> int {
            auto* w = static_cast<Wait*>(data);
            w->reply.reset(sd_bus_message_ref(m));
            w->done = true;
            return 1;
        };
        // A timeout of 0 uses sd-bus's default call timeout.
        if (sd_bus_call_async(bus_, &raw, call, answered, &wait, 0) < 0) {
            sd_bus_error_set_const(error, "org.freedesktop.DBus.Error.Disconnected", "the session bus is gone");
            return nullptr;
        }
        Slot slot(raw);
        // A stop and a broken bus both come back as Disconnected; callers tell them apart with
        // Stopped() and Broken().
        if (!Until([&] { return wait.done; })) {
            sd_bus_error_set_const(error, "org.freedesktop.DBus.Error.Disconnected", "the session bus is gone");
            return nullptr;
        }
        // A method error arrives as the reply message itself; its name and text are copied for the
        // handshake's reason.
        if (sd_bus_message_is_method_error(wait.reply.get(), nullptr)) {
            sd_bus_error_copy(error, sd_bus_message_get_error(wait.reply.get()));
            return nullptr;
        }
        return std::move(wait.reply);
    }

private:
    sd_bus* bus_;
    int stop_fd_;
    bool stopped_ = false;
    bool broken_ = false;
};

// Skips or reads the value of one a{sv} entry whose key was read; the entry stays open.
int ReadString(sd_bus_message* m, std::string& out) {
    // Only string or object-path variants are read. Any other value is skipped, so the caller's
    // exit_container still finds the end of the entry.
    char type = 0;
    const char* contents = nullptr;
    int r = sd_bus_message_peek_type(m, &type, &contents);
    if (r < 0) return r;
    if (type != SD_BUS_TYPE_VARIANT || !contents || (strcmp(contents, "s") != 0 && strcmp(contents, "o") != 0))
        return sd_bus_message_skip(m, "v");
    const char* value = nullptr;
    r = sd_bus_message_read(m, "v", contents, &value);
    if (r >= 0 && value) out = value;
    return r;
}

// One stream's a{sv}: its size and source type.
int ReadStreamProperties(sd_bus_message* m, PortalHandshake::Stream& stream) {
    // Fields whose key is absent or whose value has an unexpected type keep their defaults. A
    // negative sd-bus result is returned as soon as it appears.
    int r = sd_bus_message_enter_container(m, SD_BUS_TYPE_ARRAY, "{sv}");
    if (r < 0) return r;
    // Entering returns 0 at the end of the array, which ends the loop; a negative value is an
    // error, returned below.
    while ((r = sd_bus_message_enter_container(m, SD_BUS_TYPE_DICT_ENTRY, "sv")) > 0) {
        const char* key = nullptr;
        if ((r = sd_bus_message_read(m, "s", &key)) < 0) return r;
        char type = 0;
        const char* contents = nullptr;
        if ((r = sd_bus_message_peek_type(m, &type, &contents)) < 0) return r;
        if (strcmp(key, "size") == 0 && contents && strcmp(contents, "(ii)") == 0)
            r = sd_bus_message_read(m, "v", "(ii)", &stream.width, &stream.height);
        else if (strcmp(key, "source_type") == 0 && contents && strcmp(contents, "u") == 0)
            r = sd_bus_message_read(m, "v", "u", &stream.source_type);
        else
            r = sd_bus_message_skip(m, "v");
        if (r < 0 || (r = sd_bus_message_exit_container(m)) < 0) return r;
    }
    if (r < 0) return r;
    return sd_bus_message_exit_container(m);
}

// Reads the value of the "streams" key: a variant of a(ua{sv}), each struct holding a node and its
// properties. Streams are appended in the portal's order. Two enters wrap the loop, so two exits
// close it.
int ReadStreams(sd_bus_message* m, std::vector<PortalHandshake::Stream>& streams) {
    char type = 0;
    const char* contents = nullptr;
    int r = sd_bus_message_peek_type(m, &type, &contents);
    if (r < 0) return r;
    if (!contents || strcmp(contents, "a(ua{sv})") != 0) return sd_bus_message_skip(m, "v");
    if ((r = sd_bus_message_enter_container(m, SD_BUS_TYPE_VARIANT, "a(ua{sv})")) < 0) return r;
    if ((r = sd_bus_message_enter_container(m, SD_BUS_TYPE_ARRAY, "(ua{sv})")) < 0) return r;
    while ((r = sd_bus_message_enter_container(m, SD_BUS_TYPE_STRUCT, "ua{sv}")) > 0) {
        PortalHandshake::Stream stream;
        if ((r = sd_bus_message_read(m, "u", &stream.node)) < 0) return r;
        if ((r = ReadStreamProperties(m, stream)) < 0) return r;
        if ((r = sd_bus_message_exit_container(m)) < 0) return r;
        streams.push_back(stream);
    }
    if (r < 0) return r;
    if ((r = sd_bus_message_exit_container(m)) < 0) return r;
    return sd_bus_message_exit_container(m);
}

// A Request's Response (ua{sv}); a message we cannot read counts as "other" (2).
PortalHandshake::Response ReadResponse(sd_bus_message* m) {
    // The code starts at 2 so a message whose code cannot be read counts as "other".
    PortalHandshake::Response response;
    uint32_t code = 2;
    int r = sd_bus_message_read(m, "u", &code);
    if (r >= 0) r = sd_bus_message_enter_container(m, SD_BUS_TYPE_ARRAY, "{sv}");
    while (r >= 0 && (r = sd_bus_message_enter_container(m, SD_BUS_TYPE_DICT_ENTRY, "sv")) > 0) {
        const char* key = nullptr;
        if ((r = sd_bus_message_read(m, "s", &key)) < 0) break;
        if (strcmp(key, "session_handle") == 0) {
            r = ReadString(m, response.session_handle);
        } else if (strcmp(key, "restore_token") == 0) {
            std::string token;
            r = ReadString(m, token);
            response.restore_token = token;
        } else if (strcmp(key, "streams") == 0) {
            r = ReadStreams(m, response.streams);
        } else {
            r = sd_bus_message_skip(m, "v");
        }
        if (r >= 0) r = sd_bus_message_exit_container(m);
    }
    // Any parse error, even after the code was read, turns the code into 2. Code 0 with a
    // malformed streams entry gives a failure, not streams.
    response.code = r < 0 ? 2 : code;
    return response;
}

// The ScreenCast interface's properties; false when the portal cannot be asked.
bool ReadPortal(Bus& bus, PortalHandshake::Portal& portal, sd_bus_error* error) {
    // Only a failed GetAll call returns false. A malformed reply stops the reading but still
    // returns true, with whatever fields were read.
    sd_bus_message* raw = nullptr;
    if (sd_bus_message_new_method_call(bus.Get(), &raw, kPortal, kPortalPath, "org.freedesktop.DBus.Properties",
                                       "GetAll") < 0)
        return false;
    Message call(raw);
    sd_bus_message_append(call.get(), "s", kScreenCast);
    Message reply = bus.Call(call.get(), error);
    if (!reply) return false;
    sd_bus_message* m = reply.get();
    int r = sd_bus_message_enter_container(m, SD_BUS_TYPE_ARRAY, "{sv}");
    while (r >= 0 && (r = sd_bus_message_enter_container(m, SD_BUS_TYPE_DICT_ENTRY, "sv")) > 0) {
        const char* key = nullptr;
        if ((r = sd_bus_message_read(m, "s", &key)) < 0) break;
        char type = 0;
        const char* contents = nullptr;
        if ((r = sd_bus_message_peek_type(m, &type, &contents)) < 0) break;
        uint32_t* into = strcmp(key, "version") == 0                ? &portal.version
                         : strcmp(key, "AvailableSourceTypes") == 0 ? &portal.source_types
                         : strcmp(key, "AvailableCursorModes") == 0 ? &portal.cursor_modes
                                                                    : nullptr;
        r = into && contents && strcmp(contents, "u") == 0 ? sd_bus_message_read(m, "v", "u", into)
                                                           : sd_bus_message_skip(m, "v");
        if (r >= 0) r = sd_bus_message_exit_container(m);
    }
    return true;
}

// Type "s" takes a C string and "b" an int, since sd-bus booleans are int-sized. Every other type
// is read as a uint32.
int AppendOption(sd_bus_message* m, const char* key, const char* type, const void* value) {
    if (strcmp(type, "s") == 0) return sd_bus_message_append(m, "{sv}", key, "s", static_cast<const char*>(value));
    if (strcmp(type, "b") == 0) return sd_bus_message_append(m, "{sv}", key, "b", *static_cast<const int*>(value));
    return sd_bus_message_append(m, "{sv}", key, "u", *static_cast<const uint32_t*>(value));
}

}  // namespace

// If eventfd fails, stop_fd_ stays negative and Run reports the failure. The thread starts last,
// once the other fields are set.
PortalSession::PortalSession(TokenStore tokens) : tokens_(std::move(tokens)) {
    stop_fd_ = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    thread_ = std::thread(&PortalSession::Run, this);
}

// The write ends whatever wait Run is in. join then lets Run send its Close calls, which the Bus
// destructor flushes, before the descriptors are closed.
PortalSession::~PortalSession() {
    const uint64_t one = 1;
    if (stop_fd_ >= 0 && write(stop_fd_, &one, sizeof one) < 0) {
        // An eventfd only refuses when its counter is full: it is readable then anyway.
    }
    if (thread_.joinable()) thread_.join();
    if (stop_fd_ >= 0) close(stop_fd_);
    if (remote_fd_ >= 0) close(remote_fd_);
}

PortalSession::State PortalSession::GetState() const {
    std::lock_guard lock(mutex_);
    return state_;
}

std::string PortalSession::Why() const {
    std::lock_guard lock(mutex_);
    return why_;
}

// Hands the descriptor over once; the caller owns it, and the destructor closes it only if it was
// never taken.
int PortalSession::TakeRemote() {
    std::lock_guard lock(mutex_);
    return std::exchange(remote_fd_, -1);
}

uint32_t PortalSession::Node() const {
    std::lock_guard lock(mutex_);
    return node_;
}

// Every failure path goes through fail. A stop is not reported as a failure: the state stays as it
// was while the object is destroyed.
void PortalSession::Run() {
    auto fail = [this](std::string why) {
        std::lock_guard lock(mutex_);
        state_ = State::kFailed;
        why_ = std::move(why);
    };
    if (stop_fd_ < 0) return fail("No screen to follow: out of file descriptors");
    sd_bus* raw_bus = nullptr;
    if (sd_bus_open_user(&raw_bus) < 0) return fail("No screen to follow: there is no D-Bus session bus");
    Bus bus(raw_bus, stop_fd_);
    const char* unique = nullptr;
    if (sd_bus_get_unique_name(bus.Get(), &unique) < 0 || !unique)
        return fail("No screen to follow: the D-Bus session bus did not answer");

    sd_bus_error error = SD_BUS_ERROR_NULL;
    PortalHandshake::Portal portal;
    // Without a read function, no restore token is offered.
    const std::string token = tokens_.read ? tokens_.read() : std::string();
    // A failed GetAll is passed to a handshake built only for it, so its reason reads like those
    // of the later steps.
    if (!ReadPortal(bus, portal, &error)) {
        PortalHandshake refused(unique, {}, {});
        refused.CallFailed(error.name ? error.name : "", error.message ? error.message : "");
        sd_bus_error_free(&error);
        return bus.Stopped() ? void() : fail(refused.Why());
    }
    // Each handshake of the process gets its own tag, so two handshakes never build the same
    // tokens.
    PortalHandshake handshake(unique, token, portal, g_tag.fetch_add(1));

    bool session_made = false;
    // A break leaves the handshake at neither step; the checks after the loop turn that into a bus
    // or request failure.
    while (handshake.Next() != PortalHandshake::Step::kStreaming &&
           handshake.Next() != PortalHandshake::Step::kFailed) {
        const PortalHandshake::Step step = handshake.Next();
        const bool remote = step == PortalHandshake::Step::kOpenRemote;
        // Indexed by the step, so the Step enumerators from kCreateSession to kOpenRemote must be
        // 0 to 3 in this order.
        static constexpr const char* kMethods[] = {"CreateSession", "SelectSources", "Start", "OpenPipeWireRemote"};
        sd_bus_message* raw_call = nullptr;
        if (sd_bus_message_new_method_call(bus.Get(), &raw_call, kPortal, kPortalPath, kScreenCast,
                                           kMethods[static_cast<int>(step)]) < 0)
            break;
        Message call(raw_call);
        sd_bus_message* m = call.get();
        const std::string request_token = handshake.RequestToken();
        const std::string session = handshake.SessionHandle();
        // CreateSession takes only options. The other calls take the session handle first, and
        // Start also takes an empty parent-window string.
        if (step != PortalHandshake::Step::kCreateSession) sd_bus_message_append(m, "o", session.c_str());
        if (step == PortalHandshake::Step::kStart) sd_bus_message_append(m, "s", "");
        sd_bus_message_open_container(m, SD_BUS_TYPE_ARRAY, "{sv}");
        // OpenPipeWireRemote answers in its reply with a descriptor, so it gets no handle_token
        // and no Request to listen on.
        if (!remote) AppendOption(m, "handle_token", "s", request_token.c_str());
        if (step == PortalHandshake::Step::kCreateSession) {
            const std::string session_token = handshake.SessionToken();
            AppendOption(m, "session_handle_token", "s", session_token.c_str());
        } else if (step == PortalHandshake::Step::kSelectSources) {
            const PortalHandshake::SourceOptions options = handshake.Sources();
            // Widened to int because AppendOption reads a "b" value as an int.
            const int multiple = options.multiple;
            AppendOption(m, "types", "u", &options.types);
            AppendOption(m, "multiple", "b", &multiple);
            // A zero cursor or persist mode and an empty restore token are left out of the
            // options.
            if (options.cursor_mode) AppendOption(m, "cursor_mode", "u", &options.cursor_mode);
            if (options.persist_mode) AppendOption(m, "persist_mode", "u", &options.persist_mode);
            if (!options.restore_token.empty()) AppendOption(m, "restore_token", "s", options.restore_token.c_str());
        }
        sd_bus_message_close_container(m);

        // Subscribed before the call, so the answer cannot come before we listen.
        struct Wait {
            Message response;
        } wait;
        Slot match;
        if (!remote) {
            sd_bus_slot* raw_slot = nullptr;
            auto on_response = [](sd_bus_message* signal, void* data, sd_bus_error*) -> int {
                static_cast<Wait*>(data)->response.reset(sd_bus_message_ref(signal));
                // Returning 0 leaves the signal for any other handler too.
                return 0;
            };
            const std::string path = handshake.RequestPath();
            if (sd_bus_match_signal_async(bus.Get(), &raw_slot, nullptr, path.c_str(), "org.freedesktop.portal.Request",
                                          "Response", on_response, nullptr, &wait) < 0)
                break;
            match.reset(raw_slot);
        }
        // For the request steps the reply only confirms the request; the answer comes later
        // through the Response signal.
        Message reply = bus.Call(m, &error);
        if (!reply) {
            if (bus.Stopped()) break;
            handshake.CallFailed(error.name ? error.name : "", error.message ? error.message : "");
            sd_bus_error_free(&error);
            break;
        }
        // Set only after CreateSession succeeded, so Session.Close is sent only when a session may
        // exist.
        if (step == PortalHandshake::Step::kCreateSession) session_made = true;
        if (remote) {
            int fd = -1;
            // The descriptor read belongs to the reply message and is closed with it, so a copy at
            // 3 or above with close-on-exec is kept.
            if (sd_bus_message_read(reply.get(), "h", &fd) >= 0 && fd >= 0)
                fd = fcntl(fd, F_DUPFD_CLOEXEC, 3);
            else
                fd = -1;
            // Only when the handshake accepts the descriptor do the node of the chosen stream and
            // the ready state become visible to other threads.
            if (handshake.RemoteOpened(fd >= 0) == PortalHandshake::Step::kStreaming) {
                std::lock_guard lock(mutex_);
                remote_fd_ = fd;
                node_ = handshake.Chosen().node;
                state_ = State::kReady;
            }
            continue;
        }
        // The user may take minutes to answer; going away takes the question back.
        if (!bus.Until([&] { return wait.response != nullptr; })) {
            // On a stop the pending question is withdrawn with Request.Close. It is queued
            // asynchronously and goes out when the Bus destructor flushes.
            if (!bus.Broken())
                sd_bus_call_method_async(bus.Get(), nullptr, kPortal, handshake.RequestPath().c_str(),
                                         "org.freedesktop.portal.Request", "Close", nullptr, nullptr, "");
            break;
        }
        handshake.Take(ReadResponse(wait.response.get()));
        // A new restore token is stored only from Start's response.
        if (handshake.NewRestoreToken() && tokens_.write && step == PortalHandshake::Step::kStart)
            tokens_.write(*handshake.NewRestoreToken());
    }
    if (handshake.Next() == PortalHandshake::Step::kFailed) {
        fail(handshake.Why());
    } else if (handshake.Next() != PortalHandshake::Step::kStreaming && !bus.Stopped()) {
        fail(bus.Broken() ? "No screen to follow: the D-Bus session bus went away"
                          : "No screen to follow: the request to the desktop portal could not be made");
    }
    // The screen's node lives as long as the session: kept until asked to stop.
    if (handshake.Next() == PortalHandshake::Step::kStreaming) bus.Until([] { return false; });
    // Skipped on a broken bus, where nothing could be sent.
    if (session_made && !bus.Broken()) {
        const std::string session = handshake.SessionHandle();
        sd_bus_call_method_async(bus.Get(), nullptr, kPortal, session.c_str(), "org.freedesktop.portal.Session",
                                 "Close", nullptr, nullptr, "");
    }
}

}  // namespace kv
