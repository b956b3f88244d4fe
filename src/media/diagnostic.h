// What an engine has to tell about its work. It prints nothing: its callers
// show each diagnostic in their own form (the batch commands as
// "kinetor: FILE: TEXT").
#pragma once

#include <string>
#include <vector>

namespace kinetor::media {

struct Diagnostic {
  enum class Kind { Error, Warning };
  Kind kind = Kind::Error;
  std::string file;  // the host name it is about, as given; never shown unfiltered
  std::string text;  // one line, without the file name
};

using Diagnostics = std::vector<Diagnostic>;

inline void addError(Diagnostics& diagnostics, std::string file, std::string text) {
  diagnostics.push_back({Diagnostic::Kind::Error, std::move(file), std::move(text)});
}

inline void addWarning(Diagnostics& diagnostics, std::string file, std::string text) {
  diagnostics.push_back({Diagnostic::Kind::Warning, std::move(file), std::move(text)});
}

}  // namespace kinetor::media
