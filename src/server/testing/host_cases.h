// Host fields, and whether a request that carries them is answered, for the tests of
// the engine and of the app server over TCP.
#pragma once

#include <string>
#include <vector>

namespace trelvo::server::testing {

struct HostFieldCase {
    const char* name;
    std::string fields; // head lines, each ended by CR LF
    bool answered; // false: 403 "Forbidden"
};

const std::vector<HostFieldCase>& host_field_cases();

// GET of the served tree's /app/index.html with `fields` in its head.
std::string app_index_request(const std::string& fields);

// The answer to that request: the app's index, or 403 "Forbidden".
std::string app_index_answer(bool answered);

} // namespace trelvo::server::testing
