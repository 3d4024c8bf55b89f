#include "shell/bridge.h"

#include "shell/call_message.h"
#include "shell/face/shell_errors.h"

namespace trelvo::shell {

BridgeInvocation::BridgeInvocation(ShellWindow& window, std::string name, std::string args_json,
    std::vector<ByteMember> byte_members, JSCValue* message, WebKitScriptMessageReply* reply)
    : m_window(window)
    , m_name(std::move(name))
    , m_args(std::move(args_json))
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

// A piece of a coming call's bytes: kept in the window's parts and answered at once.
void take_part(const PartMessage& part, JSCValue* message, WebKitScriptMessageReply* reply, ShellWindow& window)
{
    auto taken = admit_part(part, window.app.key, window.page_uri());
    if (taken)
        taken = window.parts.add(part);
    if (!taken) {
        webkit_script_message_reply_return_error_message(reply, taken.error_text().c_str());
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
    // The call's parts are views into this text, which lives until the invocation has copied them.
    std::unique_ptr<char, decltype(&g_free)> text(
        jsc_value_is_string(message) ? jsc_value_to_string(message) : nullptr, g_free);
    if (text) {
        if (auto part = parse_part_message(text.get())) {
            take_part(*part, message, reply, *window);
            return TRUE;
        }
    }
    std::optional<CallMessage> call;
    if (text)
        call = parse_call_message(text.get());
    auto admitted = admit_call(call, window->app.key, window->page_uri());
    auto byte_members = admitted ? window->parts.take(*call) : Result<std::vector<ByteMember>>(admitted.error());
    if (!byte_members) {
        webkit_script_message_reply_return_error_message(reply, byte_members.error_text().c_str());
        return TRUE;
    }
    std::string name(call->name);
    auto invocation = std::make_unique<BridgeInvocation>(
        *window, name, std::string(call->args_json), std::move(*byte_members), message, reply);
    text.reset();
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
