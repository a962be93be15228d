// The flat JSON objects that the rooms server and the direct links exchange
// (string, number and literal values, nothing nested) and percent-encoding.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <string_view>

namespace zolta::net {

// Key to value: strings unescaped, numbers and literals as written. Empty on
// any syntax error.
std::optional<std::map<std::string, std::string>> parse_json_object(std::string_view text);
std::string json_quote(std::string_view text);
std::string percent_encode(std::string_view text);

}  // namespace zolta::net
