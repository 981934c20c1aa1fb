#include "db/sqlite/SqliteSums.h"

#include <sqlite3.h>

#include <cmath>
#include <cstdint>
#include <new>
#include <string>

#include "db/DatabaseError.h"
#include "db/ExactSum.h"

namespace quorvane::db::sql {
namespace {

struct SumState {
  ExactSum sum;
  std::int64_t count = 0;
  __int128 integerSum = 0;  // while every term is an integer: exact far beyond int64
  bool real = false;        // a term was not an integer
};

// The group's state in SQLite's aggregate memory (zeroed on the first call of the
// group, the same block on every later call). The block is only 8-byte aligned; the
// state needs 16, so it is placed at the first 16-byte boundary inside it. Null when
// the group had no call yet and CREATE is false.
SumState* State(sqlite3_context* ctx, bool create) {
  constexpr std::size_t kAlign = alignof(SumState);
  struct Block {
    bool constructed;
  };
  const int bytes = create ? static_cast<int>(sizeof(SumState) + kAlign + sizeof(Block)) : 0;
  auto* raw = static_cast<unsigned char*>(sqlite3_aggregate_context(ctx, bytes));
  if (!raw) return nullptr;
  auto* block = reinterpret_cast<Block*>(raw);
  auto address = reinterpret_cast<std::uintptr_t>(raw + sizeof(Block));
  address = (address + kAlign - 1) & ~(std::uintptr_t{kAlign} - 1);
  auto* state = reinterpret_cast<SumState*>(address);
  if (!block->constructed) {
    if (!create) return nullptr;
    new (state) SumState();
    block->constructed = true;
  }
  return state;
}

void SumStep(sqlite3_context* ctx, int, sqlite3_value** argv) {
  const int type = sqlite3_value_numeric_type(argv[0]);
  if (type == SQLITE_NULL) return;
  SumState* s = State(ctx, true);
  if (!s) {
    sqlite3_result_error_nomem(ctx);
    return;
  }
  ++s->count;
  if (type == SQLITE_INTEGER) {
    const sqlite3_int64 v = sqlite3_value_int64(argv[0]);
    s->sum.Add(static_cast<std::int64_t>(v));
    s->integerSum += v;
    return;
  }
  // A real, or a text or blob that is no number (counted as its numeric value, 0 for
  // none, as sum() does). A real with more than 4 decimals may allocate (ExactSum.h);
  // no exception may cross SQLite.
  s->real = true;
  try {
    s->sum.Add(sqlite3_value_double(argv[0]));
  } catch (const std::bad_alloc&) {
    sqlite3_result_error_nomem(ctx);
  }
}

void SumResult(sqlite3_context* ctx, const SumState& s) {
  if (s.count == 0) sqlite3_result_null(ctx);
  else if (s.real) sqlite3_result_double(ctx, s.sum.Result());
  // Only the total counts: a sum whose running total leaves the range on the way
  // (in one order of the rows, not in another) is no error.
  else if (s.integerSum > INT64_MAX || s.integerSum < INT64_MIN) sqlite3_result_error(ctx, "integer overflow", -1);
  else sqlite3_result_int64(ctx, static_cast<sqlite3_int64>(s.integerSum));
}

void AvgResult(sqlite3_context* ctx, const SumState& s) {
  if (s.count == 0) sqlite3_result_null(ctx);
  else sqlite3_result_double(ctx, s.sum.Result() / static_cast<double>(s.count));
}

// SQLite calls the final step once for every group, also when the statement is reset
// or finalised before its end, so the state is released there.
template <void (*Result)(sqlite3_context*, const SumState&)>
void Final(sqlite3_context* ctx) {
  SumState* s = State(ctx, false);
  if (!s) {
    sqlite3_result_null(ctx);  // no row, or only nulls
    return;
  }
  Result(ctx, *s);
  s->~SumState();
}

}  // namespace

void RegisterSqliteSums(sqlite3* db) {
  struct Aggregate {
    const char* name;
    void (*final)(sqlite3_context*);
  };
  static constexpr Aggregate kAggregates[] = {{"qv_sum", Final<SumResult>}, {"qv_avg", Final<AvgResult>}};
  for (const Aggregate& a : kAggregates) {
    const int rc = sqlite3_create_function_v2(db, a.name, 1, SQLITE_UTF8 | SQLITE_DETERMINISTIC | SQLITE_INNOCUOUS,
                                              nullptr, nullptr, SumStep, a.final, nullptr);
    if (rc != SQLITE_OK) throw DatabaseError(std::string("cannot register SQL function ") + a.name, rc);
  }
}

}  // namespace quorvane::db::sql
