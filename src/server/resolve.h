// Maps a decoded request path to an answer: the file below the server root that it
// names (a directory stands for its index.html), or 403 when the canonical path
// leaves the root, or 404.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "server/body.h"

namespace trelvo::server {

struct Answer {
    uint16_t status;
    std::string_view content_type;
    Body body;
};

// `root` is compared exactly as given (the server holds it in canonical form);
// `url_path` is the percent-decoded path. Only reads the file system; every failure
// becomes a 403 or 404 answer.
Answer resolve(const std::string& root, std::string_view url_path);

} // namespace trelvo::server
