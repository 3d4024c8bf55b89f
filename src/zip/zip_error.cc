/*
 * Builds the zip reader's three kinds of Error, each a fixed prefix followed by the given reason
 * or the operating system's text for an error number.
 */
#include "zip/zip_error.h"

#include <string>

#include "common/os_error.h"

namespace trelvo::zip {

Error invalid_archive(std::string_view reason)
{
    return Error("invalid Zip archive: " + std::string(reason));
}

Error unsupported_archive(std::string_view reason)
{
    return Error("unsupported Zip archive: " + std::string(reason));
}

Error io_error(int error_number)
{
    return Error("i/o error: " + os_error_text(error_number));
}

} // namespace trelvo::zip
