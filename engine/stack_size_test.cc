/*
 * Checks the stack-size parser against accepted texts, the 64-bit edge and rejected forms that
 * fall back to the default, and checks that thread_stack_size only raises a size to the library
 * minimum.
 */
#include "engine/stack_size.h"

#include <gtest/gtest.h>
#include <unistd.h>

namespace trelvo::engine {
namespace {

struct StackCase {
    const char* name;
    const char* value;
    std::size_t expected;
};

class ConfiguredStackSize : public ::testing::TestWithParam<StackCase> { };

TEST_P(ConfiguredStackSize, ReadsTheVariable)
{
    EXPECT_EQ(configured_stack_size(GetParam().value), GetParam().expected);
}

// The 2 MiB default is written as a literal, so these cases do not take it from kDefaultStackSize.
constexpr std::size_t kDefault = 2097152;

INSTANTIATE_TEST_SUITE_P(Cases, ConfiguredStackSize,
    ::testing::ValuesIn(std::vector<StackCase> {
        { "unset", nullptr, kDefault },
        { "plain", "1048576", 1048576 },
        { "plus", "+1048576", 1048576 },
        { "leading_zeros", "0001048576", 1048576 },
        { "zero", "0", 0 },
        { "largest", "18446744073709551615", 18446744073709551615u },
        { "beyond_64_bits", "18446744073709551616", kDefault },
        { "far_beyond_64_bits", "99999999999999999999999", kDefault },
        { "empty", "", kDefault },
        { "lone_plus", "+", kDefault },
        { "two_pluses", "++1024", kDefault },
        { "minus", "-1024", kDefault },
        { "blank", "1024 ", kDefault },
        { "unit_letter", "1024k", kDefault },
        { "hexadecimal", "0x1000", kDefault },
        { "not_utf8", "12\xFF", kDefault },
    }),
    [](const auto& info) { return std::string(info.param.name); });

TEST(ThreadStackSize, NeverBelowTheLibraryMinimum)
{
    auto minimum = static_cast<std::size_t>(::sysconf(_SC_THREAD_STACK_MIN));
    // A configured zero, which the parser accepts, still yields the library minimum rather than an
    // empty stack.
    EXPECT_EQ(thread_stack_size(0), minimum);
    EXPECT_EQ(thread_stack_size(minimum - 1), minimum);
    // Sizes at or above the minimum pass unchanged; 1 MiB is expected to exceed it.
    EXPECT_EQ(thread_stack_size(1048576), 1048576u);
    EXPECT_EQ(thread_stack_size(kDefault), kDefault);
}

} // namespace
} // namespace trelvo::engine
