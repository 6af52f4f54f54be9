#include <windows.h>

#include <algorithm>
#include <string>
#include <vector>

#include "output_file.hpp"
#include "path_text.hpp"
#include "windows_file.hpp"

namespace tonewright {
namespace {

namespace fs = std::filesystem;

std::string write_error(const fs::path& path, const std::string& reason) {
    return "cannot write " + path_text(path) + ": " + reason;
}

std::string write_error(const fs::path& path, DWORD code) {
    return write_error(path, system_error_text(code));
}

/// Writes all of `bytes` to `handle`; returns 0 or the error code.
DWORD write_all(HANDLE handle, std::string_view bytes) {
    while (!bytes.empty()) {
        DWORD count = 0;
        const auto chunk = static_cast<DWORD>(std::min(bytes.size(), largest_transfer));
        if (WriteFile(handle, bytes.data(), chunk, &count, nullptr) == 0) return GetLastError();
        if (count == 0) return ERROR_WRITE_FAULT;
        bytes.remove_prefix(count);
    }
    return 0;
}

/// Creates or truncates the file at `path` and writes into it: for targets that
/// must not be replaced (a device such as NUL, a pipe) and when no temporary
/// file can be made beside the target.
std::optional<std::string> write_in_place(const fs::path& path, std::string_view bytes) {
    HANDLE file = CreateFileW(system_path(path).c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr,
                              CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return write_error(path, GetLastError());
    DWORD error = write_all(file, bytes);
    if (CloseHandle(file) == 0 && error == 0) error = GetLastError();
    if (error != 0) return write_error(path, error);
    return std::nullopt;
}

/// Creates a new file beside the target, for writing only: its handle (or
/// INVALID_HANDLE_VALUE with the error set) and its path.
HANDLE create_temporary(const fs::path& folder, fs::path& temporary) {
    HANDLE file = INVALID_HANDLE_VALUE;
    for (int attempt = 0; attempt < temporary_name_attempts; ++attempt) {
        temporary = folder / temporary_file_name();
        file = CreateFileW(system_path(temporary).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                           FILE_ATTRIBUTE_NORMAL, nullptr);
        if (file != INVALID_HANDLE_VALUE || GetLastError() != ERROR_FILE_EXISTS) break;
    }
    return file;
}

/// What stands at `path` now, following links: nothing, a file on a disk
/// (whose final path, links resolved, goes to `target`), a folder, or
/// something else (a device such as NUL, a pipe).
enum class Target { missing, disk_file, folder, other, unknown };

Target inspect(const fs::path& path, fs::path& target) {
    HANDLE handle = CreateFileW(system_path(path).c_str(), 0,
                                FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
        const DWORD code = GetLastError();
        // A dangling link has an entry of its own: leave it to the direct write.
        const DWORD attributes = GetFileAttributesW(system_path(path).c_str());
        if (code == ERROR_FILE_NOT_FOUND && attributes == INVALID_FILE_ATTRIBUTES)
            return Target::missing;
        return Target::unknown;
    }
    Target kind = Target::other;
    BY_HANDLE_FILE_INFORMATION info{};
    const bool disk =
        GetFileType(handle) == FILE_TYPE_DISK && GetFileInformationByHandle(handle, &info) != 0;
    if (disk && (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
        kind = Target::folder;
    } else if (disk) {
        // A link stays a link: its target file is the one replaced. The name
        // is asked for again with its size when the first guess is too short.
        constexpr std::size_t first_guess_units = 1024;
        std::wstring final_name(first_guess_units, L'\0');
        DWORD length = GetFinalPathNameByHandleW(handle, final_name.data(),
                                                 static_cast<DWORD>(final_name.size()), 0);
        if (length >= final_name.size()) {
            final_name.resize(length + 1);
            length = GetFinalPathNameByHandleW(handle, final_name.data(),
                                               static_cast<DWORD>(final_name.size()), 0);
        }
        if (length > 0 && length < final_name.size()) {
            final_name.resize(length);
            target = fs::path(final_name);
            kind = Target::disk_file;
        }
    }
    CloseHandle(handle);
    return kind;
}

}  // namespace

std::optional<std::string> write_whole_file(const fs::path& path, std::string_view bytes) {
    // A write that fails part-way (a full disk) must not leave a truncated file
    // where a good one stood: a new or regular file is written beside its
    // place under a temporary name and moved over it only when complete.
    fs::path target = path;
    switch (inspect(path, target)) {
        case Target::disk_file:
            break;
        case Target::missing:
            // Missing folders and the like: the direct write names the error.
            if (!path.has_filename()) return write_in_place(path, bytes);
            break;
        case Target::folder:
            // Windows would say "Access is denied"; say what POSIX says.
            return write_error(path, std::string("Is a directory"));
        case Target::other:
        case Target::unknown:
            return write_in_place(path, bytes);
    }
    fs::path temporary;
    HANDLE file = create_temporary(target.parent_path(), temporary);
    if (file == INVALID_HANDLE_VALUE) {
        const DWORD code = GetLastError();
        // A folder without write permission may still hold a writable file.
        if (code == ERROR_ACCESS_DENIED || code == ERROR_PATH_NOT_FOUND)
            return write_in_place(path, bytes);
        return write_error(path, code);
    }
    DWORD error = write_all(file, bytes);
    // The data reaches the disk before the name does, so that a crash cannot
    // leave an empty or partial file under the target's name. Windows offers
    // no flush of the data alone that every supported version has:
    // FlushFileBuffers writes the file's metadata too.
    if (error == 0 && FlushFileBuffers(file) == 0) error = GetLastError();
    if (CloseHandle(file) == 0 && error == 0) error = GetLastError();
    if (error == 0 && MoveFileExW(system_path(temporary).c_str(), system_path(target).c_str(),
                                  MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) == 0) {
        error = GetLastError();
    }
    if (error != 0) {
        DeleteFileW(system_path(temporary).c_str());
        return write_error(path, error);
    }
    folder_entry_written(target.parent_path());
    return std::nullopt;
}

// Windows has no call that flushes a folder's entries (FlushFileBuffers takes
// files and volumes, and a volume only from an administrator). NTFS records
// the rename in its journal, which it writes out on its own within seconds; a
// crash before that leaves the old file or none, never a partial new one,
// since the data was flushed before the rename.
void flush_folders(const std::vector<fs::path>& /*folders*/) {}

}  // namespace tonewright
