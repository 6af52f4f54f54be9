/*
 * Looks up paths, lists folders and reads files through POSIX calls. InputFile::open hands over
 * either an InputFile that owns a descriptor or an OpenFailure with the system's reason. Reads,
 * seeks and size queries then share one signed result: zero or more is a count or position, and a
 * negative value is a negated errno. read and seek use the descriptor's own position, while
 * read_at leaves it alone.
 */
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <system_error>

#include "file_access.hpp"

namespace tonewright {

namespace fs = std::filesystem;

fs::path path_from_text(std::string_view text) { return fs::path(std::string(text)); }

std::string path_bytes(const fs::path& path) { return path.native(); }

PathKind query_path(const fs::path& path) {
    std::error_code error;
    const fs::file_status status = fs::status(path, error);
    // A lookup that fails for another reason, such as a parent folder that may not be searched,
    // also counts as missing, as does a dangling link, since status follows links.
    if (error || !fs::exists(status)) return PathKind::missing;
    return fs::is_directory(status) ? PathKind::folder : PathKind::other;
}

std::optional<std::vector<fs::path>> list_folder(const fs::path& folder) {
    std::error_code error;
    fs::directory_iterator entry(folder, error);
    if (error) return std::nullopt;
    std::vector<fs::path> entries;
    // The iterator skips "." and ".."; hidden entries are listed like any other.
    for (; entry != fs::directory_iterator(); entry.increment(error)) {
        if (error) break;
        entries.push_back(entry->path());
    }
    return entries;
}

std::variant<InputFile, OpenFailure> InputFile::open(const fs::path& path) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return OpenFailure{errno == ENOENT, std::strerror(errno)};
    // Owns fd from here on, so the early returns below close it.
    InputFile file(fd);
    // A folder opens for reading on POSIX but holds no bytes to decode.
    struct stat status {};
    if (::fstat(fd, &status) != 0) return OpenFailure{false, std::strerror(errno)};
    if (S_ISDIR(status.st_mode)) return OpenFailure{false, std::strerror(EISDIR)};
    return file;
}

// The source is left at -1, which the destructor skips, so the descriptor is closed once.
InputFile::InputFile(InputFile&& other) noexcept : handle_(other.handle_) { other.handle_ = -1; }

InputFile::~InputFile() {
    if (handle_ >= 0) ::close(static_cast<int>(handle_));
}

std::int64_t InputFile::read(std::uint8_t* buffer, std::size_t size) {
    for (;;) {
        const ssize_t count = ::read(static_cast<int>(handle_), buffer, size);
        // May be less than size; 0 means end of file when size is not 0.
        if (count >= 0) return count;
        if (errno != EINTR) return -errno;
    }
}

std::int64_t InputFile::read_at(std::uint8_t* buffer, std::size_t size, std::int64_t offset) {
    std::size_t done = 0;
    while (done < size) {
        const ssize_t count = ::pread(static_cast<int>(handle_), buffer + done, size - done,
                                      static_cast<off_t>(offset) + static_cast<off_t>(done));
        // End of file: the result is then shorter than size. An error instead drops the count of
        // bytes already read.
        if (count == 0) break;
        if (count < 0) {
            if (errno == EINTR) continue;
            return -errno;
        }
        done += static_cast<std::size_t>(count);
    }
    return static_cast<std::int64_t>(done);
}

std::int64_t InputFile::seek(std::int64_t offset, int whence) {
    const off_t position = ::lseek(static_cast<int>(handle_), static_cast<off_t>(offset), whence);
    return position < 0 ? -errno : position;
}

std::int64_t InputFile::size() {
    struct stat status {};
    if (::fstat(static_cast<int>(handle_), &status) != 0) return -errno;
    return status.st_size;
}

void prefer_huge_pages(const void* start, std::size_t bytes) {
    constexpr std::uintptr_t huge_page = std::uintptr_t{2} << 20;
    const auto begin = reinterpret_cast<std::uintptr_t>(start);
    const std::uintptr_t end = begin + bytes;
    // Rounds the start up and the end down, so that only whole 2 MiB pages inside the buffer are
    // advised. For 6 MiB starting at 3 MiB, first is 4 MiB and last is 8 MiB; 1 MiB starting there
    // gives 4 MiB for both, and nothing is asked.
    const std::uintptr_t first = (begin + huge_page - 1) & ~(huge_page - 1);
    const std::uintptr_t last = end & ~(huge_page - 1);
    if (last > first) ::madvise(reinterpret_cast<void*>(first), last - first, MADV_HUGEPAGE);
}

}  // namespace tonewright
