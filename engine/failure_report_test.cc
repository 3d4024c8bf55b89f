/*
 * Checks the report's exact line for a named and an unnamed thread, and that spawn errors carry
 * description, number and symbolic name.
 */
#include "engine/failure_report.h"

#include <gtest/gtest.h>

namespace trelvo::engine {
namespace {

TEST(FailureReport, NamesTheThreadAndCarriesTheMessage)
{
    EXPECT_EQ(failure_report(kMainThread, "failed to spawn thread: " + spawn_error_text(11)),
        "engine: thread 'main' failed: failed to spawn thread: Resource temporarily unavailable (os error 11, "
        "EAGAIN)\n");
    // The unnamed thread's placeholder appears in quotes like any other name.
    EXPECT_EQ(failure_report(kUnnamedThread, "out of range"), "engine: thread '<unnamed>' failed: out of range\n");
}

TEST(SpawnErrorText, GivesDescriptionNumberAndKind)
{
    EXPECT_EQ(spawn_error_text(12), "Cannot allocate memory (os error 12, ENOMEM)");
    EXPECT_EQ(spawn_error_text(22), "Invalid argument (os error 22, EINVAL)");
}

} // namespace
} // namespace trelvo::engine
