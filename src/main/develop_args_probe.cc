// Writes the develop mode read from this process's command line as JSON, or null.
#include "main/answers.h"
#include "main/develop_mode.h"

#include <cstdio>

int main()
{
    std::string json = trelvo::main::answer_json(trelvo::main::parse_develop_args());
    std::fwrite(json.data(), 1, json.size(), stdout);
    return 0;
}
