// Text a device supplies (its ID, a destination ID) as it is shown in a log
// line or a table row: control characters are escaped (\r, \n, \t, \x1B, and
// \u0085 for the C1 controls), so such text can never end a line, forge an
// entry or steer a terminal. Everything else is kept as it is.
#pragma once

#include <string>
#include <string_view>

namespace jrv {

std::string ShownText(std::string_view text);
void AppendShownText(std::string& out, std::string_view text);

}  // namespace jrv
