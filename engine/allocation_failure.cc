// Memory exhaustion anywhere in the engine writes "memory allocation of <n> bytes
// failed" to standard error and aborts, releasing nothing. Only the engine program
// replaces the global allocation functions; its library and tests keep the defaults.
#include <stdlib.h>
#include <unistd.h>

#include <charconv>
#include <cstddef>
#include <new>

namespace {

// Builds the message in a fixed stack buffer and sends it with raw write calls, because any heap
// use here could fail again. The 64 bytes hold the 21-byte prefix, up to 20 digits of a 64-bit
// size and the 14-byte tail.
[[noreturn]] void allocation_failed(std::size_t size) noexcept
{
    // Built on the stack: nothing may be allocated here.
    char line[64] = "memory allocation of ";
    char* end = line + 21;
    end = std::to_chars(end, line + sizeof line, size).ptr;
    constexpr char kTail[] = " bytes failed\n";
    // Skips the array's terminating NUL, so only the 14 visible characters are copied.
    for (char c : kTail) {
        if (c)
            *end++ = c;
    }
    const char* rest = line;
    // Loops because write may accept fewer bytes than asked; a zero or failed write stops trying,
    // since abort follows either way.
    while (rest < end) {
        ssize_t written = ::write(STDERR_FILENO, rest, static_cast<std::size_t>(end - rest));
        if (written <= 0)
            break;
        rest += written;
    }
    ::abort();
}

void* allocate(std::size_t size) noexcept
{
    // A zero-byte request is raised to one byte, so that operator new still returns a distinct
    // non-null pointer; a null from malloc(0) would be taken for exhaustion.
    void* memory = ::malloc(size == 0 ? 1 : size);
    if (!memory)
        allocation_failed(size);
    return memory;
}

void* allocate_aligned(std::size_t size, std::align_val_t alignment) noexcept
{
    auto align = static_cast<std::size_t>(alignment);
    void* memory = nullptr;
    // posix_memalign rejects alignments below sizeof(void*), so smaller ones are raised to it; for
    // example, 4 becomes 8 where pointers are 8 bytes.
    if (::posix_memalign(&memory, align < sizeof(void*) ? sizeof(void*) : align, size == 0 ? 1 : size) != 0)
        allocation_failed(size);
    return memory;
}

} // namespace

void* operator new(std::size_t size)
{
    return allocate(size);
}
void* operator new[](std::size_t size)
{
    return allocate(size);
}
void* operator new(std::size_t size, std::align_val_t alignment)
{
    return allocate_aligned(size, alignment);
}
void* operator new[](std::size_t size, std::align_val_t alignment)
{
    return allocate_aligned(size, alignment);
}
// The nothrow forms also go through allocate, so they abort instead of returning null, and no new
// in the engine ever yields null.
void* operator new(std::size_t size, const std::nothrow_t&) noexcept
{
    return allocate(size);
}
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept
{
    return allocate(size);
}

// Each delete form calls free, which matches malloc and posix_memalign in the allocators above;
// the size and alignment arguments are not needed for it.
void operator delete(void* memory) noexcept
{
    ::free(memory);
}
void operator delete[](void* memory) noexcept
{
    ::free(memory);
}
void operator delete(void* memory, std::size_t) noexcept
{
    ::free(memory);
}
void operator delete[](void* memory, std::size_t) noexcept
{
    ::free(memory);
}
void operator delete(void* memory, std::align_val_t) noexcept
{
    ::free(memory);
}
void operator delete[](void* memory, std::align_val_t) noexcept
{
    ::free(memory);
}
void operator delete(void* memory, std::size_t, std::align_val_t) noexcept
{
    ::free(memory);
}
void operator delete[](void* memory, std::size_t, std::align_val_t) noexcept
{
    ::free(memory);
}
