// Opening an app from its card and going back to the library, with real clicks.
#include "desktop_test.h"

namespace trelvo::e2e {
namespace {

TEST_F(DesktopTest, CardOpensTheAppAndBackReturnsToAFreshLibrary)
{
    add_app("first", "First");
    add_app("second", "Second <app>");
    ASSERT_NO_FATAL_FAILURE(launch());
    wait_for("document.querySelectorAll('#grid > *').length === 3");
    wait_for("document.getAnimations().every((animation) => animation.playState === 'finished')");

    click("#grid > :nth-child(3)");
    wait_for("currentAppId === 'second'");
    int port = js("return serverPort;").get<int>();
    std::string address = "http://127.0.0.1:" + std::to_string(port) + "/second/index.html";
    EXPECT_EQ(page_state().dump(),
        R"({"currentAppId":"second","title":"Second <app>","frame":")" + address
            + R"(","library":false,"app":true,"back":true,"overlay":false,"toast":null})");
    EXPECT_EQ(wait_for_hosted_app(), address);

    // An app that arrives while another is open shows once the library is listed again.
    add_app("third", "Third");
    click("#back-btn");
    wait_for("currentAppId === null");
    EXPECT_EQ(page_state().dump(),
        R"({"currentAppId":null,"title":"Trelvo Desktop","frame":"about:blank",)"
        R"("library":true,"app":false,"back":false,"overlay":false,"toast":null})");
    wait_for("document.querySelectorAll('#grid > *').length === 4");
    EXPECT_EQ(js("return Array.from(document.querySelectorAll('#grid .name'), (name) => name.textContent);").dump(),
        R"(["Import .zip","First","Second <app>","Third"])");
    EXPECT_EQ(js("return document.getElementById('app-frame').contentWindow.location.href;"), "about:blank");
}

// Each toast starts its own timer and cancels none: a second toast 2000 ms after the
// first takes over the text at once and goes when the first one's 3500 ms are up.
// The page's timers fire in the order they are due, so the checks below see the
// toast exactly between those moments however slowly the page runs.
TEST_F(DesktopTest, ASecondToastEndsWithTheFirstOnesTimer)
{
    ASSERT_NO_FATAL_FAILURE(launch());
    wait_for("document.querySelectorAll('#grid > *').length > 0");
    EXPECT_EQ(js(R"(const toast = document.getElementById("toast");
const seen = () => toast.classList.contains("visible") ? toast.textContent : null;
const at = (ms) => new Promise((resolve) => setTimeout(() => resolve(seen()), ms));
showToast("first <b>one</b>");
const states = [seen()];
setTimeout(() => showToast("second"), 2000);
return Promise.all([at(1900), at(2100), at(3400), at(3600), at(5600)]).then((later) => states.concat(later));)")
                  .dump(),
        R"(["first <b>one</b>","first <b>one</b>","second","second",null,null])");
    EXPECT_EQ(js("return document.querySelectorAll('#toast *').length;"), 0);
}

} // namespace
} // namespace trelvo::e2e
