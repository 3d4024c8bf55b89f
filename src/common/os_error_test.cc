/*
 * Checks that the error text stays in the C locale with its number, even after the process
 * switches to a German locale.
 */
#include "common/os_error.h"

#include <errno.h>
#include <gtest/gtest.h>
#include <locale.h>
#include <string.h>

namespace trelvo {
namespace {

TEST(OsError, DescribesTheErrorNumber)
{
    EXPECT_EQ(os_error_text(ENOENT), "No such file or directory (os error 2)");
    EXPECT_EQ(os_error(EEXIST).text(), "File exists (os error 17)");
}

TEST(OsError, KeepsTheCLocaleDescriptionUnderAnotherLocale)
{
    // The locale is saved and set back so that later tests run in it again.
    std::string saved = setlocale(LC_ALL, nullptr);
    // A German locale translates strerror's text; the set-up script installs it.
    ASSERT_NE(setlocale(LC_ALL, "de_DE.UTF-8"), nullptr);
    EXPECT_STREQ(strerror(EACCES), "Keine Berechtigung");
    EXPECT_EQ(os_error_text(EACCES), "Permission denied (os error 13)");
    setlocale(LC_ALL, saved.c_str());
}

} // namespace
} // namespace trelvo
