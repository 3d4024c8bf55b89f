// Each end-to-end test process runs its own X server (Xvfb) with the openbox window
// manager, so that window tests of other rooms running at the same time can take
// neither the pointer nor the keyboard focus from it.
#pragma once

#include <optional>

#include <gtest/gtest.h>

#include "background.h"
#include "testing/scoped_temp_dir.h"

namespace trelvo::e2e {

class PrivateDisplay : public ::testing::Environment {
public:
    // Starts the server and the window manager and points DISPLAY at them.
    void SetUp() override;
    void TearDown() override;

private:
    // What the server and the window manager wrote, for a set-up that fails.
    std::string logs();

    // Made at set-up: the binary is also run just to list its tests.
    std::optional<testing::ScopedTempDir> m_work;
    std::optional<Child> m_server;
    std::optional<Child> m_window_manager;
};

} // namespace trelvo::e2e
