#include "common/os_error.h"

#include <locale.h>
#include <string.h>

namespace trelvo {

namespace {

// The C locale object is created once and never freed: it outlives every thread.
locale_t c_locale()
{
    static const locale_t locale = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr));
    return locale;
}

} // namespace

std::string os_error_text(int error_number)
{
    std::string description;
    if (locale_t locale = c_locale())
        description = strerror_l(error_number, locale);
    else
        description = "Unknown error " + std::to_string(error_number);
    return description + " (os error " + std::to_string(error_number) + ")";
}

Error os_error(int error_number)
{
    return Error(os_error_text(error_number));
}

} // namespace trelvo
