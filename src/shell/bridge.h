// The command bridge: a call from the page arrives at WebKit's script message handler
// with reply, is admitted by its key and page, and goes either to one of the shell's
// own commands (permission-checked) or to the program's command dispatcher.
#pragma once

#include "shell/app_shell.h"
#include "shell/call_message.h"

namespace trelvo::shell {

struct GFreeDeleter {
    void operator()(char* text) const { g_free(text); }
};
// A message's text as the script engine gave it.
using MessageText = std::unique_ptr<char, GFreeDeleter>;

// One admitted call; answers the page once, now or later (after a dialog). It keeps
// the text of its message, which its arguments' JSON points into: an argument of
// megabytes is never copied on its way to the command.
class BridgeInvocation final : public Invocation {
public:
    BridgeInvocation(ShellWindow& window, std::string name, MessageText text, std::string_view args_json,
        std::vector<ByteMember> byte_members, JSCValue* message, WebKitScriptMessageReply* reply);
    ~BridgeInvocation() override;
    BridgeInvocation(const BridgeInvocation&) = delete;
    BridgeInvocation& operator=(const BridgeInvocation&) = delete;

    std::string_view command() const override { return m_name; }
    std::optional<std::string_view> args_json() const override { return m_args; }
    std::vector<uint8_t>* byte_member(std::string_view key) override;
    WebView& webview() override { return m_window; }
    ShellWindow& window() { return m_window; }

protected:
    void send_resolve(std::string json_text) override;
    void send_bytes(std::vector<uint8_t> bytes) override;
    void send_reject(std::string error_text) override;

private:
    void answer(const std::string& text);

    ShellWindow& m_window;
    std::string m_name;
    MessageText m_text;
    std::string_view m_args;
    std::vector<ByteMember> m_byte_members;
    JSCContext* m_context;
    WebKitScriptMessageReply* m_reply;
};

// The handler of "script-message-with-reply-received" for the window's web view. A
// message is admitted by its key before anything else of it is read (a hosted app's
// frame can post to the handler too). A refused message is answered at once and so
// is a call of the shell's own commands (the titlebar's Close never waits behind the
// page's storage requests); calls of the program's commands wait in the window's
// CallQueue.
gboolean on_call_message(
    WebKitUserContentManager* manager, JSCValue* message, WebKitScriptMessageReply* reply, ShellWindow* window);

// shell_commands.cc: runs a shell command ("dialog.open") for an admitted call.
void run_shell_command(std::string_view name, std::unique_ptr<BridgeInvocation> call);

// dialog.cc: the open-file dialog; answers the call with the path or null.
void open_file_dialog(std::unique_ptr<BridgeInvocation> call);

} // namespace trelvo::shell
