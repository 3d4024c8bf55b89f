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
    EXPECT_EQ(page_state().dump(), R"({"currentAppId":"second","title":"Second <app>","frame":")" + address
            + R"(","library":false,"app":true,"back":true,"overlay":false,"toast":null})");
    EXPECT_EQ(wait_for_hosted_app(), address);

    // An app that arrives while another is open shows once the library is listed again.
    add_app("third", "Third");
    click("#back-btn");
    wait_for("currentAppId === null");
    EXPECT_EQ(page_state().dump(), R"({"currentAppId":null,"title":"Trelvo Desktop","frame":"about:blank",)"
                                   R"("library":true,"app":false,"back":false,"overlay":false,"toast":null})");
    wait_for("document.querySelectorAll('#grid > *').length === 4");
    EXPECT_EQ(js("return Array.from(document.querySelectorAll('#grid .name'), (name) => name.textContent);").dump(),
        R"(["Import .zip","First","Second <app>","Third"])");
    EXPECT_EQ(js("return document.getElementById('app-frame').contentWindow.location.href;"), "about:blank");
}

} // namespace
} // namespace trelvo::e2e
