// One web view of the application, as the program's code sees it.
// The shell provides: handle() (the application handle of this web view). emit()
// forwards to the handle unless the shell overrides it.
#pragma once

#include "common/result.h"
#include "shell/face/shell_handle.h"

#include <string>

namespace trelvo::shell {

class WebView {
public:
    virtual ~WebView() = default;

    // The application handle of this web view; taking it does not fail.
    virtual ShellHandle& handle() = 0;

    // Sends a named event with a JSON payload through this web view to every page.
    virtual Result<void> emit(const std::string& name, const std::string& payload_json)
    {
        return handle().emit(name, payload_json);
    }
};

} // namespace trelvo::shell
