// Stored statement scripts: the text each query component holds, compiled into the
// binary from scripts/<Component>.sql.
#pragma once

#include <optional>
#include <string_view>

namespace quorvane::db {

// The stored script of COMPONENT (exact name, e.g. "QryUpdateSched"), or nullopt.
std::optional<std::string_view> StoredScript(std::string_view component);

}  // namespace quorvane::db
