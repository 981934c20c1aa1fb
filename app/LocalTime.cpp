/*
 * Formats a moment in local time through localtime_r; the 19-character text fits the buffer.
 */
#include "app/LocalTime.h"

namespace quorvane {

std::string LocalTimeText(std::time_t moment) {
  std::tm local{};
  localtime_r(&moment, &local);
  char text[32];
  std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S", &local);
  return text;
}

}  // namespace quorvane
