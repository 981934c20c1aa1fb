// LocalTimeText: a moment as local time "2025-09-06 02:00:03", the form the summary,
// the plain progress lines and the marker of a running run write.
#pragma once

#include <ctime>
#include <string>

namespace quorvane {

std::string LocalTimeText(std::time_t moment = std::time(nullptr));

}  // namespace quorvane
