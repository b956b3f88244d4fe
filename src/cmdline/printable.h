// The form in which a host file name, or any text the user handed us, is
// printed: no byte of it may drive the terminal or split a line.
#pragma once

#include <string>
#include <string_view>

namespace kinetor::cmdline {

// Valid UTF-8 is kept as it is; each control character (C0, DEL, and the C1
// range, which an 8-bit terminal takes for CSI and the like) and each byte of
// an invalid sequence is shown as '?'. A tab is kept where `keepTab` asks
// for it, so a caret line can echo it.
std::string printableName(std::string_view text, bool keepTab = false);

// A host name as code page 437 text, for a diagnostic's detail (which is DOS
// text): each character with a code page 437 form as that byte, any other
// and each byte of an invalid sequence as '?'.
std::string dosTextOfName(std::string_view text);

}  // namespace kinetor::cmdline
