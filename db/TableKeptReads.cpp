// Rows a table dataset keeps after reading them, and serves while the connection's
// ReadStamp for the table shows that nothing can have changed it.
#include <algorithm>
#include <cmath>

#include "db/DatabaseError.h"
#include "db/SqlQuote.h"
#include "db/TableImpl.h"
#include "db/TrailingBlanks.h"
#include "db/Database.h"

namespace quorvane::db {

using namespace table_detail;

// Shows record I of KEPT (none there: Eof). Like every load of the current record it
// drops what the walk read ahead; a walk taking its next record puts it back.
void Table::Impl::LoadKept(const KeptRows& kept, size_t i) {
  if (i >= kept.rowIds.size()) return LoadEmpty();
  DropGroup();
  ahead.reset();
  row = kept.rowIds[i];
  const size_t width = selectedFields.size();
  for (size_t k = 0; k < width; ++k) fields[selectedFields[k]]->Load(Value(kept.values[i * width + k]));
  eof = false;
  rowStamp = kept.stamp;
}

// Steps ST up to LIMIT rows into kept rows stamped STAMP.
Table::Impl::KeptRows Table::Impl::ReadKept(Statement& st, const Connection::ReadStamp& stamp, size_t limit) {
  KeptRows kept{stamp, {}, {}, 0};
  const size_t width = selectedFields.size();
  while (kept.rowIds.size() < limit && st.Step()) {
    kept.rowIds.push_back(st.ColumnRowId(0));
    for (size_t k = 0; k < width; ++k) kept.values.push_back(st.Column(static_cast<int>(k + 1)));
  }
  st.Reset();
  return kept;
}

// Makes ROWS the group and shows its first record (none: Eof). COMPLETE: they are
// every record of the key.
void Table::Impl::ShowGroup(KeptRows rows, bool complete) {
  groupComplete = complete;
  groupRows = std::move(rows);
  groupRows->next = 0;
  if (groupRows->rowIds.empty()) LoadEmpty();
  else LoadGrouped();
}

// The master's key as the number the link compares, when this detail can follow.
std::optional<double> Table::Impl::FollowKey(const TableDef& def) {
  if (followWhereSql.empty() || !master || !master->Active()) return std::nullopt;
  const auto v = ForColumn(master->FieldByName(def.masterFields[0]).RawValue(), columnTypes[keyFields[0]]);
  // Keys are compared as doubles: larger whole numbers would run together.
  if (!v || !v->IsNumber() || !Value::ExactWhole(v->Number())) return std::nullopt;
  return v->Number();
}

// Shows the records of KEY from `following` as the group (see ReadGroup); false
// when they are not all there or the table may have been written since.
bool Table::Impl::GroupFromFollowing(double key) {
  if (!following || key < following->first || !(key < following->last || following->complete)) return false;
  if (!StillStamped(following->rows.stamp)) return false;
  const auto& keys = following->keys;
  const size_t from = static_cast<size_t>(std::lower_bound(keys.begin(), keys.end(), key) - keys.begin());
  const size_t to = static_cast<size_t>(std::upper_bound(keys.begin(), keys.end(), key) - keys.begin());
  const size_t width = selectedFields.size();
  const KeptRows& all = following->rows;
  ShowGroup(KeptRows{all.stamp, {all.rowIds.begin() + from, all.rowIds.begin() + to},
                     {all.values.begin() + from * width, all.values.begin() + to * width}, 0},
            true);
  return true;
}

// Reads the records of KEY and the keys after it into `following`; false when they
// cannot serve (a key that is not a number, or one key filling the whole read).
bool Table::Impl::ReadFollowing(const TableDef& def, double key) {
  following.reset();
  Statement& st =
      Prepared(followStatement, selectSql + followWhereSql + followOrderSql + " LIMIT " + std::to_string(kFollowRows));
  BindCommon(def, st);
  Following f{ReadKept(st, Stamp(), kFollowRows), {}, key, 0, false};
  const size_t width = selectedFields.size();
  size_t keyAt = width;
  for (size_t k = 0; k < width; ++k)
    if (selectedFields[k] == keyFields[0]) keyAt = k;
  if (keyAt == width) return false;
  for (size_t i = 0; i < f.rows.rowIds.size(); ++i) {
    const Value& v = f.rows.values[i * width + keyAt];
    if (!v.IsNumber() || !Value::ExactWhole(v.Number())) return false;
    f.keys.push_back(v.Number());
  }
  f.complete = f.rows.rowIds.size() < kFollowRows;
  f.last = f.keys.empty() ? key : f.keys.back();
  if (!f.complete && f.last == key) return false;
  following = std::move(f);
  return true;
}

// Reads the records of the master's key, at most kGroupRows, and shows the first.
void Table::Impl::ReadGroup(const TableDef& def) {
  // Rows read for the master's next keys are worth their reading only where they can
  // be served later.
  if (const auto key = conn.KeptReadsCanHold() ? FollowKey(def) : std::nullopt) {
    if (GroupFromFollowing(*key)) return;
    if (ReadFollowing(def, *key) && GroupFromFollowing(*key)) return;
  }
  ReadExactGroup(def);
}

void Table::Impl::ReadExactGroup(const TableDef& def) {
  Statement& st = Prepared(group, selectSql + whereSql + orderSql);
  BindCommon(def, st);
  KeptRows rows = ReadKept(st, Stamp(), kGroupRows);
  const bool complete = rows.rowIds.size() < kGroupRows;
  ShowGroup(std::move(rows), complete);
}

// Shows the group's next record and counts it shown. Each is shown once, so its
// values are moved out, not copied.
void Table::Impl::LoadGrouped() {
  KeptRows& g = *groupRows;
  const size_t i = g.next++;
  row = g.rowIds[i];
  const size_t width = selectedFields.size();
  for (size_t k = 0; k < width; ++k) fields[selectedFields[k]]->Load(std::move(g.values[i * width + k]));
  eof = false;
  rowStamp = g.stamp;
}

// Next from the group read ahead: true when it served the move.
bool Table::Impl::NextGrouped() {
  if (!groupRows) return false;
  if (!StillStamped(groupRows->stamp)) {
    DropGroup();
    return false;
  }
  if (groupRows->next < groupRows->rowIds.size()) {
    LoadGrouped();
    return true;
  }
  if (groupComplete) {
    LoadEmpty();
    return true;
  }
  DropGroup();
  return false;
}

}  // namespace quorvane::db
