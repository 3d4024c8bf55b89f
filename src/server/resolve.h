// Maps a decoded request path to an answer: the file below the server root that it
// names (a directory stands for its index.html), or 403 when the canonical path
// leaves the root, or 404.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

namespace trelvo::server {

// The bytes of an answer: a fixed text, or a file read whole into memory. The file's
// bytes are sent as they were read, without another copy.
class Body {
public:
    static Body fixed(std::string_view text) { return Body(nullptr, text); }
    static Body owned(std::unique_ptr<char[]> bytes, std::size_t size)
    {
        std::string_view view(bytes.get(), size);
        return Body(std::move(bytes), view);
    }

    std::string_view bytes() const { return m_view; }

private:
    Body(std::unique_ptr<char[]> storage, std::string_view view)
        : m_storage(std::move(storage))
        , m_view(view)
    {
    }

    std::unique_ptr<char[]> m_storage;
    std::string_view m_view;
};

struct Answer {
    uint16_t status;
    std::string_view content_type;
    Body body;
};

// `root` is compared exactly as given (the server holds it in canonical form);
// `url_path` is the percent-decoded path. Only reads the file system; every failure
// becomes a 403 or 404 answer.
Answer resolve(const std::string& root, std::string_view url_path);

// Whether `path` lies at or below `root`, compared by whole path components.
bool is_below(std::string_view root, std::string_view path);

} // namespace trelvo::server
