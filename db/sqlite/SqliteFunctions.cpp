/*
 * Implements the qv_ SQL functions that SQLite evaluates for the run's expressions: real division,
 * remainder, rounding, money, integer and float checks, date and time conversion, day arithmetic,
 * LIKE matching and right-hand substrings. Each reads its arguments as sqlite3_value and mostly
 * answers null for a null argument. Bad input is reported through sqlite3_result_error, and errors
 * thrown by the conversion helpers are caught and passed on the same way. RegisterSqliteFunctions
 * installs them, and the sums, on one connection.
 */
#include "db/sqlite/SqliteFunctions.h"

#include <sqlite3.h>

#include <cmath>
#include <string>

#include <fmt/format.h>

#include "db/DatabaseError.h"
#include "db/Date.h"
#include "db/Rounding.h"
#include "db/sqlite/SqliteSums.h"
#include "db/sql/ValueConversion.h"

namespace quorvane::db::sql {
namespace {

// The numeric class of V after the database's numeric conversion; SQLITE_NULL or
// SQLITE_TEXT/BLOB when it is no number.
int NumericType(sqlite3_value* v) { return sqlite3_value_numeric_type(v); }

// The byte count is read after sqlite3_value_text has converted the value, so the length matches
// the text. Embedded NUL bytes stay, and a null pointer gives an empty string.
std::string TextOf(sqlite3_value* v) {
  const auto* p = reinterpret_cast<const char*>(sqlite3_value_text(v));
  return p ? std::string(p, static_cast<std::size_t>(sqlite3_value_bytes(v))) : std::string();
}

void Error(sqlite3_context* ctx, const std::string& message) {
  sqlite3_result_error(ctx, message.c_str(), static_cast<int>(message.size()));
}

// Passes integers, reals and texts that convert to a number. Any other text, or a blob, sets an
// error naming WHAT and returns false.
bool NumberOrError(sqlite3_context* ctx, sqlite3_value* v, const char* what) {
  const int t = NumericType(v);
  if (t == SQLITE_INTEGER || t == SQLITE_FLOAT) return true;
  Error(ctx, CannotConvert(TextOf(v), t == SQLITE_BLOB, what, "number"));
  return false;
}

// False, with the error set, when the real V is not finite: such a figure is never
// stored (SQLite's arithmetic overflows to infinity without a word).
bool FiniteOrError(sqlite3_context* ctx, sqlite3_value* v) {
  // Integers, texts and nulls always pass; only a real can fail.
  if (sqlite3_value_type(v) != SQLITE_FLOAT || std::isfinite(sqlite3_value_double(v))) return true;
  Error(ctx, NotFinite(sqlite3_value_double(v)));
  return false;
}

// The result is always a real: qv_div(7, 2) is 3.5, never 3. Either argument null gives null.
void Div(sqlite3_context* ctx, int, sqlite3_value** argv) {
  if (sqlite3_value_type(argv[0]) == SQLITE_NULL || sqlite3_value_type(argv[1]) == SQLITE_NULL) {
    sqlite3_result_null(ctx);
    return;
  }
  NumericType(argv[0]);
  NumericType(argv[1]);
  const double b = sqlite3_value_double(argv[1]);
  // A text with no numeric meaning reads as 0.0, so qv_div(1, 'abc') is a division-by-zero error
  // too.
  if (b == 0.0) {
    sqlite3_result_error(ctx, "division by zero", -1);
    return;
  }
  sqlite3_result_double(ctx, sqlite3_value_double(argv[0]) / b);
}

void Mod(sqlite3_context* ctx, int, sqlite3_value** argv) {
  if (sqlite3_value_type(argv[0]) == SQLITE_NULL || sqlite3_value_type(argv[1]) == SQLITE_NULL) {
    sqlite3_result_null(ctx);
    return;
  }
  const int ta = NumericType(argv[0]), tb = NumericType(argv[1]);
  // Two integers keep integer arithmetic, with the sign of the dividend: qv_mod(-7, 3) is -1.
  if (ta == SQLITE_INTEGER && tb == SQLITE_INTEGER) {
    const sqlite3_int64 b = sqlite3_value_int64(argv[1]);
    if (b == 0) {
      sqlite3_result_error(ctx, "division by zero", -1);
      return;
    }
    // Any value modulo -1 is 0. Answering that directly keeps the smallest int64 modulo -1, which
    // overflows, out of the % operator.
    sqlite3_result_int64(ctx, b == -1 ? 0 : sqlite3_value_int64(argv[0]) % b);
    return;
  }
  const double b = sqlite3_value_double(argv[1]);
  if (b == 0.0) {
    sqlite3_result_error(ctx, "division by zero", -1);
    return;
  }
  // Otherwise the remainder is a real: qv_mod(7.5, 2) is 1.5.
  sqlite3_result_double(ctx, std::fmod(sqlite3_value_double(argv[0]), b));
}

void Round(sqlite3_context* ctx, int argc, sqlite3_value** argv) {
  if (sqlite3_value_type(argv[0]) == SQLITE_NULL || (argc > 1 && sqlite3_value_type(argv[1]) == SQLITE_NULL)) {
    sqlite3_result_null(ctx);
    return;
  }
  if (!NumberOrError(ctx, argv[0], "a number")) return;
  // The places argument is read as an int, and a real is truncated, so 2.7 places means 2.
  const int places = argc > 1 ? sqlite3_value_int(argv[1]) : 0;
  // An integer with non-negative places is already exact, so qv_round(7, 2) stays the integer 7.
  // Negative places go through RoundDecimal as a real.
  if (sqlite3_value_numeric_type(argv[0]) == SQLITE_INTEGER && places >= 0) {
    sqlite3_result_int64(ctx, sqlite3_value_int64(argv[0]));
    return;
  }
  // Halves away from zero, decided on the decimal the value stands for (Rounding.h).
  sqlite3_result_double(ctx, RoundDecimal(sqlite3_value_double(argv[0]), places, Ties::AwayFromZero));
}

void Int(sqlite3_context* ctx, int, sqlite3_value** argv) {
  if (sqlite3_value_type(argv[0]) == SQLITE_NULL) {
    sqlite3_result_null(ctx);
    return;
  }
  if (!NumberOrError(ctx, argv[0], "an integer")) return;
  if (sqlite3_value_numeric_type(argv[0]) == SQLITE_INTEGER) {
    sqlite3_result_int64(ctx, sqlite3_value_int64(argv[0]));
    return;
  }
  // When RoundedInteger gives no value, the result is an error, not a clamped integer.
  const auto rounded = RoundedInteger(sqlite3_value_double(argv[0]));
  if (!rounded) {
    sqlite3_result_error(ctx, "integer overflow", -1);
    return;
  }
  sqlite3_result_int64(ctx, *rounded);
}

void Money(sqlite3_context* ctx, int, sqlite3_value** argv) {
  if (sqlite3_value_type(argv[0]) == SQLITE_NULL) {
    sqlite3_result_null(ctx);
    return;
  }
  if (!NumberOrError(ctx, argv[0], "money")) return;
  // Integers, and texts that read as integers, pass as integers. Only a finite real reaches
  // RoundMoney.
  if (sqlite3_value_numeric_type(argv[0]) == SQLITE_INTEGER) {
    sqlite3_result_int64(ctx, sqlite3_value_int64(argv[0]));
    return;
  }
  if (!FiniteOrError(ctx, argv[0])) return;
  sqlite3_result_double(ctx, RoundMoney(sqlite3_value_double(argv[0])));
}

// A value stored into a float column: a number stays as it is; one that is not finite
// is an error.
void Real(sqlite3_context* ctx, int, sqlite3_value** argv) {
  // Anything but a non-finite real comes back unchanged, texts and integers included.
  if (FiniteOrError(ctx, argv[0])) sqlite3_result_value(ctx, argv[0]);
}

void Text(sqlite3_context* ctx, const std::string& text) {
  // SQLITE_TRANSIENT makes SQLite copy the bytes, since TEXT is freed once the caller returns.
  sqlite3_result_text(ctx, text.c_str(), static_cast<int>(text.size()), SQLITE_TRANSIENT);
}

// A value stored into a time column: "HH:MM:SS", or null for null and a blank text;
// anything else is an error.
void ToTime(sqlite3_context* ctx, int, sqlite3_value** argv) {
  const int type = sqlite3_value_type(argv[0]);
  if (type == SQLITE_NULL) {
    sqlite3_result_null(ctx);
    return;
  }
  // Numbers are refused rather than read as times.
  if (type != SQLITE_TEXT) {
    Error(ctx, CannotConvert(TextOf(argv[0]), type == SQLITE_BLOB, "a time", "time"));
    return;
  }
  try {
    const auto time = TimeOrThrow(TextOf(argv[0]));
    // The empty answer TimeOrThrow gives for a blank text becomes null.
    if (time) Text(ctx, *time);
    else sqlite3_result_null(ctx);
  } catch (const DatabaseError& e) {
    Error(ctx, e.what());
  }
}

// A value as a date: a date text in ISO form, a number as the date of that day number
// (as the dataset layer reads it), null as null.
void ToDate(sqlite3_context* ctx, int, sqlite3_value** argv) {
  const int type = sqlite3_value_type(argv[0]);
  if (type == SQLITE_NULL) {
    sqlite3_result_null(ctx);
    return;
  }
  if (type == SQLITE_BLOB) {
    Error(ctx, CannotConvert({}, true, "a date", "date"));
    return;
  }
  try {
    // A text must be an ISO date; an integer or real is taken as a day number through
    // DateOfDayNumber.
    Text(ctx, type == SQLITE_TEXT ? IsoDateOrThrow(TextOf(argv[0])) : DateOfDayNumber(sqlite3_value_double(argv[0])));
  } catch (const DatabaseError& e) {
    Error(ctx, e.what());
  }
}

void Days(sqlite3_context* ctx, int, sqlite3_value** argv) {
  // Unlike qv_date, a non-text or unparsable argument gives null, not an error. The result is the
  // first date's serial minus the second's.
  if (sqlite3_value_type(argv[0]) != SQLITE_TEXT || sqlite3_value_type(argv[1]) != SQLITE_TEXT) {
    sqlite3_result_null(ctx);
    return;
  }
  const auto a = ParseDate(TextOf(argv[0]));
  const auto b = ParseDate(TextOf(argv[1]));
  if (!a || !b) {
    sqlite3_result_null(ctx);
    return;
  }
  sqlite3_result_int64(ctx, *a - *b);
}

void AddDays(sqlite3_context* ctx, int, sqlite3_value** argv) {
  if (sqlite3_value_type(argv[0]) != SQLITE_TEXT || sqlite3_value_type(argv[1]) == SQLITE_NULL) {
    sqlite3_result_null(ctx);
    return;
  }
  const auto d = ParseDate(TextOf(argv[0]));
  if (!d) {
    sqlite3_result_null(ctx);
    return;
  }
  NumericType(argv[1]);
  // The day count rounds half away from zero: 1.5 adds 2 days and -1.5 subtracts 2. A text that is
  // not a number adds 0.
  const double n = RoundHalfAwayFromZero(sqlite3_value_double(argv[1]));
  const auto moved = DateFromDays(d->Serial() + n);
  if (!moved) {
    Error(ctx, fmt::format("date out of range: {} {} {} days (dates run from 0001-01-01 to 9999-12-31)", d->ToIso(),
                           n < 0 ? "-" : "+", std::fabs(n)));
    return;
  }
  Text(ctx, moved->ToIso());
}

void Like(sqlite3_context* ctx, int, sqlite3_value** argv) {
  if (sqlite3_value_type(argv[0]) == SQLITE_NULL || sqlite3_value_type(argv[1]) == SQLITE_NULL) {
    sqlite3_result_null(ctx);
    return;
  }
  sqlite3_result_int(ctx, LikeMatches(TextOf(argv[0]), TextOf(argv[1])) ? 1 : 0);
}

void Right(sqlite3_context* ctx, int, sqlite3_value** argv) {
  if (sqlite3_value_type(argv[0]) == SQLITE_NULL || sqlite3_value_type(argv[1]) == SQLITE_NULL) {
    sqlite3_result_null(ctx);
    return;
  }
  const std::string s = TextOf(argv[0]);
  // Counts bytes, not characters. A negative count clamps to 0 and gives an empty text, and a
  // count past the length gives the whole text: qv_right('abcdef', 2) is 'ef', and qv_right('abc',
  // 9) is 'abc'.
  const sqlite3_int64 n = std::max<sqlite3_int64>(0, sqlite3_value_int64(argv[1]));
  const std::string out = static_cast<std::size_t>(n) >= s.size() ? s : s.substr(s.size() - static_cast<std::size_t>(n));
  sqlite3_result_text(ctx, out.c_str(), static_cast<int>(out.size()), SQLITE_TRANSIENT);
}

}  // namespace

void RegisterSqliteFunctions(sqlite3* db) {
  struct Fn {
    const char* name;
    int args;
    void (*fn)(sqlite3_context*, int, sqlite3_value**);
  };
  // qv_round is registered twice, for one and for two arguments, and both entries use Round, which
  // tells them apart by argc.
  static constexpr Fn kFunctions[] = {
      {"qv_div", 2, Div},       {"qv_round", 1, Round},    {"qv_round", 2, Round},
      {"qv_int", 1, Int},       {"qv_money", 1, Money},    {"qv_date", 1, ToDate},
      {"qv_days", 2, Days},     {"qv_adddays", 2, AddDays}, {"qv_like", 2, Like},
      {"qv_right", 2, Right},   {"qv_mod", 2, Mod},        {"qv_real", 1, Real},
      {"qv_time", 1, ToTime},
  };
  for (const Fn& f : kFunctions) {
    const int rc = sqlite3_create_function_v2(db, f.name, f.args,
                                              SQLITE_UTF8 | SQLITE_DETERMINISTIC | SQLITE_INNOCUOUS, nullptr,
                                              f.fn, nullptr, nullptr, nullptr);
    // A failure throws and leaves in place the functions registered before it.
    if (rc != SQLITE_OK) throw DatabaseError(std::string("cannot register SQL function ") + f.name, rc);
  }
  RegisterSqliteSums(db);
}

}  // namespace quorvane::db::sql
