#include "passes/customers/CustomerFigureAhead.h"

#include <algorithm>

#include "db/Catalog.h"
#include "db/Database.h"
#include "db/DatabaseError.h"
#include "db/GuardedUnit.h"
#include "passes/customers/OpenOrderScripts.h"

namespace quorvane {

CustomerFigureAhead::CustomerFigureAhead(db::Connection& connection, std::string component, std::string valueField)
    : connection_(connection), query_(connection, std::move(component)), valueField_(std::move(valueField)) {
  // What was read belongs to the session: a new one's read stamps may repeat it.
  // Registered by the kept read's address: the query registers by its own.
  connection_.RegisterDataset([this] { kept_.reset(); }, &kept_);
}

CustomerFigureAhead::~CustomerFigureAhead() { connection_.UnregisterDataset(&kept_); }

void CustomerFigureAhead::DeclareFieldsLike(const db::Query& source) { query_.DeclareFieldsLike(source); }

void CustomerFigureAhead::StartWalk() {
  kept_.reset();
  perCustomer_.reset();
}

bool CustomerFigureAhead::Prepare(const std::vector<std::string>& lines) {
  std::vector<std::string> fixed = lines;
  if (fixed.size() > kSelectionLineIndex) fixed[kSelectionLineIndex].clear();
  if (derivedFrom_ == fixed) return grouped_.has_value();
  derivedFrom_ = std::move(fixed);
  kept_.reset();
  grouped_ = GroupedFigureScript::From(lines);
  if (!grouped_) return false;
  // The range and the groups stand for "key = code" only where the key holds whole
  // numbers: a text or real key would compare and group otherwise.
  const db::TableInfo* table = connection_.GetCatalog().FindTable(grouped_->Table());
  const db::ColumnInfo* key = table ? table->FindColumn(grouped_->KeyColumn()) : nullptr;
  if (!key || key->type.kind != db::ColumnKind::Integer || table->temporary) {
    grouped_.reset();
    return false;
  }
  storedTable_ = table->name;
  return true;
}

bool CustomerFigureAhead::Holds(std::int64_t code) {
  return kept_ && code >= kept_->first && code <= kept_->last && connection_.StampFor(storedTable_) == kept_->stamp;
}

std::optional<db::Currency> CustomerFigureAhead::Find(const std::vector<std::string>& lines, std::int64_t code,
                                                      const NextCodes& next) {
  if (!connection_.IsConnected() || !connection_.Database().SendsWithoutWaiting() || !connection_.KeptReadsCanHold()) {
    kept_.reset();
    return std::nullopt;
  }
  if (!Prepare(lines)) return std::nullopt;
  if (perCustomer_ && code >= perCustomer_->first && code <= perCustomer_->second) return std::nullopt;
  if (!Holds(code)) {
    Read(code, next());
    if (!kept_) return std::nullopt;
  }
  if (kept_->ownScript.contains(code)) return std::nullopt;
  const auto it = kept_->values.find(code);
  // No group: the script sums no rows, and its null reads as 0.
  return it == kept_->values.end() ? db::Currency::FromUnits(0) : it->second;
}

void CustomerFigureAhead::Read(std::int64_t code, const std::vector<db::Value>& next) {
  kept_.reset();
  Kept k;
  k.first = k.last = code;
  // The customers after this one that the group can still take (the connection's
  // estimate counts this one too).
  size_t ahead = std::min(next.size(), kMostCustomersAhead);
  if (const auto left = connection_.GuardedUnitsLeftInGroup())
    ahead = std::min(ahead, static_cast<size_t>(std::max(0, *left - 1)));
  for (size_t i = 0; i < ahead; ++i)
    if (next[i].IsInteger() && next[i].Integer() > k.last) k.last = next[i].Integer();
  // Taken before the read: a write between the two makes the values stale, never the
  // other way round.
  k.stamp = connection_.StampFor(storedTable_);
  try {
    db::GuardedUnit unit(connection_);
    query_.Close();
    query_.SetText(grouped_->Text(k.first, k.last));
    query_.Open();
    for (; !query_.Eof(); query_.Next()) {
      const db::Value& group = query_.FieldByName(GroupedFigureScript::kCodeColumn).RawValue();
      if (!group.IsInteger()) continue;
      if (query_.FieldByName(GroupedFigureScript::kZeroDivisorsColumn).AsFloat() != 0)
        k.ownScript.insert(group.Integer());
      else
        k.values[group.Integer()] = query_.FieldByName(valueField_).AsCurrency();
    }
    query_.Close();
    unit.Completed();
    ++reads_;
  } catch (const db::DatabaseError& e) {
    query_.Close();
    if (e.Fatal() || e.Conflict()) throw;
    connection_.CheckWorkIntact();
    ++failedReads_;
    perCustomer_ = {k.first, k.last};
    return;
  }
  kept_ = std::move(k);
}

}  // namespace quorvane
