// Where a POSIX host keeps KINETOR's configuration outside the program's
// folder: the user's file under the XDG configuration folder, then the
// system's in /etc.
#pragma once

#include <optional>
#include <string>

namespace kinetor::platform {

inline constexpr const char* kSystemConfigurationPath = "/etc/kinetor.cfg";

// $XDG_CONFIG_HOME/kinetor/kinetor.cfg, or ~/.config/kinetor/kinetor.cfg
// when XDG_CONFIG_HOME is unset, empty or relative (the XDG rule: a relative
// path is ignored); nothing without a usable HOME either.
std::optional<std::string> userConfigurationPath(const char* xdgConfigHome, const char* home);

}  // namespace kinetor::platform
