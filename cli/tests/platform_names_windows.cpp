#include "platform_names.hpp"

namespace tonewright::test_support {

// Windows forbids control characters and < > : " | ? * in file names.
const bool names_take_any_character = false;
// Windows names are UTF-16, so text that is not UTF-8 never becomes a name
// there (path_from_text replaces it). The name a user can still meet that is
// not valid UTF-8 holds an unpaired surrogate: here in the three-byte form
// that path_from_text turns into the surrogate itself.
const std::string ill_formed = "\xED\xA0\x80";
// Windows says only that the path was not found.
const std::string through_file_ending = ": no such file";

}  // namespace tonewright::test_support
