/*
 * Builds and writes the one-line failure report, and the text for a refused thread, which adds the
 * error's symbolic name to the system's description.
 */
#include "engine/failure_report.h"

#include <string.h>

#include "common/os_error.h"
#include "engine/console.h"

namespace trelvo::engine {

std::string failure_report(std::string_view thread, std::string_view message)
{
    std::string report = "engine: thread '";
    report += thread;
    report += "' failed: ";
    report += message;
    report += '\n';
    return report;
}

void write_failure_report(std::string_view thread, std::string_view message, int fd)
{
    std::string report = failure_report(thread, message);
    std::string_view rest = report;
    (void)write_whole(fd, rest);
}

std::string spawn_error_text(int error_number)
{
    std::string text = os_error_text(error_number);
    const char* kind = ::strerrorname_np(error_number);
    // The name goes inside the closing parenthesis, so "(os error 12)" becomes "(os error 12,
    // ENOMEM)". A number strerrorname_np gives null for leaves the text unchanged.
    if (kind && !text.empty() && text.back() == ')') {
        text.pop_back();
        text += ", ";
        text += kind;
        text += ')';
    }
    return text;
}

} // namespace trelvo::engine
