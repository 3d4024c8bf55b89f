// The engine program: a standalone static file server on 127.0.0.1.
#include "engine/engine.h"

int main(int argc, char** argv)
{
    trelvo::engine::engine_main(argc, argv);
}
