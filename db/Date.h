// Date: a calendar date as a whole day number.
//
// Day 0 is 30 December 1899, the value a null date reads as: it is earlier than any
// real date, so "later than a null Stockstart" holds for every real date. The
// database stores dates as text "YYYY-MM-DD"; the statement texts of the run write
// them "mm/dd/yyyy". Both forms parse here; nothing depends on the process locale.
#pragma once

#include <compare>
#include <optional>
#include <string>
#include <string_view>

namespace quorvane::db {

class Date {
 public:
  constexpr Date() = default;  // day 0: 30 December 1899
  static Date FromSerial(int days) { Date d; d.serial_ = days; return d; }
  // REQUIRES: a valid calendar date (checked by the parsers, not here).
  static Date FromYmd(int year, unsigned month, unsigned day);
  // The first and the last date there is, 1 January of year 1 and 31 December 9999:
  // the years the parsers accept. Arithmetic that leaves them has no date as result.
  static Date Earliest();
  static Date Latest();

  int Serial() const { return serial_; }
  int Year() const;
  unsigned Month() const;
  unsigned Day() const;

  // "YYYY-MM-DD", the stored form.
  std::string ToIso() const;
  // "mm/dd/yyyy" with "/" whatever the locale: the form the statement texts use.
  std::string ToUs() const;

  friend auto operator<=>(const Date&, const Date&) = default;
  friend int operator-(Date a, Date b) { return a.serial_ - b.serial_; }
  friend Date operator-(Date a, int days) { return FromSerial(a.serial_ - days); }
  friend Date operator+(Date a, int days) { return FromSerial(a.serial_ + days); }

 private:
  int serial_ = 0;
};

// "YYYY-MM-DD" (an optional time part after a blank or "T" is ignored); nullopt when
// the text is not a valid calendar date.
std::optional<Date> ParseIsoDate(std::string_view text);
// "m/d/yyyy" or "mm/dd/yyyy"; nullopt when not a valid calendar date.
std::optional<Date> ParseUsDate(std::string_view text);
// Either form.
std::optional<Date> ParseDate(std::string_view text);

// The date of the day number DAYS (rounded down; day 0 is 30 December 1899), or
// nullopt when DAYS is not finite or lies outside Earliest()..Latest().
std::optional<Date> DateFromDays(double days);

bool IsLeapYear(int year);
unsigned DaysInMonth(int year, unsigned month);

// The current local date.
Date Today();

}  // namespace quorvane::db
