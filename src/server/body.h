// The bytes of an answer: a fixed text, bytes read into memory, or a file too large
// to hold, of which only the first part is in memory while the rest is sent from its
// descriptor. Memory per answer stays bounded whatever the file's size.
#pragma once

#include <cstdint>
#include <memory>
#include <string_view>

#include "common/fd.h"

namespace trelvo::server {

class Body {
public:
    // A fixed text, such as an error body; not copied.
    static Body fixed(std::string_view text) { return Body(nullptr, text.data(), text.size(), Fd(), text.size()); }
    static Body owned(std::unique_ptr<char[]> bytes, std::size_t size)
    {
        const char* data = bytes.get();
        return Body(std::move(bytes), data, size, Fd(), size);
    }
    // `first` holds the file's first `first_size` bytes; the rest, up to `length`, is
    // read from `file` at the offset after them when the answer is sent.
    static Body streamed(std::unique_ptr<char[]> first, std::size_t first_size, Fd file, uint64_t length)
    {
        const char* data = first.get();
        return Body(std::move(first), data, first_size, std::move(file), length);
    }

    // The bytes in memory: the whole body, or the first part of a streamed one.
    std::string_view bytes() const { return m_view; }
    // The whole body's length: the answer's Content-Length.
    uint64_t length() const { return m_length; }
    // The file the rest of a streamed body comes from; invalid otherwise.
    const Fd& rest() const { return m_rest; }

private:
    Body(std::unique_ptr<char[]> storage, const char* data, std::size_t size, Fd rest, uint64_t length)
        : m_storage(std::move(storage))
        , m_view(data, size)
        , m_rest(std::move(rest))
        , m_length(length)
    {
    }

    std::unique_ptr<char[]> m_storage;
    std::string_view m_view;
    Fd m_rest;
    uint64_t m_length;
};

} // namespace trelvo::server
