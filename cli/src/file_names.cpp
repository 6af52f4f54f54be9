/*
 * Splits and rebuilds file names on their bytes, looking only at the last path component, so dots
 * in folder names never count. The rule for where an extension starts lives in one function, which
 * the renaming reuses.
 */
#include "file_names.hpp"

#include <algorithm>

#include "ascii.hpp"
#include "file_access.hpp"

namespace tonewright {

std::optional<std::string> file_extension(const std::filesystem::path& path) {
    const std::string name = path_bytes(path.filename());
    const std::size_t dot = name.rfind('.');
    if (dot == std::string::npos || dot == 0) return std::nullopt;
    return name.substr(dot + 1);
}

bool is_supported_extension(std::string_view extension) {
    // An empty extension, as from "take.", matches nothing, since no listed entry is empty.
    return std::any_of(supported_extensions.begin(), supported_extensions.end(),
                       [&](std::string_view supported) {
                           return equals_ignoring_ascii_case(extension, supported);
                       });
}

std::filesystem::path with_extension(const std::filesystem::path& path,
                                     std::string_view extension) {
    std::string name = path_bytes(path.filename());
    if (const std::optional<std::string> old = file_extension(path)) {
        // "take.mp3" has 8 bytes and loses 3, leaving "take."; "take." itself loses none, so no
        // second dot appears.
        name.resize(name.size() - old->size());  // keeps the dot
    } else {
        name += '.';
    }
    name += extension;
    std::filesystem::path result = path;
    result.replace_filename(path_from_text(name));
    return result;
}

}  // namespace tonewright
