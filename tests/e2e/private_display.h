// Each end-to-end test process runs its own X server (Xvfb) with the openbox window
// manager, so that window tests of other rooms running at the same time can take
// neither the pointer nor the keyboard focus from it.
#pragma once

#include <optional>

#include <gtest/gtest.h>

#include "background.h"

namespace trelvo::e2e {

class PrivateDisplay : public ::testing::Environment {
public:
    // Starts the server and the window manager and points DISPLAY at them.
    void SetUp() override;
    void TearDown() override;

private:
    std::optional<Child> m_server;
    std::optional<Child> m_window_manager;
};

} // namespace trelvo::e2e
