// The entry of trelvo-desktop (and of its test variant, built with TRELVO_TEST_HOOK):
// assembles the application on the webview shell in a fixed order and runs it.
#include <pthread.h>

#include <csignal>
#include <cstdio>
#include <cstring>
#include <exception>
#include <optional>
#include <unistd.h>

#include "common/fatal.h"
#include "common/os_error.h"
#include "context/app_context.h"
#include "main/dispatch.h"
#include "main/file_drop.h"
#include "main/setup.h"
#include "shell/shell.h"
#ifdef TRELVO_TEST_HOOK
#include "shell/test_hook.h"
#endif

namespace {

using namespace trelvo;

constexpr size_t kContextStackSize = 8 * 1024 * 1024;
// At most 15 bytes: the kernel's limit for a thread name.
constexpr const char* kContextThreadName = "app-context-new";

struct ContextJob {
    context::AssetTable assets;
    std::optional<context::AppContext> context;
};

void* build_context_on_thread(void* data)
{
    auto* job = static_cast<ContextJob*>(data);
    pthread_setname_np(pthread_self(), kContextThreadName);
    try {
        job->context = context::build_app_context(std::move(job->assets));
    } catch (const std::exception& error) {
        std::fprintf(stderr, "%s\n", error.what());
    } catch (...) {
    }
    return nullptr;
}

// Builds the context on a thread of its own with exactly 8 MiB of stack and waits for it.
context::AppContext inner(context::AssetTable assets)
{
    ContextJob job { std::move(assets), std::nullopt };
    pthread_attr_t attributes;
    pthread_attr_init(&attributes);
    int status = pthread_attr_setstacksize(&attributes, kContextStackSize);
    pthread_t thread {};
    if (status == 0)
        status = pthread_create(&thread, &attributes, build_context_on_thread, &job);
    pthread_attr_destroy(&attributes);
    if (status != 0)
        exit_with_line("unable to create thread with 8MiB stack: " + os_error_text(status), 101);
    pthread_join(thread, nullptr);
    if (!job.context)
        exit_with_line("the generated application context failed during creation", 101);
    return std::move(*job.context);
}

} // namespace

int main()
{
    // A write to a connection its peer has closed must fail, not end the process.
    std::signal(SIGPIPE, SIG_IGN);
    shell::prepare_environment();

    std::unique_ptr<shell::ShellBuilder> builder = shell::create_builder();
    builder->plugin(shell::Plugin::dialog).plugin(shell::Plugin::fs);
    builder->setup(trelvo::main::on_setup)
        .on_webview_event(trelvo::main::on_file_drop)
        .invoke_handler(trelvo::main::dispatch_command);
#ifdef TRELVO_TEST_HOOK
    shell::install_test_hook(*builder);
#endif
    context::AssetTable assets = context::launcher_assets();
    context::AppContext context = inner(std::move(assets));
    Result<void> ran = builder->run(std::move(context));
    // run returns only when the application could not be built; GTK may be running
    // threads of its own by now, so no static destructor runs.
    exit_with_line("error while running the Trelvo Desktop application: " + ran.error_text(), 101);
}
