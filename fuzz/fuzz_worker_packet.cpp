// The worker's packet reader on its input pipe: any bytes give packets or WorkerError, and every packet read,
// written back with write_packet, reads as the same packet.
#include <sys/mman.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>

#include "fuzz/FuzzInput.h"
#include "worker/errors.h"
#include "worker/runner.h"

namespace {

// A file in memory holding `bytes`, positioned at its start.
int memoryFile(const void* bytes, std::size_t size) {
    const int fd = memfd_create("packets", 0);
    if (fd < 0) std::abort();
    const auto* p = static_cast<const char*>(bytes);
    while (size > 0) {
        const ssize_t n = ::write(fd, p, size);
        if (n <= 0) std::abort();
        p += n;
        size -= static_cast<std::size_t>(n);
    }
    ::lseek(fd, 0, SEEK_SET);
    return fd;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace orvan::worker;
    const int in = memoryFile(data, size);
    PacketReader reader(in);
    for (int packets = 0; packets < 64; ++packets) {
        Value packet;
        try {
            packet = reader.read_packet();
        } catch (const WorkerError&) {
            break;
        }
        const int out = memoryFile("", 0);
        write_packet(out, packet);
        ::lseek(out, 0, SEEK_SET);
        PacketReader again(out);
        const Value read = again.read_packet();
        ORVAN_FUZZ_CHECK(same_value(read, packet));
        ::close(out);
    }
    ::close(in);
    return 0;
}
