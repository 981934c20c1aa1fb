#include "passes/customers/CustomerDates.h"

#include <fmt/format.h>

namespace quorvane {

CustomerDateTexts MakeCustomerDateTexts(db::Date today) {
  const std::string year = fmt::format("{:04}", today.Year());
  const std::string month = fmt::format("{:02}", today.Month());
  CustomerDateTexts t;
  t.today = today.ToUs();
  t.yearStart = "01/01/" + year;
  t.monthStart = month + "/01/" + year;
  // The day count is written as a plain number; it is always two digits (28 to 31).
  t.monthEnd = month + "/" + std::to_string(db::DaysInMonth(today.Year(), today.Month())) + "/" + year;
  t.yearAgo = QuotedSqlString((today - kYearAgoDays).ToUs());
  return t;
}

std::string QuotedSqlString(std::string_view text) {
  std::string out;
  out.reserve(text.size() + 2);
  out += '\'';
  for (char c : text) {
    if (c == '\'') out += '\'';
    out += c;
  }
  out += '\'';
  return out;
}

}  // namespace quorvane
