#include "output_file.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <set>
#include <string>
#include <utility>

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

/// Creates a new file beside the target, for writing only, and returns its
/// descriptor (or -1 with errno set) and its path.
int create_temporary(const std::filesystem::path& folder, std::string& temporary) {
    int fd = -1;
    for (int attempt = 0; attempt < temporary_name_attempts; ++attempt) {
        temporary = (folder / temporary_file_name()).native();
        fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        if (fd >= 0 || errno != EEXIST) break;
    }
    return fd;
}

/// Flushes the file's data to the disk, so that a crash after the rename
/// cannot leave an empty or partial file under the target's name. The data
/// and what reading it back needs (its size) are enough: the file's other
/// metadata, such as its times, may follow at the system's pace. Returns 0 or
/// the error number.
int sync_file_data(int fd) {
    if (::fdatasync(fd) == 0) return 0;
    // Files that cannot be flushed at all (EINVAL) are as durable as they get.
    return errno == EINVAL ? 0 : errno;
}

// ---------------------------------------------------------------------------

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
        // creates what can be created and names the system's error.
        return write_in_place(path, bytes);
    }

    const std::filesystem::path folder = target.parent_path();
    std::string temporary;
    const int fd = create_temporary(folder, temporary);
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
    if (write_errno == 0) write_errno = sync_file_data(fd);
    if (::close(fd) != 0 && write_errno == 0) write_errno = errno;
    if (write_errno == 0 && ::rename(temporary.c_str(), target.c_str()) != 0) write_errno = errno;
    if (write_errno != 0) {
        ::unlink(temporary.c_str());
        return write_error(path, write_errno);
    }
    folder_entry_written(folder);
    return std::nullopt;
}

void flush_folders(const std::vector<std::filesystem::path>& folders) {
    // The same folder may come under two spellings (out/ and ./out/): its
    // device and inode tell.
    std::set<std::pair<dev_t, ino_t>> flushed;
    for (const std::filesystem::path& folder : folders) {
        const std::filesystem::path path = folder.empty() ? std::filesystem::path(".") : folder;
        const int fd = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (fd < 0) continue;
        struct stat status {};
        if (::fstat(fd, &status) != 0 || flushed.emplace(status.st_dev, status.st_ino).second) {
            // The entry itself is metadata: only a whole fsync covers it.
            ::fsync(fd);
        }
        ::close(fd);
    }
}

}  // namespace tonewright
