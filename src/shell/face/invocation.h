// One call of a host command from a page, as the shell delivers it to the command
// dispatcher. The shell provides: command(), args_json(), byte_member(), webview(),
// and send_resolve()/send_bytes()/send_reject(), which carry the one answer back to
// the page.
#pragma once

#include "shell/face/webview.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace trelvo::shell {

class Invocation {
public:
    virtual ~Invocation() = default;

    // The command name exactly as the page passed it.
    virtual std::string_view command() const = 0;

    // The call's arguments as the JSON text the page sent (normally an object);
    // absent when the payload is raw bytes, which no keyed argument accepts.
    virtual std::optional<std::string_view> args_json() const = 0;

    // A member of the arguments that crossed as bytes beside the JSON text rather than
    // in it (the page API carries every array of byte values so): the array of bytes
    // under `key`, which args_json() then does not hold. Null when no member under
    // `key` crossed as bytes. Whoever takes the argument may move the bytes out.
    virtual std::vector<uint8_t>* byte_member(std::string_view key) = 0;

    // The web view that made the call; it yields the application handle.
    virtual WebView& webview() = 0;

    // Resolves the call with one JSON text (`42`, `null`, `{"id":"a","name":"A"}`).
    // Only the first answer counts: a later one is dropped and the answer is false.
    bool resolve(std::string json_text)
    {
        if (m_answered)
            return false;
        m_answered = true;
        send_resolve(std::move(json_text));
        return true;
    }

    // Resolves the call with an array of bytes, which the page sees as an array of
    // numbers 0 to 255, one per byte (`[1,2,255]` for those three). The shell carries
    // the bytes as they are, never as number text.
    bool resolve_bytes(std::vector<uint8_t> bytes)
    {
        if (m_answered)
            return false;
        m_answered = true;
        send_bytes(std::move(bytes));
        return true;
    }

    // Rejects the call with a plain error text; the page receives exactly this text.
    bool reject(std::string error_text)
    {
        if (m_answered)
            return false;
        m_answered = true;
        send_reject(std::move(error_text));
        return true;
    }

    bool answered() const { return m_answered; }

protected:
    // Each called at most once per invocation, and never both.
    virtual void send_resolve(std::string json_text) = 0;
    virtual void send_bytes(std::vector<uint8_t> bytes) = 0;
    virtual void send_reject(std::string error_text) = 0;

private:
    bool m_answered { false };
};

} // namespace trelvo::shell
