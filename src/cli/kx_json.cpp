#include "cli/kx_json.h"

#include <string>

namespace kinetor::cli {
namespace {

using json = nlohmann::ordered_json;

json textField(const std::array<std::uint8_t, kx::kTextFieldSize>& field) {
  std::string text = kx::decodeTextField(field);
  json bytes = json::array();
  for (char c : text) bytes.push_back(static_cast<std::uint8_t>(c));
  return {{"text", dosTextToUtf8(text)}, {"bytes", bytes}};
}

json headJson(const kx::KxHeader& header) {
  std::string_view keyword = kx::formatKeyword(header.format);
  return {
      {"firstByte", header.firstByte},
      {"format", keyword.empty() ? json(nullptr) : json(keyword)},
      {"formatByte", header.format},
      {"title", textField(header.title)},
      {"author", textField(header.author)},
      {"screenCount", header.screenCount},
      {"sequenceLength", header.sequenceLength},
      {"extraLength", header.extraLength},
      {"frames", kx::frameLimit(header)},
      {"announcedSize", kx::announcedKxSize(header)},
  };
}

json remarksJson(const std::vector<kx::SequenceRemark>& remarks) {
  json out = json::array();
  for (const auto& remark : remarks) {
    out.push_back({{"word", remark.index}, {"token", remark.token}, {"text", remark.text}});
  }
  return out;
}

}  // namespace

json kxInfoJson(const KxReport& report) {
  json out = {
      {"schema", kKxInfoSchema},
      {"file", report.name},
      {"sound", report.sound()},
      {"errors", report.errors},
      {"size", report.fileSize ? json(*report.fileSize) : json(nullptr)},
      {"head", report.header ? headJson(*report.header) : json(nullptr)},
      {"trailingBytes", nullptr},
      {"sequence", nullptr},
  };
  if (report.header && report.fileSize) {
    std::uint64_t announced = kx::announcedKxSize(*report.header);
    if (*report.fileSize >= announced) out["trailingBytes"] = *report.fileSize - announced;
  }
  if (report.file && report.disassembly) {
    const kx::KxFile& file = *report.file;
    out["sequence"] = {
        {"words", file.sequence},
        {"script", report.disassembly->lines},
        {"reproducible", report.disassembly->reproducible()},
        {"problems", remarksJson(report.disassembly->problems)},
        {"notes", remarksJson(report.disassembly->notes)},
    };
  }
  return out;
}

}  // namespace kinetor::cli
