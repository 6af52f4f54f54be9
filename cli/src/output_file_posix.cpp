#include "output_file.hpp"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "path_text.hpp"

namespace tonewright {
namespace {

std::string write_error(const std::filesystem::path& path, int error_number) {
    return "cannot write " + path_text(path) + ": " + std::strerror(error_number);
}

/// Creates or truncates the file at `path` and writes into it: for targets that
/// must not be replaced (a device such as /dev/null, a pipe) and when no
/// temporary file can be made beside the target.
std::optional<std::string> write_in_place(const std::filesystem::path& path,
                                          std::string_view bytes) {
    errno = 0;
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (file == nullptr) return write_error(path, errno);
    const std::size_t written = std::fwrite(bytes.data(), 1, bytes.size(), file);
    int write_errno = written == bytes.size() ? 0 : errno;
    // Buffered data only reaches the disk at close, so its failure counts too.
    if (std::fclose(file) != 0 && write_errno == 0) write_errno = errno;
    if (write_errno != 0) return write_error(path, write_errno);
    if (written != bytes.size()) return write_error(path, EIO);
    return std::nullopt;
}

/// Writes all of `bytes` to `fd`; returns 0 or the error number.
int write_all(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        const ssize_t count = ::write(fd, bytes.data(), bytes.size());
        if (count < 0) {
            if (errno == EINTR) continue;
            return errno;
        }
        bytes.remove_prefix(static_cast<std::size_t>(count));
    }
    return 0;
}

}  // namespace

std::optional<std::string> write_whole_file(const std::filesystem::path& path,
                                            std::string_view bytes) {
    // A write that fails part-way (a full disk) must not leave a truncated file
    // where a good one stood: a new or regular file is written beside its
    // place under a temporary name and renamed over it only when complete.
    struct stat old {};
    const bool exists = ::stat(path.c_str(), &old) == 0;  // follows links
    const int stat_errno = errno;
    std::filesystem::path target = path;
    if (exists) {
        if (!S_ISREG(old.st_mode)) return write_in_place(path, bytes);
        // A link stays a link: its target file is the one replaced.
        std::error_code error;
        target = std::filesystem::canonical(path, error);
        if (error) return write_in_place(path, bytes);
    } else if (stat_errno != ENOENT || std::filesystem::is_symlink(path) ||
               !path.has_filename()) {
        // Missing folders, dangling links and the like: the direct write
        // creates what can be created and names the error as before.
        return write_in_place(path, bytes);
    }

    std::string temporary =
        (target.parent_path() / ("." + target.filename().native() + ".XXXXXX")).native();
    const int fd = ::mkstemp(temporary.data());
    if (fd < 0) {
        // A folder without write permission may still hold a writable file.
        if (errno == EACCES || errno == EPERM) return write_in_place(path, bytes);
        return write_error(path, errno);
    }
    // The permissions the file had, or those a newly created file gets.
    mode_t mode = old.st_mode & 07777;
    if (!exists) {
        const mode_t mask = ::umask(0);
        ::umask(mask);
        mode = 0666 & ~mask;
    }
    ::fchmod(fd, mode);

    int write_errno = write_all(fd, bytes);
    if (::close(fd) != 0 && write_errno == 0) write_errno = errno;
    if (write_errno == 0 && ::rename(temporary.c_str(), target.c_str()) != 0) write_errno = errno;
    if (write_errno != 0) {
        ::unlink(temporary.c_str());
        return write_error(path, write_errno);
    }
    return std::nullopt;
}

}  // namespace tonewright
