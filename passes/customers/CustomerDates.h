// CustomerDates: the date texts the customer pass writes into its statements.
//
// Built once per pass from the run's today. Every text is "mm/dd/yyyy" with "/" as
// separator whatever the process locale, because that is the form the statement
// engine reads as a date. yearAgo (today minus 365 days) is already an SQL string
// literal, quotes included; the others are bare and sit inside quotes of the pieces.
#pragma once

#include <string>
#include <string_view>

#include "db/Date.h"

namespace quorvane {

// A year back for the payment-days window: 365 days, whatever leap day lies between.
inline constexpr int kYearAgoDays = 365;

struct CustomerDateTexts {
  std::string today;       // "03/14/2024"
  std::string yearStart;   // "01/01/2024"
  std::string monthStart;  // "03/01/2024"
  std::string monthEnd;    // "03/31/2024": the month's own last day (28 to 31)
  std::string yearAgo;     // "'03/15/2023'": quoted as an SQL string literal
};

CustomerDateTexts MakeCustomerDateTexts(db::Date today);

}  // namespace quorvane
