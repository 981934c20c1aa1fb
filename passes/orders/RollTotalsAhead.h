// RollTotalsAhead: the roll totals of the order walk's next orders, read in one
// grouped statement and served to the per-order roll query while they still hold.
//
// Find(order, type) answers from the last grouped read when that read covers ORDER
// and the connection's ReadStamp of the rolls is still the one it was read under:
// nothing can have written the rolls since and no commit of another program can have
// become visible (on a server: the same snapshot group; after the group commits, the
// next answer is read again). Otherwise, where kept reads can hold at all, it reads
// the totals of ORDER and of the order numbers after it (Span() of them) in one
// statement (RollTotalsRangeText) and answers from that. It answers nullopt where it
// cannot (kept reads never hold on this connection, an order number at the end of the
// integers, or a grouped read that failed: the read is then rolled back alone and the
// read-ahead stays off for the walk); the caller then runs the per-order query.
//
// What was read is forgotten when the connection disconnects: a new session's read
// stamps may repeat the old one's.
//
// The span follows the walk: it doubles when the walk went past a read's last order
// while the read still held (order numbers sparser than it), and halves when a read
// was dropped with most of its orders unasked (groups shorter than it). Inside a
// guarded unit of a group that counts its units, a read also covers no more order
// numbers than the orders the group can still take, at the mean step between the
// order numbers asked so far: what it read past the group's commit would be read
// again in the next group.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "db/Connection.h"
#include "db/Query.h"
#include "passes/orders/UnitRule.h"

namespace quorvane {

class RollTotalsAhead {
 public:
  explicit RollTotalsAhead(db::Connection& connection);
  ~RollTotalsAhead();
  RollTotalsAhead(const RollTotalsAhead&) = delete;
  RollTotalsAhead& operator=(const RollTotalsAhead&) = delete;

  // The totals the roll query gives for ORDER's rolls of TYPE, or nullopt (above).
  // Throws the DatabaseError of a failed read only when it is a conflict with another
  // session or one after which the database may have undone work.
  std::optional<RollTotals> Find(std::int64_t order, std::string_view type);

  // Order numbers a grouped read covers now.
  std::int64_t Span() const { return span_; }
  // Grouped reads made so far, and the rows they returned (an order's roll types).
  int Reads() const { return reads_; }
  std::int64_t RowsRead() const { return rowsRead_; }

  static constexpr std::int64_t kFirstSpan = 64;
  static constexpr std::int64_t kMinSpan = 16;
  static constexpr std::int64_t kMaxSpan = 16384;
  // Rows of one grouped read at most (an order has a row per roll type it has).
  static constexpr int kRowLimit = 4096;

 private:
  struct Kept {
    db::Connection::ReadStamp stamp;
    std::int64_t first = 0;
    std::int64_t last = 0;        // covered: first..last
    std::int64_t lastAsked = 0;   // the highest order answered from it
    std::map<std::pair<std::int64_t, std::string>, RollTotals> totals;
  };

  bool Holds(std::int64_t order);
  void Read(std::int64_t order);

  db::Connection& connection_;
  db::Query query_;
  std::optional<Kept> kept_;
  std::int64_t span_ = kFirstSpan;
  int reads_ = 0;
  std::int64_t rowsRead_ = 0;
  bool off_ = false;
  // The steps between the distinct order numbers asked, for the numbers a read covers.
  std::optional<std::int64_t> prevAsked_;
  std::int64_t stepSum_ = 0;
  std::int64_t steps_ = 0;
};

}  // namespace quorvane
