#include "shell/bridge.h"

#include "shell/call_message.h"
#include "shell/face/shell_errors.h"

namespace trelvo::shell {

BridgeInvocation::BridgeInvocation(ShellWindow& window, std::string name, MessageText text, std::string_view args_json,
    std::vector<ByteMember> byte_members, JSCValue* message, WebKitScriptMessageReply* reply)
    : m_window(window)
    , m_name(std::move(name))
    , m_text(std::move(text))
    , m_args(args_json)
    , m_byte_members(std::move(byte_members))
    , m_context(JSC_CONTEXT(g_object_ref(jsc_value_get_context(message))))
    , m_reply(webkit_script_message_reply_ref(reply))
{
}

BridgeInvocation::~BridgeInvocation()
{
    // A call that nobody answered must not leave the page's promise pending forever.
    if (!answered())
        reject("command " + m_name + " gave no answer");
    webkit_script_message_reply_unref(m_reply);
    g_object_unref(m_context);
}

std::vector<uint8_t>* BridgeInvocation::byte_member(std::string_view key)
{
    for (ByteMember& member : m_byte_members) {
        if (member.key == key)
            return &member.bytes;
    }
    return nullptr;
}

void BridgeInvocation::answer(const std::string& text)
{
    // From the counted bytes: the engine's conversion of a NUL-terminated text takes
    // several times longer for answers of megabytes.
    GBytes* bytes = g_bytes_new_static(text.data(), text.size());
    JSCValue* value = jsc_value_new_string_from_bytes(m_context, bytes);
    g_bytes_unref(bytes);
    webkit_script_message_reply_return_value(m_reply, value);
    g_object_unref(value);
}

void BridgeInvocation::send_resolve(std::string json_text)
{
    answer(resolve_answer(json_text));
}

void BridgeInvocation::send_bytes(std::vector<uint8_t> bytes)
{
    std::string text = bytes_answer(bytes);
    // Gone before the answer's script string is made from the text.
    std::vector<uint8_t>().swap(bytes);
    answer(text);
}

void BridgeInvocation::send_reject(std::string error_text)
{
    answer(reject_answer(error_text));
}

namespace {

void refuse(WebKitScriptMessageReply* reply, const std::string& error_text)
{
    webkit_script_message_reply_return_error_message(reply, error_text.c_str());
}

// The first `length` characters of a message that is a string, as UTF-8, without
// converting the rest of it (a slice of a string shares its characters); absent for
// any other value.
std::optional<std::string> message_head(JSCValue* message, std::size_t length)
{
    if (!jsc_value_is_string(message))
        return std::nullopt;
    JSCValue* slice = jsc_value_object_invoke_method(
        message, "slice", G_TYPE_INT, 0, G_TYPE_INT, static_cast<int>(length), G_TYPE_NONE);
    std::optional<std::string> head;
    if (slice && jsc_value_is_string(slice)) {
        MessageText text(jsc_value_to_string(slice));
        head.emplace(text.get());
    }
    if (slice)
        g_object_unref(slice);
    return head;
}

// A piece of a coming call's bytes: kept in the window's parts and answered at once.
void take_part(const PartMessage& part, JSCValue* message, WebKitScriptMessageReply* reply, ShellWindow& window)
{
    if (auto added = window.parts.add(part); !added) {
        refuse(reply, added.error_text());
        return;
    }
    JSCValue* value = jsc_value_new_null(jsc_value_get_context(message));
    webkit_script_message_reply_return_value(reply, value);
    g_object_unref(value);
}

} // namespace

gboolean on_call_message(
    WebKitUserContentManager*, JSCValue* message, WebKitScriptMessageReply* reply, ShellWindow* window)
{
    const std::string& key = window->app.key;
    std::optional<std::string> head = message_head(message, key.size() + 1);
    if (auto admitted = admit_message(head.value_or(""), key, window->page_uri()); !admitted) {
        refuse(reply, admitted.error_text());
        return TRUE;
    }
    // The call's parts are views into this text, which the invocation keeps.
    MessageText text(jsc_value_to_string(message));
    std::string_view whole(text.get());
    if (auto part = parse_part_message(whole)) {
        take_part(*part, message, reply, *window);
        return TRUE;
    }
    std::optional<CallMessage> call = parse_call_message(whole);
    if (!call) {
        refuse(reply, "call refused: the message is not a call of the page API");
        return TRUE;
    }
    auto byte_members = window->parts.take(*call);
    if (!byte_members) {
        refuse(reply, byte_members.error_text());
        return TRUE;
    }
    std::string name(call->name);
    auto invocation = std::make_unique<BridgeInvocation>(
        *window, name, std::move(text), call->args_json, std::move(*byte_members), message, reply);
    if (name.starts_with(kShellCommandPrefix)) {
        run_shell_command(std::string_view(name).substr(kShellCommandPrefix.size()), std::move(invocation));
        return TRUE;
    }
    window->calls.push(std::move(invocation));
    return TRUE;
}

void run_program_command(ShellWindow& window, Invocation& call)
{
    bool known = window.app.dispatcher && window.app.dispatcher(call);
    if (!known)
        call.reject(command_not_found_error(std::string(call.command())));
}

} // namespace trelvo::shell
