// Operating-system failures as the text "<description> (os error <n>)", with the
// C library's description in the C locale whatever locale the process has set.
#pragma once

#include <string>

#include "common/result.h"

namespace trelvo {

std::string os_error_text(int error_number);
Error os_error(int error_number);

} // namespace trelvo
