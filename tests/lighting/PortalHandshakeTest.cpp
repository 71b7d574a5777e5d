// The desktop portal's screen cast handshake as rules: the paths the portal will use, the
// options we ask with, what each Response means and which call comes next.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "lighting/PortalHandshake.h"

namespace kv {
namespace {

using Step = PortalHandshake::Step;
using Response = PortalHandshake::Response;
using Stream = PortalHandshake::Stream;

// The sender's unique name loses any leading colon and has its dots turned into underscores, so
// ":1.42" becomes "1_42" and "1.7" becomes "1_7". The request and session paths differ only in the
// element naming a request or a session.
TEST(PortalHandshake, RequestAndSessionPathsFollowTheSendersUniqueName) {
    struct Case {
        const char* unique_name;
        const char* token;
        const char* request;
        const char* session;
    };
    const Case cases[] = {
        {":1.42", "keyvane_session_0", "/org/freedesktop/portal/desktop/request/1_42/keyvane_session_0",
         "/org/freedesktop/portal/desktop/session/1_42/keyvane_session_0"},
        {":1.2.3", "t", "/org/freedesktop/portal/desktop/request/1_2_3/t",
         "/org/freedesktop/portal/desktop/session/1_2_3/t"},
        {"1.7", "x_1", "/org/freedesktop/portal/desktop/request/1_7/x_1",
         "/org/freedesktop/portal/desktop/session/1_7/x_1"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.unique_name);
        EXPECT_EQ(PortalHandshake::RequestPath(c.unique_name, c.token), c.request);
        EXPECT_EQ(PortalHandshake::SessionPath(c.unique_name, c.token), c.session);
    }
}

TEST(PortalHandshake, TokensAreOnePathElement) {
    struct Case {
        const char* token;
        bool valid;
    };
    // A valid token is non-empty and uses only letters, digits and underscores; hyphens, dots,
    // slashes and spaces are refused.
    const Case cases[] = {{"keyvane_1", true}, {"ABCxyz_09", true}, {"", false},        {"a-b", false},
                          {"a.b", false},      {"a/b", false},      {"1c9e-4f", false}, {"tok en", false}};
    for (const Case& c : cases) EXPECT_EQ(PortalHandshake::ValidToken(c.token), c.valid) << c.token;

    // Every request of one handshake has its own token, each handshake its own set.
    PortalHandshake first(":1.5", "", {}, 0);
    PortalHandshake second(":1.5", "", {}, 1);
    // The fourth constructor argument numbers the session token, as the session handle test shows
    // with 3 giving keyvane_3, so handshakes 0 and 1 differ.
    std::vector<std::string> tokens = {first.SessionToken(), second.SessionToken()};
    for (PortalHandshake* h : {&first, &second}) {
        for (Step s : {Step::kCreateSession, Step::kSelectSources, Step::kStart}) {
            EXPECT_EQ(h->Next(), s);
            tokens.push_back(h->RequestToken());
            EXPECT_EQ(h->RequestPath(), PortalHandshake::RequestPath(":1.5", h->RequestToken()));
            // A success with one monitor stream lets the third Take move past the start, so each
            // of the three requests receives its own token.
            Response ok{0, "", {{7, 0, 0, 1}}, std::nullopt};
            h->Take(ok);
        }
    }
    // Two session tokens and three request tokens per handshake make eight, all of which must be
    // valid and pairwise distinct.
    for (size_t i = 0; i < tokens.size(); ++i) {
        EXPECT_TRUE(PortalHandshake::ValidToken(tokens[i])) << tokens[i];
        for (size_t j = i + 1; j < tokens.size(); ++j) EXPECT_NE(tokens[i], tokens[j]);
    }
}

TEST(PortalHandshake, SourceOptionsFollowWhatThePortalOffers) {
    struct Case {
        const char* name;
        PortalHandshake::Portal portal;
        const char* remembered;
        uint32_t cursor_mode;
        uint32_t persist_mode;
        const char* restore_token;
    };
    // Portal fields are version, offered source types and offered cursor modes. The cursor mode is
    // 1 when bit 1 is offered and 0 otherwise. From version 4 on, persist mode 2 is asked for and
    // the remembered token passed along; below that, both are dropped. Types are always kMonitor
    // and multiple is always off.
    const Case cases[] = {
        {"version 4, hidden cursor offered", {4, 1 | 2, 1 | 2 | 4}, "", 1, 2, ""},
        {"with a remembered token",
         {4, 1, 1},
         "5d2d8e6a-0b1c-4c3e-9f1a-2b3c4d5e6f70",
         1,
         2,
         "5d2d8e6a-0b1c-4c3e-9f1a-2b3c4d5e6f70"},
        {"newer version", {5, 7, 1}, "tok", 1, 2, "tok"},
        {"embedded cursor only", {4, 1, 2}, "", 0, 2, ""},
        {"version 3: no persistence, no token", {3, 1, 1}, "tok", 1, 0, ""},
        {"nothing said", {0, 0, 0}, "tok", 0, 0, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const PortalHandshake::SourceOptions o = PortalHandshake(":1.9", c.remembered, c.portal).Sources();
        EXPECT_EQ(o.types, PortalHandshake::kMonitor);
        EXPECT_FALSE(o.multiple);
        EXPECT_EQ(o.cursor_mode, c.cursor_mode);
        EXPECT_EQ(o.persist_mode, c.persist_mode);
        EXPECT_EQ(o.restore_token, c.restore_token);
    }
}

TEST(PortalHandshake, EachResponseLeadsToTheNextStepOrAReason) {
    const Response ok{0, "", {}, std::nullopt};
    // A Response holds the code, a session handle, the streams and an optional restore token; this
    // one shares a 1920 x 1080 monitor on node 51. A stream lists node, width, height and type.
    const Response started{0, "", {{51, 1920, 1080, 1}}, std::string("new_token")};
    struct Case {
        const char* name;
        std::vector<Response> responses;
        Step after;
        const char* why;  // part of the reason when failed
    };
    // Code 1 means cancelled; 2 and any unknown code mean not shared. A success at the start still
    // fails unless some stream has a nonzero node and is not a window (type 2).
    const Case cases[] = {
        {"all done", {ok, ok, started}, Step::kOpenRemote, ""},
        {"session made", {ok}, Step::kSelectSources, ""},
        {"sources chosen", {ok, ok}, Step::kStart, ""},
        {"cancelled at the session", {{1, "", {}, std::nullopt}}, Step::kFailed, "cancelled"},
        {"cancelled by the user at start", {ok, ok, {1, "", {}, std::nullopt}}, Step::kFailed, "cancelled"},
        {"refused while choosing", {ok, {2, "", {}, std::nullopt}}, Step::kFailed, "did not share"},
        {"an unknown code", {ok, ok, {7, "", {}, std::nullopt}}, Step::kFailed, "did not share"},
        {"started without streams", {ok, ok, ok}, Step::kFailed, "shared no screen"},
        {"only a window", {ok, ok, {0, "", {{12, 800, 600, 2}}, std::nullopt}}, Step::kFailed, "shared no screen"},
        {"a stream without a node",
         {ok, ok, {0, "", {{0, 800, 600, 1}}, std::nullopt}},
         Step::kFailed,
         "shared no screen"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PortalHandshake h(":1.3", "", {4, 1, 1});
        for (const Response& r : c.responses) h.Take(r);
        EXPECT_EQ(h.Next(), c.after);
        if (c.after == Step::kFailed) {
            // Every failure reason starts with the same prefix, and the case's words must appear
            // somewhere in it.
            EXPECT_EQ(h.Why().rfind("No screen to follow: ", 0), 0u) << h.Why();
            EXPECT_NE(h.Why().find(c.why), std::string::npos) << h.Why();
        } else {
            EXPECT_EQ(h.Why(), "");
        }
    }
}

TEST(PortalHandshake, StartChoosesAMonitorAndKeepsItsToken) {
    const Response ok{0, "", {}, std::nullopt};
    struct Case {
        const char* name;
        std::vector<Stream> streams;
        std::optional<std::string> token;
        uint32_t node;
        int width;
        std::optional<std::string> remembered;
    };
    // A window stream is passed over for the monitor after it, a stream of type 0 is taken, and an
    // empty new restore token counts as none.
    const Case cases[] = {
        {"one monitor", {{51, 1920, 1080, 1}}, "tok_1", 51, 1920, "tok_1"},
        {"a window first, then the monitor",
         {{12, 800, 600, 2}, {60, 2560, 1440, 1}},
         std::nullopt,
         60,
         2560,
         std::nullopt},
        {"no type said", {{33, 0, 0, 0}}, std::nullopt, 33, 0, std::nullopt},
        {"an empty token is none", {{51, 1920, 1080, 1}}, std::string(), 51, 1920, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PortalHandshake h(":1.3", "old", {4, 1, 1});
        h.Take(ok);
        h.Take(ok);
        h.Take({0, "", c.streams, c.token});
        ASSERT_EQ(h.Next(), Step::kOpenRemote);
        EXPECT_EQ(h.Chosen().node, c.node);
        EXPECT_EQ(h.Chosen().width, c.width);
        EXPECT_EQ(h.NewRestoreToken(), c.remembered);
        // Once the remote is open the handshake is streaming.
        EXPECT_EQ(h.RemoteOpened(true), Step::kStreaming);
        EXPECT_EQ(h.Take(ok), Step::kStreaming) << "a late response changes nothing";
    }
    PortalHandshake h(":1.3", "", {4, 1, 1});
    EXPECT_EQ(h.RemoteOpened(true), Step::kCreateSession) << "no remote before the start";
    // After three accepted responses, a failed remote open fails the handshake with a reason
    // naming the missing PipeWire connection.
    h.Take(ok), h.Take(ok), h.Take({0, "", {{5, 1, 1, 1}}, std::nullopt});
    EXPECT_EQ(h.RemoteOpened(false), Step::kFailed);
    EXPECT_NE(h.Why().find("no PipeWire connection"), std::string::npos);
}

TEST(PortalHandshake, TheSessionHandleIsThePortalsOnceItAnswered) {
    // Numbered 3, the handshake predicts its session handle from the name and keyvane_3 until a
    // response names a handle, which then replaces it.
    PortalHandshake h(":1.77", "", {4, 1, 1}, 3);
    EXPECT_EQ(h.SessionHandle(), "/org/freedesktop/portal/desktop/session/1_77/keyvane_3") << "predicted";
    h.Take({0, "/org/freedesktop/portal/desktop/session/1_77/other", {}, std::nullopt});
    EXPECT_EQ(h.SessionHandle(), "/org/freedesktop/portal/desktop/session/1_77/other");
}

TEST(PortalHandshake, FailedCallsSayWhetherThereIsAPortalAtAll) {
    struct Case {
        const char* error;
        const char* message;
        const char* why;
    };
    // D-Bus errors for an unknown service, method or interface say the desktop has no portal, and
    // NoReply and Timeout say it did not answer. Any other error shows its message in brackets, or
    // the error name when the message is empty.
    const Case cases[] = {
        {"org.freedesktop.DBus.Error.ServiceUnknown", "The name is not activatable", "offers no screen sharing portal"},
        {"org.freedesktop.DBus.Error.UnknownMethod", "", "offers no screen sharing portal"},
        {"org.freedesktop.DBus.Error.UnknownInterface", "", "offers no screen sharing portal"},
        {"org.freedesktop.DBus.Error.NoReply", "", "did not answer"},
        {"org.freedesktop.DBus.Error.Timeout", "", "did not answer"},
        {"org.freedesktop.portal.Error.NotAllowed", "Screen cast not allowed", "(Screen cast not allowed)"},
        {"org.freedesktop.DBus.Error.Failed", "", "(org.freedesktop.DBus.Error.Failed)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.error);
        PortalHandshake h(":1.3", "", {4, 1, 1});
        EXPECT_EQ(h.CallFailed(c.error, c.message), Step::kFailed);
        EXPECT_EQ(h.Why().rfind("No screen to follow: ", 0), 0u) << h.Why();
        EXPECT_NE(h.Why().find(c.why), std::string::npos) << h.Why();
    }
}

}  // namespace
}  // namespace kv
