// The frontmatter YAML conversion: whatever it accepts must give JSON that
// reads back.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <variant>

#include "check.h"
#include "plugin_frontmatter/yaml_to_json.h"
#include "support/json_reader.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace tavelle;
  auto result = yaml_to_json(std::string_view(reinterpret_cast<const char*>(data), size));
  if (auto* text = std::get_if<std::string>(&result)) {
    // Aliases can nest deeper than the reader of the read-back goes; such a
    // text is left unchecked.
    json::ParseFailure failure;
    bool read = json::parse(*text, &failure, 10000).has_value();
    fuzz::check(read || failure.message == "nesting too deep", "the JSON does not read back: " + failure.message, *text);
  }
  return 0;
}
