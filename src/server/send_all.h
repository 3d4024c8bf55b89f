// Sends pieces of bytes to a connection in gathering sends until every byte is out,
// going on after partial sends and repeating interrupted ones.
#pragma once

#include <sys/uio.h>

#include <span>
#include <string_view>

#include "common/fd.h"
#include "common/result.h"

namespace trelvo::server {

// Never raises the broken-pipe signal: a peer that went away is the error returned.
// The pieces are advanced as bytes go out.
Result<void> send_all(const Fd& stream, std::span<iovec> pieces);

inline Result<void> send_all(const Fd& stream, std::string_view bytes)
{
    iovec piece { const_cast<char*>(bytes.data()), bytes.size() };
    return send_all(stream, std::span<iovec>(&piece, 1));
}

} // namespace trelvo::server
