/*
 * Scalar SQL functions, registered on an SQLite connection under qv_ names, carry the dialect's
 * rules for division, modulo, rounding, money, dates, LIKE and RIGHT into the SQL the backend
 * runs. Each callback reads its arguments as sqlite3_value and usually answers NULL when an
 * argument is NULL. A value it cannot convert sets an error on the context instead of throwing.
 * The number and date rules come from Rounding.h, Date.h and ValueConversion, so the backend
 * computes what the interpreter would. RegisterSqliteFunctions adds every function to one
 * connection and then hands the connection to RegisterSqliteSums.
 */
#include "db/sql/SqliteFunctions.h"

#include <sqlite3.h>

#include <cmath>
#include <string>

#include "db/DatabaseError.h"
#include "db/Date.h"
#include "db/Rounding.h"
#include "db/sql/SqliteSums.h"
#include "db/sql/ValueConversion.h"

namespace quorvane::db::sql {
namespace {

// The numeric class of V after the database's numeric conversion; SQLITE_NULL or
// SQLITE_TEXT/BLOB when it is no number.
int NumericType(sqlite3_value* v) { return sqlite3_value_numeric_type(v); }

// Copies the value's text using its byte count, so embedded NUL bytes survive; a NULL value has no
// text pointer and gives an empty string.
std::string TextOf(sqlite3_value* v) {
  const auto* p = reinterpret_cast<const char*>(sqlite3_value_text(v));
  return p ? std::string(p, static_cast<std::size_t>(sqlite3_value_bytes(v))) : std::string();
}

// True when V converts to an integer or a real. Otherwise it sets an error on CTX, such as "cannot
// convert 'abc' to a number" for WHAT "a number", and the caller must return without setting
// another result.
bool NumberOrError(sqlite3_context* ctx, sqlite3_value* v, const char* what) {
  const int t = NumericType(v);
  if (t == SQLITE_INTEGER || t == SQLITE_FLOAT) return true;
  const std::string msg = std::string("cannot convert '") + TextOf(v) + "' to " + what;
  sqlite3_result_error(ctx, msg.c_str(), -1);
  return false;
}

void Div(sqlite3_context* ctx, int, sqlite3_value** argv) {
  if (sqlite3_value_type(argv[0]) == SQLITE_NULL || sqlite3_value_type(argv[1]) == SQLITE_NULL) {
    sqlite3_result_null(ctx);
    return;
  }
  NumericType(argv[0]);
  NumericType(argv[1]);
  // Both operands are read as doubles, so the quotient is always real: 7 / 2 gives 3.5. A zero
  // divisor of either type is an error, not NULL.
  const double b = sqlite3_value_double(argv[1]);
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
  // Two integers keep integer arithmetic. Any real operand sends the pair through fmod below, so
  // 7.5 mod 2 gives 1.5.
  const int ta = NumericType(argv[0]), tb = NumericType(argv[1]);
  if (ta == SQLITE_INTEGER && tb == SQLITE_INTEGER) {
    const sqlite3_int64 b = sqlite3_value_int64(argv[1]);
    if (b == 0) {
      sqlite3_result_error(ctx, "division by zero", -1);
      return;
    }
    // Any integer modulo -1 is 0. Answering directly keeps the smallest 64-bit integer % -1, which
    // overflows in C++, from being computed.
    sqlite3_result_int64(ctx, b == -1 ? 0 : sqlite3_value_int64(argv[0]) % b);
    return;
  }
  const double b = sqlite3_value_double(argv[1]);
  if (b == 0.0) {
    sqlite3_result_error(ctx, "division by zero", -1);
    return;
  }
  // fmod keeps the sign of the dividend: -7.5 mod 2 gives -1.5.
  sqlite3_result_double(ctx, std::fmod(sqlite3_value_double(argv[0]), b));
}

void Round(sqlite3_context* ctx, int argc, sqlite3_value** argv) {
  // A NULL value or a NULL place count gives NULL.
  if (sqlite3_value_type(argv[0]) == SQLITE_NULL || (argc > 1 && sqlite3_value_type(argv[1]) == SQLITE_NULL)) {
    sqlite3_result_null(ctx);
    return;
  }
  if (!NumberOrError(ctx, argv[0], "a number")) return;
  const int places = argc > 1 ? sqlite3_value_int(argv[1]) : 0;
  // An integer rounded to zero or more places is already exact and stays an integer, so
  // qv_round(7, 2) gives 7. Negative places, as in qv_round(1250, -2), go through RoundDecimal.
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
  const double x = sqlite3_value_double(argv[0]);
  // 9.2e18 lies just under 2^63 (about 9.223e18), so the cast below stays in range. Infinities and
  // NaN are refused as well.
  if (!std::isfinite(x) || std::fabs(x) > 9.2e18) {
    sqlite3_result_error(ctx, "integer overflow", -1);
    return;
  }
  // Halves round away from zero: 2.5 gives 3 and -2.5 gives -3.
  sqlite3_result_int64(ctx, static_cast<sqlite3_int64>(RoundHalfAwayFromZero(x)));
}

void Money(sqlite3_context* ctx, int, sqlite3_value** argv) {
  if (sqlite3_value_type(argv[0]) == SQLITE_NULL) {
    sqlite3_result_null(ctx);
    return;
  }
  if (!NumberOrError(ctx, argv[0], "money")) return;
  // Integers are whole amounts and pass unchanged; only reals are rounded by RoundMoney.
  if (sqlite3_value_numeric_type(argv[0]) == SQLITE_INTEGER) {
    sqlite3_result_int64(ctx, sqlite3_value_int64(argv[0]));
    return;
  }
  sqlite3_result_double(ctx, RoundMoney(sqlite3_value_double(argv[0])));
}

void ToDate(sqlite3_context* ctx, int, sqlite3_value** argv) {
  // Anything but text, NULL and numbers included, is returned as it came. Only text is parsed and
  // normalized to ISO.
  if (sqlite3_value_type(argv[0]) != SQLITE_TEXT) {
    sqlite3_result_value(ctx, argv[0]);
    return;
  }
  const std::string text = TextOf(argv[0]);
  if (auto d = ParseDate(text)) {
    const std::string iso = d->ToIso();
    // SQLITE_TRANSIENT makes SQLite copy iso, which is destroyed when the function returns.
    sqlite3_result_text(ctx, iso.c_str(), static_cast<int>(iso.size()), SQLITE_TRANSIENT);
    return;
  }
  const std::string msg = "invalid date: '" + text + "'";
  sqlite3_result_error(ctx, msg.c_str(), -1);
}

void Days(sqlite3_context* ctx, int, sqlite3_value** argv) {
  // Unlike qv_date, a non-text or unparseable argument yields NULL rather than an error.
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
  // The result is whatever subtracting the second parsed date from the first gives, so the
  // argument order sets the sign.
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
  // The count may be real and is rounded halves away from zero before it is added, so 1.5 adds 2.
  const auto n = static_cast<int>(RoundHalfAwayFromZero(sqlite3_value_double(argv[1])));
  const std::string iso = (*d + n).ToIso();
  sqlite3_result_text(ctx, iso.c_str(), static_cast<int>(iso.size()), SQLITE_TRANSIENT);
}

void Like(sqlite3_context* ctx, int, sqlite3_value** argv) {
  if (sqlite3_value_type(argv[0]) == SQLITE_NULL || sqlite3_value_type(argv[1]) == SQLITE_NULL) {
    sqlite3_result_null(ctx);
    return;
  }
  // Matching follows LikeMatches: letter case counts and the pattern is used as given.
  sqlite3_result_int(ctx, LikeMatches(TextOf(argv[0]), TextOf(argv[1])) ? 1 : 0);
}

void Right(sqlite3_context* ctx, int, sqlite3_value** argv) {
  if (sqlite3_value_type(argv[0]) == SQLITE_NULL || sqlite3_value_type(argv[1]) == SQLITE_NULL) {
    sqlite3_result_null(ctx);
    return;
  }
  const std::string s = TextOf(argv[0]);
  // A negative count is taken as 0, which gives empty text. Counts are in bytes:
  // qv_right('abcdef', 2) gives 'ef', and a count of 10 gives the whole 'abcdef'.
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
  // Each name and argument-count pair is registered separately; qv_round appears twice so that
  // both its one- and two-argument forms exist.
  static constexpr Fn kFunctions[] = {
      {"qv_div", 2, Div},       {"qv_round", 1, Round},    {"qv_round", 2, Round},
      {"qv_int", 1, Int},       {"qv_money", 1, Money},    {"qv_date", 1, ToDate},
      {"qv_days", 2, Days},     {"qv_adddays", 2, AddDays}, {"qv_like", 2, Like},
      {"qv_right", 2, Right},   {"qv_mod", 2, Mod},
  };
  for (const Fn& f : kFunctions) {
    // SQLITE_DETERMINISTIC lets SQLite use these functions where equal inputs must give equal
    // results, such as index expressions. SQLITE_INNOCUOUS lets schema code such as views and
    // triggers call them.
    const int rc = sqlite3_create_function_v2(db, f.name, f.args,
                                              SQLITE_UTF8 | SQLITE_DETERMINISTIC | SQLITE_INNOCUOUS, nullptr,
                                              f.fn, nullptr, nullptr, nullptr);
    // A failure throws at once; functions registered before it stay on the connection.
    if (rc != SQLITE_OK) throw DatabaseError(std::string("cannot register SQL function ") + f.name, rc);
  }
  RegisterSqliteSums(db);
}

}  // namespace quorvane::db::sql
