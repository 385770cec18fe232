#pragma once

#include <optional>
#include <string_view>

namespace tavelle {

// The decoded text of the HTML named character reference `name` (without `&`
// and `;`), or nothing when there is no such name.
std::optional<std::string_view> lookup_entity(std::string_view name);

}  // namespace tavelle
