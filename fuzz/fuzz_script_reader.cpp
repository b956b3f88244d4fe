// Compiles arbitrary bytes as a script on the in-memory DOS, with screen files
// and an older KX file present. The first byte picks a script head to put in
// front of the rest (none, or a title and format, or those and an image list)
// so that inputs reach the image list, the sequence and the writer without
// having to find the format keywords first, and a fault for the writer to
// meet (none, a failing write, a full disk). Checks what must hold whatever
// the input.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>

#include "compiler/compiler.h"
#include "compiler/kx_writer.h"
#include "support/fake_dos.h"

namespace {

using kinetor::MessageCode;
using kinetor::compiler::CompilerState;

void require(bool condition) {
  if (!condition) std::abort();
}

const std::string& screenFileBytes() {
  static const std::string bytes = [] {
    std::string s(kinetor::kx::kScreenFileMinimumSize, '\0');
    for (std::size_t at = 0; at < s.size(); ++at) s[at] = static_cast<char>(at * 13 + (at >> 9));
    return s;
  }();
  return bytes;
}

bool isCompilerResult(MessageCode code) {
  switch (code) {
    case kinetor::NoMessage:
    case kinetor::NotEnoughMemory:
    case kinetor::CannotCreateOutput:
    case kinetor::OutputWriteError:
    case kinetor::ImageReadError:
    case kinetor::FileNotFound:
    case kinetor::InvalidTitle:
    case kinetor::InvalidFormat:
    case kinetor::ImageNamesError:
    case kinetor::InvalidSequenceCharacter:
    case kinetor::InvalidSequence:
      return true;
    default:
      return false;
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const std::string kOldKx = "an older KX file";
  static const char* const kHeads[] = {"", "Title\nLARGE\n", "Title\nMEDIUM\nA\nB\n.\n", "Title\nsmall\n"};
  if (size == 0) return 0;
  const std::uint8_t selector = data[0];
  kinetor::dos::FakeDos dos;
  dos.addFile("ANIM.KXS", kHeads[selector & 3] + std::string(reinterpret_cast<const char*>(data) + 1, size - 1));
  dos.addFile("A.SCI", screenFileBytes());
  dos.addFile("B.SCI", screenFileBytes());
  dos.addFile("SHORT.SCI", screenFileBytes().substr(0, 1000));
  dos.addFile("ANIM.KX", kOldKx);

  switch ((selector >> 2) & 3) {
    case 2:
      dos.injectFault(kinetor::dos::FakeDos::Operation::Write, 1 + (selector >> 4));
      break;
    case 3:
      dos.setDiskSpace(static_cast<std::uint64_t>(selector >> 4) * 9000);
      break;
    default:
      break;
  }

  // Keep one record across inputs, as the program does across compiles.
  static const auto state = std::make_unique<CompilerState>();
  const MessageCode result = kinetor::compiler::compileScript(*state, dos, "ANIM.KXS");

  require(isCompilerResult(result));
  require(dos.openFileCount() == 0);
  require(state->screenCount <= kinetor::kx::kMaxScreens);
  require(state->sequenceLength <= kinetor::kx::kMaxSequenceWords);
  const auto kxBytes = dos.fileContent("ANIM.KX");
  require(kxBytes.has_value());
  if (result == kinetor::NoMessage) {
    require(kxBytes->size() == kinetor::kx::kxFileSize(state->screenCount, state->sequenceLength));
    require(static_cast<std::uint8_t>((*kxBytes)[0]) == kinetor::kx::kKxFirstByte);
    require(static_cast<std::uint8_t>((*kxBytes)[42]) == state->screenCount);
    require(state->diagnostic.detail.empty());
  } else {
    require(*kxBytes == kOldKx);
    require(!state->diagnostic.detail.empty());
  }
  return 0;
}
