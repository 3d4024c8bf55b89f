// Imports one bundle with the app library, as the desktop program does on a drop.
// Usage: import_once <apps directory> <bundle.zip>
#include <cstdio>

#include "importer/importer.h"

int main(int argc, char** argv)
{
    if (argc != 3) {
        std::fprintf(stderr, "usage: import_once <apps directory> <bundle.zip>\n");
        return 2;
    }
    auto info = trelvo::importer::import(argv[1], argv[2]);
    if (!info) {
        std::fprintf(stderr, "%s\n", info.error_text().c_str());
        return 1;
    }
    std::printf("%s\n", trelvo::importer::to_json(*info).c_str());
    return 0;
}
