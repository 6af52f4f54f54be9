#pragma once
/// The file system as the program uses it: paths from and to text, metadata
/// queries, folder listings and reading a file. One file per platform
/// (file_access_posix.cpp, file_access_windows.cpp); whole-file writing has its
/// own pair (output_file_*.cpp).

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace tonewright {

/// `text` (an argument or a typed line, UTF-8) as a path. On POSIX the bytes
/// are the name; on Windows the text becomes UTF-16, the lone-surrogate form
/// of wide_text.hpp included, so every name given on the command line survives.
std::filesystem::path path_from_text(std::string_view text);

/// The inverse of `path_from_text`: the name as bytes. On POSIX the native
/// bytes; on Windows UTF-8. Sorting these bytes sorts names alike on both.
std::string path_bytes(const std::filesystem::path& path);

/// What a metadata query (following links and junctions) says about a path.
enum class PathKind { missing, folder, other };

/// Whether `path` names a folder, something else, or nothing at all. A failed
/// query ("does not exist" or "cannot be read") counts as missing.
PathKind query_path(const std::filesystem::path& path);

/// The entries of `folder` without "." and "..", each joined to the folder,
/// in the order the system lists them; nothing when the folder cannot be
/// listed. A listing that fails part-way gives the entries read so far.
std::optional<std::vector<std::filesystem::path>> list_folder(const std::filesystem::path& folder);

/// Why a file could not be opened for reading.
struct OpenFailure {
    bool missing = false;     ///< the file does not exist
    std::string description;  ///< the system's text; "Is a directory" for a folder
};

/// A file open for reading, closed when the object goes. Every result below
/// that can fail is a count or position, or minus an errno value.
class InputFile {
  public:
    static std::variant<InputFile, OpenFailure> open(const std::filesystem::path& path);

    InputFile(InputFile&& other) noexcept;
    InputFile& operator=(InputFile&&) = delete;
    InputFile(const InputFile&) = delete;
    InputFile& operator=(const InputFile&) = delete;
    ~InputFile();

    /// Reads up to `size` bytes at the current position: the count, 0 at the end.
    std::int64_t read(std::uint8_t* buffer, std::size_t size);
    /// Reads up to `size` bytes at `offset` (fewer only at the end of the
    /// file), leaving the current position alone.
    std::int64_t read_at(std::uint8_t* buffer, std::size_t size, std::int64_t offset);
    /// Moves the current position as lseek does (SEEK_SET, SEEK_CUR, SEEK_END).
    std::int64_t seek(std::int64_t offset, int whence);
    /// The file's size in bytes.
    std::int64_t size();

  private:
    explicit InputFile(std::intptr_t handle) : handle_(handle) {}
    std::intptr_t handle_;  ///< a descriptor on POSIX, a HANDLE on Windows
};

/// Asks the system to back `bytes` bytes at `start` with large pages, for a
/// big buffer written once from front to back. Only a hint: ignored where the
/// system does not offer it.
void prefer_huge_pages(const void* start, std::size_t bytes);

}  // namespace tonewright
