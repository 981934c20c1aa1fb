#include "passes/orders/RollTotalsAhead.h"

#include <algorithm>
#include <limits>

#include "db/DatabaseError.h"
#include "db/GuardedUnit.h"
#include "db/Value.h"
#include "passes/orders/RollQuery.h"

namespace quorvane {

RollTotalsAhead::RollTotalsAhead(db::Connection& connection)
    : connection_(connection), query_(connection, "roll totals ahead") {
  // Registered by the kept read's address: the query registers by its own.
  connection_.RegisterDataset(
      [this] {
        kept_.reset();
        span_ = kFirstSpan;
        off_ = false;
      },
      &kept_);
}

RollTotalsAhead::~RollTotalsAhead() { connection_.UnregisterDataset(&kept_); }

bool RollTotalsAhead::Holds(std::int64_t order) {
  return kept_ && order >= kept_->first && order <= kept_->last &&
         connection_.StampFor("OrderRolls") == kept_->stamp;
}

std::optional<RollTotals> RollTotalsAhead::Find(std::int64_t order, std::string_view type) {
  if (off_ || !connection_.IsConnected() || !connection_.KeptReadsCanHold()) {
    kept_.reset();
    return std::nullopt;
  }
  if (!Holds(order)) {
    if (order > std::numeric_limits<std::int64_t>::max() - kMaxSpan) return std::nullopt;
    Read(order);
    if (!kept_) return std::nullopt;
  }
  kept_->lastAsked = std::max(kept_->lastAsked, order);
  if (prevAsked_ && order > *prevAsked_) {
    stepSum_ += order - *prevAsked_;
    ++steps_;
  }
  if (!prevAsked_ || order > *prevAsked_) prevAsked_ = order;
  const auto it = kept_->totals.find({order, std::string(type)});
  return it == kept_->totals.end() ? RollTotals{} : it->second;
}

void RollTotalsAhead::Read(std::int64_t order) {
  if (kept_) {
    const bool stillHeld = connection_.StampFor("OrderRolls") == kept_->stamp;
    if (stillHeld && order > kept_->last) span_ = std::min(span_ * 2, kMaxSpan);
    else if (!stillHeld && kept_->lastAsked - kept_->first < (kept_->last - kept_->first + 1) / 2)
      span_ = std::max(span_ / 2, kMinSpan);
  }
  kept_.reset();
  Kept k;
  k.first = order;
  // Orders after the group's commit are read again in the next group: a read covers
  // at most the order numbers of the orders the group can still take (this one too).
  std::int64_t covered = span_;
  if (const auto left = connection_.GuardedUnitsLeftInGroup()) {
    // Rounded, not raised: orders the walk passes without asking (no rolls to count)
    // lengthen the steps a little, and a read past the group is the cost to avoid.
    const std::int64_t step = steps_ > 0 ? std::clamp<std::int64_t>((stepSum_ + steps_ / 2) / steps_, 1, kMaxSpan) : 1;
    covered = std::min<std::int64_t>(covered, (*left + 1) * step);
  }
  k.last = order + covered - 1;
  k.lastAsked = order;
  // Taken before the read, as the datasets take theirs: a write between the two makes
  // the answers stale, never the other way round.
  k.stamp = connection_.StampFor("OrderRolls");
  try {
    // Its own unit: a read that fails (it also sums the rolls of other orders) is
    // rolled back alone, and the order it was made for goes on with its own query.
    db::GuardedUnit unit(connection_);
    query_.Close();
    query_.SetText(RollTotalsRangeText(k.first, k.last, kRowLimit));
    query_.Open();
    int rows = 0;
    std::int64_t lastRead = k.first;
    for (; !query_.Eof(); query_.Next()) {
      ++rows;
      ++rowsRead_;
      const db::Value& number = query_.FieldByName("Order").RawValue();
      // Only a whole number can equal an order number in the per-order query.
      if (!number.IsNumber() || !db::Value::ExactWhole(number.Number())) continue;
      const double n = number.Number();
      if (n != static_cast<double>(static_cast<std::int64_t>(n))) continue;
      const std::int64_t at = static_cast<std::int64_t>(n);
      lastRead = std::max(lastRead, at);
      const db::Field& type = query_.FieldByName("type");
      if (type.IsNull()) continue;
      k.totals[{at, type.AsString()}] = RollTotals{query_.FieldByName("RFeet").AsInteger(),
                                                   query_.FieldByName("RLb").AsInteger(),
                                                   query_.FieldByName("RImp").AsInteger()};
    }
    query_.Close();
    unit.Completed();
    ++reads_;
    // Cut at the row limit: the last order read may miss some of its types.
    if (rows >= kRowLimit) {
      if (lastRead <= k.first) return;
      k.last = lastRead - 1;
    }
  } catch (const db::DatabaseError& e) {
    query_.Close();
    if (e.Fatal() || e.Conflict()) throw;
    off_ = true;
    return;
  }
  kept_ = std::move(k);
}

}  // namespace quorvane
