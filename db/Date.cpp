#include "db/Date.h"

#include <charconv>
#include <chrono>
#include <cmath>
#include <ctime>

#include <fmt/format.h>

namespace quorvane::db {
namespace {

using namespace std::chrono;

constexpr sys_days kEpoch = sys_days{year{1899} / December / 30};

bool ParseUInt(std::string_view s, int& out) {
  if (s.empty()) return false;
  for (char c : s)
    if (c < '0' || c > '9') return false;
  auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), out);
  return ec == std::errc() && p == s.data() + s.size();
}

std::optional<Date> Make(int y, int m, int d) {
  if (y < 1 || y > 9999 || m < 1 || m > 12 || d < 1) return std::nullopt;
  if (static_cast<unsigned>(d) > DaysInMonth(y, static_cast<unsigned>(m))) return std::nullopt;
  return Date::FromYmd(y, static_cast<unsigned>(m), static_cast<unsigned>(d));
}

year_month_day Ymd(const Date& d) { return year_month_day{kEpoch + days{d.Serial()}}; }

}  // namespace

Date Date::FromYmd(int y, unsigned m, unsigned d) {
  const sys_days sd{year{y} / month{m} / day{d}};
  return FromSerial(static_cast<int>((sd - kEpoch).count()));
}

Date Date::Earliest() { return FromYmd(1, 1, 1); }
Date Date::Latest() { return FromYmd(9999, 12, 31); }

std::optional<Date> DateFromDays(double days) {
  if (!std::isfinite(days)) return std::nullopt;
  const double whole = std::floor(days);
  if (whole < Date::Earliest().Serial() || whole > Date::Latest().Serial()) return std::nullopt;
  return Date::FromSerial(static_cast<int>(whole));
}

int Date::Year() const { return static_cast<int>(Ymd(*this).year()); }
unsigned Date::Month() const { return static_cast<unsigned>(Ymd(*this).month()); }
unsigned Date::Day() const { return static_cast<unsigned>(Ymd(*this).day()); }

std::string Date::ToIso() const { return fmt::format("{:04}-{:02}-{:02}", Year(), Month(), Day()); }
std::string Date::ToUs() const { return fmt::format("{:02}/{:02}/{:04}", Month(), Day(), Year()); }

std::optional<Date> ParseIsoDate(std::string_view text) {
  if (text.size() > 10 && (text[10] == ' ' || text[10] == 'T')) text = text.substr(0, 10);
  if (text.size() != 10 || text[4] != '-' || text[7] != '-') return std::nullopt;
  int y, m, d;
  if (!ParseUInt(text.substr(0, 4), y) || !ParseUInt(text.substr(5, 2), m) ||
      !ParseUInt(text.substr(8, 2), d))
    return std::nullopt;
  return Make(y, m, d);
}

std::optional<Date> ParseUsDate(std::string_view text) {
  const auto s1 = text.find('/');
  if (s1 == std::string_view::npos) return std::nullopt;
  const auto s2 = text.find('/', s1 + 1);
  if (s2 == std::string_view::npos) return std::nullopt;
  const auto ms = text.substr(0, s1), ds = text.substr(s1 + 1, s2 - s1 - 1), ys = text.substr(s2 + 1);
  if (ms.size() > 2 || ds.size() > 2 || ys.size() != 4) return std::nullopt;
  int y, m, d;
  if (!ParseUInt(ms, m) || !ParseUInt(ds, d) || !ParseUInt(ys, y)) return std::nullopt;
  return Make(y, m, d);
}

std::optional<Date> ParseDate(std::string_view text) {
  if (auto d = ParseIsoDate(text)) return d;
  return ParseUsDate(text);
}

bool IsLeapYear(int y) { return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0; }

unsigned DaysInMonth(int y, unsigned m) {
  static constexpr unsigned kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  if (m == 2 && IsLeapYear(y)) return 29;
  return kDays[m - 1];
}

Date Today() {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  return Date::FromYmd(local.tm_year + 1900, static_cast<unsigned>(local.tm_mon + 1),
                       static_cast<unsigned>(local.tm_mday));
}

}  // namespace quorvane::db
