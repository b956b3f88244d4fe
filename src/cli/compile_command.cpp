// `kinetor compile`: the compiler without the screen, for Makefiles and batch
// work. Each script is compiled from within its own directory, as the browser
// does, so its screen files are found there and its KX file lands there.

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <new>
#include <optional>
#include <string>
#include <system_error>
#include <vector>

#include "cli/compile_command.h"

#include "core/author_setting.h"
#include "core/try_allocate.h"
#include "core/utf8_path.h"
#include "cli/commands.h"
#include "cli/compile_options.h"
#include "dos/critical_error.h"
#include "dos/dos_path.h"
#include "cmdline/printable.h"
#include "media/replacement_output.h"
#include "compiler/compiler.h"
#include "compiler/detail_text.h"
#include "compiler/file_probe.h"
#include "kx/kx_format.h"
#include "platform/platform.h"

namespace kinetor::cli {
namespace {

// The names are as the user gave them, relative to where the command
// started: each is made whole before any script moves the process elsewhere.
// (Coming back through the DOS form of the start directory is not enough: an
// alias in it, KINETO~1 for a long name, may name a sibling by then.)
std::string fromStart(const std::string& file) {
  std::error_code error;
  const std::filesystem::path whole = std::filesystem::absolute(pathFromUtf8(file), error);
  return error ? file : utf8FromPath(whole);
}

struct ScriptOutcome {
  MessageCode code = NoMessage;
  compiler::Diagnostic diagnostic;
  std::vector<compiler::Warning> warnings;
  bool keptBackByWarnings = false;  // sound, but --werror wrote nothing
  std::string dependencies;         // the Make rule of its KX file
};

// A name in a Make rule: the characters Make would take for its own
// escaped as GNU Make reads them. A '%' is escaped in a target only: GNU
// Make takes a target with one for a pattern, and keeps the backslash of a
// prerequisite's. Backslashes before an escaped character (or the name's
// end, where a blank follows) are doubled, so they stay backslashes.
std::string makeWord(std::string_view name, bool target) {
  const auto escaped = [target](char c) {
    return c == ' ' || c == '\t' || c == '#' || c == ':' || (target && c == '%');
  };
  std::string out;
  std::size_t backslashes = 0;
  for (char c : name) {
    if (c == '\\') {
      ++backslashes;
      out += c;
      continue;
    }
    if (escaped(c)) out.append(backslashes + 1, '\\');
    backslashes = 0;
    if (c == '$') {
      out += "$$";
    } else {
      out += c;
    }
  }
  out.append(backslashes, '\\');
  return out;
}

// Make cannot hold a line break in a name: such a rule would stop it.
bool makeCanName(std::string_view name) { return name.find_first_of("\r\n") == std::string_view::npos; }

// "walk.kx: walk.kxs WALK1.SCI walk2.sci": the KX file, the script and each
// screen file read, by their host names in the script's folder as the user
// named it; then, as compilers' -MP write them, a rule without prerequisites
// for each screen file, so that Make does not stop at one the script and the
// disk have dropped since. Asked of the services after the compile, from
// that folder.
// `badName` gets a name Make cannot hold, if there is one.
std::string dependencyRule(const compiler::CompilerState& state, dos::DosServices& dos, const std::string& file,
                           const std::optional<std::string>& output, std::string_view scriptName,
                           std::string& badName) {
  const std::string folder = utf8FromPath(pathFromUtf8(file).parent_path());
  auto inFolder = [&](std::optional<std::string> hostName, std::string_view dosName) {
    const std::string leaf = hostName.value_or(std::string(dosName));
    std::string name = folder.empty() ? leaf : folder + "/" + leaf;
    if (badName.empty() && !makeCanName(name)) badName = name;
    return name;
  };
  auto existing = [&](std::string_view dosName) { return inFolder(dos.hostNameOf(dosName), dosName); };
  // The KX file as it was named when made: its script's DOS name less the S
  // is an alias of the script's, which on Windows names no file of its own.
  const std::string kxFile = output ? *output : inFolder(dos.hostNameFor(state.outputName, scriptName), state.outputName);
  if (badName.empty() && !makeCanName(kxFile)) badName = kxFile;
  std::string rule = makeWord(kxFile, true) + ":";
  rule += " " + makeWord(existing(scriptName), false);
  std::vector<std::string> screens;
  for (int screen = 0; screen < state.screenCount; ++screen) {
    std::string name = existing(state.imageNames[screen]);
    rule += " " + makeWord(name, false);
    if (std::find(screens.begin(), screens.end(), name) == screens.end()) screens.push_back(std::move(name));
  }
  rule += "\n";
  for (const std::string& screen : screens) rule += "\n" + makeWord(screen, true) + ":\n";
  return rule;
}

ScriptOutcome compileOne(compiler::CompilerState& state, dos::DosServices& dos, const std::string& file,
                         const std::string& given, const CompileOptions& options) {
  ScriptOutcome outcome;
  const platform::ScriptLookup script = platform::enterScriptDirectoryOf(file);
  if (!script.name) {
    outcome.code = FileNotFound;
    outcome.diagnostic.detail = compiler::faultText(state.language, script.fault, compiler::Detail::NoSuchFile);
    return outcome;
  }
  // The rule is made once the script is read and before its KX file is
  // written: a name it cannot hold stops the compile there.
  std::string badName;
  if (options.dependencies) {
    state.checkBeforeWriting = [&]() -> std::string {
      outcome.dependencies = dependencyRule(state, dos, given, options.output, *script.name, badName);
      if (badName.empty()) return {};
      return "'" + cmdline::printableName(badName) + "': a name with a line break cannot stand in a Make rule";
    };
  }
  outcome.code = compiler::compileScript(state, dos, *script.name);
  state.checkBeforeWriting = nullptr;
  outcome.warnings = std::move(state.warnings);
  if (outcome.code != NoMessage) {
    outcome.diagnostic = state.diagnostic;
    return outcome;
  }
  outcome.keptBackByWarnings = state.keptBackByWarnings;
  if (outcome.keptBackByWarnings) outcome.dependencies.clear();
  return outcome;
}

// The file of `inputs` that `identity` is, if any.
const compiler::InputRead* inputAmong(const std::vector<compiler::InputRead>& inputs,
                                      const std::optional<FileIdentity>& identity) {
  if (!identity) return nullptr;
  const auto found = std::find_if(inputs.begin(), inputs.end(),
                                  [&](const compiler::InputRead& input) { return input.identity == *identity; });
  return found == inputs.end() ? nullptr : &*found;
}

}  // namespace

int runCompileCommand(std::span<char* const> args) {
  const ParsedCompileArguments parsed = parseCompileArguments(args, languageFromLocale());
  if (!parsed.error.empty()) return cmdline::usageError(stderr, kCompileCommand, parsed.error);
  const CompileOptions& options = parsed.options;
  if (options.help) {
    std::fputs(cmdline::helpText(kCompileCommand).c_str(), stdout);
    return 0;
  }
  // Its KX file is the script's name less its last letter: any other name
  // would give a KX file named after a part of it (walk into WAL).
  for (const std::string& file : options.files) {
    if (!isScriptName(file)) {
      return cmdline::usageError(stderr, kCompileCommand, "'" + cmdline::printableName(file) + "' is not a script: its name must end in .KXS");
    }
  }

  std::unique_ptr<dos::DosServices> dos = platform::makeHostDos();
  return compileScripts(options, *dos, stderr, wantsColour(options.colour, fileno(stderr)));
}

int compileScripts(const CompileOptions& options, dos::DosServices& dos, std::FILE* diagnostics, bool colour) {
  // The handler records a disk or device failure inside a call and lets the
  // call fail; the compile then ends by its own failure path.
  Session session;
  session.language = options.language;
  // The handler refers to this frame's session: the guard removes it before
  // the session goes, though the caller goes on using the services.
  const dos::CriticalErrorGuard handler = dos::installCriticalErrorHandler(dos, session);

  // Had without a throw, which a runtime out of memory may not manage.
  const std::unique_ptr<compiler::CompilerState> state = tryMakeUnique<compiler::CompilerState>();
  if (!state) {
    for (const std::string& file : options.files) {
      std::fputs(formatDiagnostic(file, errorText(options.language, NotEnoughMemory), {}, colour).c_str(), diagnostics);
    }
    return NotEnoughMemory;
  }
  state->language = options.language;
  state->warningMode = options.warningsAreErrors ? compiler::WarningMode::Fail : compiler::WarningMode::Collect;
  std::size_t authorLength = 0;
  const char* fromEnvironment = platform::environmentVariable(kAuthorVariable.data());
  const std::string author = cutAuthorName(options.author ? std::string_view(*options.author)
                                           : fromEnvironment ? std::string_view(fromEnvironment) : std::string_view(),
                                           &platform::localeEncoding, &authorLength);
  compiler::setAuthorName(*state, author, authorLength);

  if (options.output) {
    // Made whole now: the compile moves into the script's folder.
    state->openOutput = [path = fromStart(*options.output)](std::string& why) {
      return platform::createHostReplacement(path, why);
    };
    state->outputLabel = cmdline::dosTextOfName(*options.output);
  }

  std::vector<std::string> wholeNames;
  for (const std::string& file : options.files) wholeNames.push_back(fromStart(file));
  // The rules file is made first: one that cannot be written stops the run
  // before any KX file is replaced.
  std::optional<media::ReplacementOutput> dependencyOutput;
  if (options.dependencies) {
    dependencyOutput.emplace(fromStart(*options.dependencies));
    if (!dependencyOutput->opened()) {
      std::fprintf(diagnostics, "%s: error: cannot write the rules: %s; nothing compiled\n",
                   cmdline::printableName(*options.dependencies).c_str(), dependencyOutput->error().c_str());
      return OutputWriteError;
    }
  }
  // The rules take the place of what stands at their name: never of a
  // script of the run, and (checked once the compiles have read them) never
  // of a screen file.
  std::optional<FileIdentity> rulesReplace;
  if (options.dependencies) rulesReplace = platform::hostFileIdentity(fromStart(*options.dependencies));
  for (std::size_t i = 0; rulesReplace && i < options.files.size(); ++i) {
    const std::optional<FileIdentity> script = platform::hostFileIdentity(wholeNames[i]);
    if (!script || *script != *rulesReplace) continue;
    std::fprintf(diagnostics, "%s: error: cannot write the rules: the same file as the script %s; nothing compiled\n",
                 cmdline::printableName(*options.dependencies).c_str(), cmdline::printableName(options.files[i]).c_str());
    return OutputWriteError;
  }
  state->earlierInputs.clear();
  std::string rules;
  int status = 0;
  for (std::size_t i = 0; i < options.files.size(); ++i) {
    const std::string& file = options.files[i];
    session.pendingMessage = NoMessage;
    ScriptOutcome outcome;
    try {
      outcome = compileOne(*state, dos, wholeNames[i], file, options);
    } catch (const std::bad_alloc&) {
      outcome = {};
      outcome.code = NotEnoughMemory;
    }
    for (const compiler::Warning& warning : outcome.warnings) {
      std::fputs(formatWarning(file, warning, colour).c_str(), diagnostics);
    }
    state->earlierInputs.insert(state->earlierInputs.end(), state->inputs.begin(), state->inputs.end());
    state->inputs.clear();
    rules += outcome.dependencies;
    if (outcome.keptBackByWarnings) {
      const std::string kxFile = options.output ? cmdline::dosTextOfName(*options.output) : std::string(state->outputName);
      std::fputs(formatDiagnostic(file, compiler::detailText(options.language, compiler::Detail::WarningsAreErrors, {kxFile}),
                                  {}, colour)
                     .c_str(),
                 diagnostics);
      if (status == 0) status = kWarningsAreErrorsStatus;
      continue;
    }
    if (outcome.code == NoMessage) continue;
    // The compile's own code is the more specific one and stays the result;
    // the disk failure behind it is worth telling.
    if (session.pendingMessage != NoMessage) {
      const std::string_view cause = errorText(options.language, session.pendingMessage);
      std::string& detail = outcome.diagnostic.detail;
      detail = detail.empty() ? std::string(cause) : detail + " (" + std::string(cause) + ")";
    }
    const std::string message =
        formatDiagnostic(file, errorText(options.language, outcome.code), outcome.diagnostic, colour);
    std::fputs(message.c_str(), diagnostics);
    if (status == 0) status = outcome.code;
  }
  // Only a whole run's rules replace the old ones, in one step.
  if (const compiler::InputRead* input = status == 0 ? inputAmong(state->earlierInputs, rulesReplace) : nullptr) {
    std::fprintf(diagnostics, "%s: error: cannot write the rules: the same file as the %s %s, which the compile read\n",
                 cmdline::printableName(*options.dependencies).c_str(), input->script ? "script" : "screen file",
                 cmdline::printableName(input->name).c_str());
    return OutputWriteError;
  }
  if (status == 0 && dependencyOutput) {
    media::ReplacementOutput& output = *dependencyOutput;
    std::string why = output.write(rules) ? output.commit() : output.error();
    if (!why.empty()) {
      std::fprintf(diagnostics, "%s: error: %s\n", cmdline::printableName(*options.dependencies).c_str(), why.c_str());
      status = OutputWriteError;
    }
  }
  return status;
}

}  // namespace kinetor::cli
