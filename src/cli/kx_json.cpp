/*
 * Builds the JSON object for one KX report, with the header, the sequence and the remarks as
 * nested values. kxInfoJson sets each top-level key in any case and uses null for what the report
 * lacks, so readers find the same keys for sound and damaged files. Keys come out in the order
 * they are assigned here, since the ordered JSON type keeps insertion order.
 */
#include "cli/kx_json.h"

#include <string>

namespace kinetor::cli {
namespace {

using json = nlohmann::ordered_json;

// An object that will hold `members` members. The ordered map copies its
// members, whole subtrees and all, each time it grows: it is given its room
// first, and filled member by member.
json objectOf(std::size_t members) {
  json object = json::object();
  object.get_ref<json::object_t&>().reserve(members);
  return object;
}

template <typename Values>
json arrayOf(const Values& values) {
  json array = json::array();
  array.get_ref<json::array_t&>().reserve(values.size());
  for (const auto& value : values) array.get_ref<json::array_t&>().emplace_back(value);
  return array;
}

// Gives the field twice: as UTF-8 for reading, and as the numbers of the DOS characters it was
// converted from.
json textField(const std::array<std::uint8_t, kx::kTextFieldSize>& field) {
  std::string text = kx::decodeTextField(field);
  json out = objectOf(2);
  out["text"] = media::dosTextToUtf8(text);
  json& bytes = out["bytes"] = json::array();
  // Without the cast, a character above 127 would come out negative where char is signed: 0x84
  // would be -124 instead of 132.
  for (char c : text) bytes.push_back(static_cast<std::uint8_t>(c));
  return out;
}

json headJson(const kx::KxHeader& header) {
  std::string_view keyword = kx::formatKeyword(header.format);
  // The number matches the members set below; raise it along with each new one, or the object
  // grows and copies.
  json out = objectOf(10);
  out["firstByte"] = header.firstByte;
  out["format"] = keyword.empty() ? json(nullptr) : json(keyword);
  out["formatByte"] = header.format;
  out["title"] = textField(header.title);
  out["author"] = textField(header.author);
  out["screenCount"] = header.screenCount;
  out["sequenceLength"] = header.sequenceLength;
  out["extraLength"] = header.extraLength;
  out["images"] = kx::frameLimit(header);
  out["announcedSize"] = kx::announcedKxSize(header);
  return out;
}

json remarksJson(const std::vector<kx::SequenceRemark>& remarks) {
  json out = json::array();
  for (const auto& remark : remarks) {
    json& item = out.emplace_back(objectOf(3));
    item["word"] = remark.index;
    item["token"] = remark.token;
    item["text"] = remark.text;
  }
  return out;
}

}  // namespace

json kxInfoJson(const media::KxReport& report) {
  // Room for a member more, which a caller may add (the timeline).
  json out = objectOf(9);
  out["schema"] = kKxInfoSchema;
  out["file"] = report.name;
  out["sound"] = report.sound();
  out["errors"] = arrayOf(report.errors);
  out["size"] = report.fileSize ? json(*report.fileSize) : json(nullptr);
  out["head"] = report.header ? headJson(*report.header) : json(nullptr);
  // Set to null first, which fixes both the presence and the position of these keys; the blocks
  // below only replace the values.
  out["trailingBytes"] = nullptr;
  out["sequence"] = nullptr;
  if (report.header && report.fileSize) {
    std::uint64_t announced = kx::announcedKxSize(*report.header);
    // Filled only when the file is at least as long as announced: 1003 against 1000 gives 3. A
    // truncated file keeps null instead of a wrapped unsigned difference.
    if (*report.fileSize >= announced) out["trailingBytes"] = *report.fileSize - announced;
  }
  if (report.file && report.disassembly) {
    // This reference points into `out`, so no member may be added to `out` while it is in use.
    json& sequence = out["sequence"] = objectOf(5);
    sequence["words"] = arrayOf(report.file->sequence);
    sequence["script"] = arrayOf(report.disassembly->lines);
    sequence["reproducible"] = report.disassembly->reproducible();
    sequence["problems"] = remarksJson(report.disassembly->problems);
    sequence["notes"] = remarksJson(report.disassembly->notes);
  }
  return out;
}

}  // namespace kinetor::cli
