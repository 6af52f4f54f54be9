#include <windows.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>

#include "file_access.hpp"
#include "windows_file.hpp"
#include "windows_text.hpp"

namespace tonewright {

namespace fs = std::filesystem;

// ---------------------------------------------------------------------------
// Helpers shared with output_file_windows.cpp (windows_file.hpp).

std::wstring system_path(const fs::path& path) {
    const std::wstring& name = path.native();
    if (name.starts_with(L"\\\\?\\")) return name;
    // Within the classic limit every API takes the name as it is; past it only
    // the "\\?\" form of the full path is safe, whatever the system's
    // settings. The limit holds for the full path, into which the system turns
    // a relative name first, and MAX_PATH counts its terminating null, as does
    // the size GetFullPathNameW asks for.
    const DWORD needed = GetFullPathNameW(name.c_str(), 0, nullptr, nullptr);
    if (needed == 0 || needed <= MAX_PATH) return name;
    std::wstring full(needed, L'\0');
    const DWORD written = GetFullPathNameW(name.c_str(), needed, full.data(), nullptr);
    if (written == 0 || written >= needed) return name;
    full.resize(written);
    if (full.starts_with(L"\\\\")) return L"\\\\?\\UNC\\" + full.substr(2);
    return L"\\\\?\\" + full;
}

std::string system_error_text(DWORD code) {
    wchar_t* text = nullptr;
    const DWORD length = FormatMessageW(
        FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
        nullptr, code, 0, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
    if (length == 0 || text == nullptr) return "error " + std::to_string(code);
    std::wstring message(text, length);
    LocalFree(text);
    // The system's texts end in a line break, which a message line must not.
    while (!message.empty() && (message.back() == L'\n' || message.back() == L'\r' ||
                                message.back() == L' ')) {
        message.pop_back();
    }
    return utf8_from_wide(message);
}

bool is_missing_error(DWORD code) {
    return code == ERROR_FILE_NOT_FOUND || code == ERROR_PATH_NOT_FOUND ||
           code == ERROR_INVALID_NAME || code == ERROR_BAD_NETPATH || code == ERROR_BAD_PATHNAME;
}

// ---------------------------------------------------------------------------

fs::path path_from_text(std::string_view text) { return fs::path(wide_from_utf8(text)); }

std::string path_bytes(const fs::path& path) { return utf8_from_wide(path.native()); }

PathKind query_path(const fs::path& path) {
    const std::wstring name = system_path(path);
    // Opening with no access rights follows links and junctions to their
    // target, and works for folders with the backup flag.
    HANDLE handle = CreateFileW(name.c_str(), 0,
                                FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
        // A file held open without sharing still exists: ask the folder.
        const DWORD attributes = GetFileAttributesW(name.c_str());
        if (attributes == INVALID_FILE_ATTRIBUTES || is_missing_error(GetLastError()))
            return PathKind::missing;
        if ((attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0) return PathKind::missing;
        return (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0 ? PathKind::folder : PathKind::other;
    }
    BY_HANDLE_FILE_INFORMATION info{};
    const bool known = GetFileInformationByHandle(handle, &info) != 0;
    CloseHandle(handle);
    if (!known) return PathKind::missing;
    return (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0 ? PathKind::folder
                                                                  : PathKind::other;
}

std::optional<std::vector<fs::path>> list_folder(const fs::path& folder) {
    const std::wstring pattern = system_path(folder / L"*");
    WIN32_FIND_DATAW entry{};
    HANDLE search = FindFirstFileExW(pattern.c_str(), FindExInfoBasic, &entry,
                                     FindExSearchNameMatch, nullptr, FIND_FIRST_EX_LARGE_FETCH);
    if (search == INVALID_HANDLE_VALUE) {
        // Only a drive's root has no "." entry and so can be empty.
        if (GetLastError() == ERROR_FILE_NOT_FOUND) return std::vector<fs::path>{};
        return std::nullopt;
    }
    std::vector<fs::path> entries;
    // Hidden and system entries are listed like any other; a listing that
    // fails part-way keeps the entries read so far.
    do {
        const std::wstring_view name(entry.cFileName);
        if (name != L"." && name != L"..") entries.push_back(folder / entry.cFileName);
    } while (FindNextFileW(search, &entry) != 0);
    FindClose(search);
    return entries;
}

// ---------------------------------------------------------------------------
// Reading a file. Positional reads go through ReadFile with an OVERLAPPED
// offset, which moves the file pointer of a synchronous handle: read_at puts
// it back, so that it leaves the position alone as pread does.

namespace {

HANDLE as_handle(std::intptr_t handle) { return reinterpret_cast<HANDLE>(handle); }

/// The errno value that comes closest to a read error.
int read_errno(DWORD code) {
    if (code == ERROR_NOT_ENOUGH_MEMORY || code == ERROR_OUTOFMEMORY) return ENOMEM;
    if (code == ERROR_ACCESS_DENIED || code == ERROR_LOCK_VIOLATION) return EACCES;
    return EIO;
}

/// Reads up to `size` bytes at `offset`; moves the file pointer.
std::int64_t read_at_moving(HANDLE handle, std::uint8_t* buffer, std::size_t size,
                            std::int64_t offset) {
    std::size_t done = 0;
    while (done < size) {
        OVERLAPPED at{};
        const auto position = static_cast<std::uint64_t>(offset) + done;
        at.Offset = static_cast<DWORD>(position & 0xFFFFFFFFu);
        at.OffsetHigh = static_cast<DWORD>(position >> 32);
        DWORD count = 0;
        const auto wanted = static_cast<DWORD>(std::min(size - done, largest_transfer));
        if (ReadFile(handle, buffer + done, wanted, &count, &at) == 0) {
            const DWORD code = GetLastError();
            if (code == ERROR_HANDLE_EOF) break;
            return -read_errno(code);
        }
        if (count == 0) break;
        done += count;
    }
    return static_cast<std::int64_t>(done);
}

}  // namespace

std::variant<InputFile, OpenFailure> InputFile::open(const fs::path& path) {
    const std::wstring name = system_path(path);
    HANDLE handle = CreateFileW(name.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                nullptr, OPEN_EXISTING, FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
        const DWORD code = GetLastError();
        if (is_missing_error(code)) return OpenFailure{true, system_error_text(code)};
        // Windows refuses to open a folder as a file ("Access is denied"):
        // say what POSIX says of a folder.
        if (query_path(path) == PathKind::folder) return OpenFailure{false, "Is a directory"};
        return OpenFailure{false, system_error_text(code)};
    }
    return InputFile(reinterpret_cast<std::intptr_t>(handle));
}

InputFile::InputFile(InputFile&& other) noexcept : handle_(other.handle_) {
    other.handle_ = reinterpret_cast<std::intptr_t>(INVALID_HANDLE_VALUE);
}

InputFile::~InputFile() {
    if (as_handle(handle_) != INVALID_HANDLE_VALUE) CloseHandle(as_handle(handle_));
}

std::int64_t InputFile::read(std::uint8_t* buffer, std::size_t size) {
    DWORD count = 0;
    const auto wanted = static_cast<DWORD>(std::min(size, largest_transfer));
    if (ReadFile(as_handle(handle_), buffer, wanted, &count, nullptr) == 0) {
        const DWORD code = GetLastError();
        return code == ERROR_HANDLE_EOF ? 0 : -read_errno(code);
    }
    return count;
}

std::int64_t InputFile::read_at(std::uint8_t* buffer, std::size_t size, std::int64_t offset) {
    const std::int64_t position = seek(0, SEEK_CUR);
    if (position < 0) return position;
    const std::int64_t count = read_at_moving(as_handle(handle_), buffer, size, offset);
    const std::int64_t restored = seek(position, SEEK_SET);
    return restored < 0 ? restored : count;
}


std::int64_t InputFile::seek(std::int64_t offset, int whence) {
    DWORD method = FILE_BEGIN;
    if (whence == SEEK_CUR) {
        method = FILE_CURRENT;
    } else if (whence == SEEK_END) {
        method = FILE_END;
    } else if (whence != SEEK_SET) {
        return -EINVAL;
    }
    LARGE_INTEGER distance{};
    distance.QuadPart = offset;
    LARGE_INTEGER position{};
    if (SetFilePointerEx(as_handle(handle_), distance, &position, method) == 0) return -EINVAL;
    return position.QuadPart;
}

std::int64_t InputFile::size() {
    LARGE_INTEGER size{};
    if (GetFileSizeEx(as_handle(handle_), &size) == 0) return -EIO;
    return size.QuadPart;
}

// Large pages need a privilege that ordinary accounts lack; nothing to ask.
void prefer_huge_pages(const void* /*start*/, std::size_t /*bytes*/) {}

}  // namespace tonewright
