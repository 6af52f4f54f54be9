#pragma once

namespace tonewright {

/// The program's exit statuses.
enum class ExitStatus : int {
    success = 0,  ///< help, version, interactive mode, or every file converted
    failure = 1,  ///< a file failed, or no audio file at all
    usage = 2,    ///< usage error, --out with several files, no arguments outside an own console
};

}  // namespace tonewright
