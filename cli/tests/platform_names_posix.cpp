#include "platform_names.hpp"

namespace tonewright::test_support {

// A POSIX name is bytes: anything but '/' and NUL.
const bool names_take_any_character = true;
// A byte that never occurs in UTF-8, as in a name written in Latin-1.
const std::string ill_formed = "\xFF";
const std::string through_file_ending = ": Not a directory";

}  // namespace tonewright::test_support
