// One line on standard error for a stored file a reader refused, so a slot or a setting that
// falls back to its defaults says which file and why.
#pragma once

#include <string_view>

namespace platform {

// "refused <systemPath>: <reason>", for a file that is there: no file at the path (a missing
// optional file, one removed since it was listed) is the usual case and logs nothing.
void logRefusedFile(std::string_view systemPath, std::string_view reason);

}  // namespace platform
