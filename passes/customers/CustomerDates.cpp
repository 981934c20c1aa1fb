#include "passes/customers/CustomerDates.h"

#include <fmt/format.h>

#include "db/SqlQuote.h"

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
  t.yearAgo = db::QuoteText((today - kYearAgoDays).ToUs());
  return t;
}

}  // namespace quorvane
