#pragma once
/// Writing an output file whole, so that a failed write or a crash never
/// damages a good file (output_file_posix.cpp, output_file_windows.cpp;
/// output_file.cpp is shared).

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tonewright {

/// Writes `bytes` as the whole file at `path`, creating or replacing it. A new
/// or regular file is replaced only by a complete one: a write that fails
/// leaves the old file as it was and no temporary file behind, and the new
/// file's data reaches the disk before it takes the old one's place. The
/// folder's new entry reaches the disk when the innermost FolderFlushes of
/// this thread ends, or before the call returns when there is none. Other
/// targets (/dev/null, a pipe) are written directly. Returns "cannot write
/// <path>: <reason>" on failure.
std::optional<std::string> write_whole_file(const std::filesystem::path& path,
                                            std::string_view bytes);

/// Gathers the folders that write_whole_file renames files into, while it
/// lives, and flushes each of them to the disk once when it ends (or at
/// flush()), instead of once for every file: a batch keeps one for its run,
/// the interactive mode one for each answer. The flush of each file's data
/// before its rename stays with every file, since the file must be whole
/// before it takes its name. Scopes nest; each one belongs to the thread that
/// made it.
class FolderFlushes {
  public:
    FolderFlushes();
    ~FolderFlushes();
    FolderFlushes(const FolderFlushes&) = delete;
    FolderFlushes& operator=(const FolderFlushes&) = delete;

    /// Flushes the folders gathered so far, each once, and starts afresh.
    void flush();

  private:
    friend void folder_entry_written(const std::filesystem::path& folder);
    FolderFlushes* outer_;
    std::vector<std::filesystem::path> folders_;
};

// ---------------------------------------------------------------------------
// For the platform writers: what both share.

/// The name of a new temporary file beside an output: a short fixed prefix
/// and a random part (".tonewright-" and 12 digits in base 32), hidden on
/// POSIX, and of a fixed length whatever the target's, so that a target name
/// at the file system's limit stays writable. A clash with an existing name is
/// all but impossible (60 random bits); a writer tries a few more names.
std::filesystem::path temporary_file_name();
constexpr int temporary_name_attempts = 8;

/// Notes that a file took its name in `folder` ("" for the current folder):
/// gathered by the innermost FolderFlushes, or flushed at once without one.
void folder_entry_written(const std::filesystem::path& folder);

/// Flushes the entries of the folders to the disk, each folder once however
/// it is spelled, where the file system allows it. Nothing is reported: the
/// files are complete and in place already. One per platform.
void flush_folders(const std::vector<std::filesystem::path>& folders);

}  // namespace tonewright
