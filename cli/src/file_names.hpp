#pragma once
/// What a file name says: its extension, the name of an output beside it, and
/// whether it names one of the audio formats the program reads.

#include <array>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace tonewright {

/// The extensions of the audio formats the program reads, in lower case, in
/// the order the loader's error text lists them.
inline constexpr std::array<std::string_view, 10> supported_extensions = {
    "mp3", "wav", "wave", "flac", "m4a", "mp4", "aac", "alac", "ogg", "oga",
};

/// The extension of the path's file name: the text after its last dot, or
/// nothing when the name has no dot or its only dot is its first character
/// (".profile"). "take." has an empty extension, and so has "..".
std::optional<std::string> file_extension(const std::filesystem::path& path);

/// True when `extension` is one of `supported_extensions` in any ASCII letter
/// case ("FLAC", "Mp3").
bool is_supported_extension(std::string_view extension);

/// `path` with the extension of its file name replaced by `extension`, or the
/// extension appended when the name has none: take.mp3 -> take.mid,
/// notes -> notes.mid, .wav -> .wav.mid.
std::filesystem::path with_extension(const std::filesystem::path& path,
                                     std::string_view extension);

}  // namespace tonewright
