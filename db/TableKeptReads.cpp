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
  if (followLastKey != key) {
    followLastKey = key;
    ++followMasters;
    followRowsServed += static_cast<std::int64_t>(to - from);
    followMostOfOneMaster = std::max(followMostOfOneMaster, to - from);
  }
  ShowGroup(KeptRows{all.stamp, {all.rowIds.begin() + from, all.rowIds.begin() + to},
                     {all.values.begin() + from * width, all.values.begin() + to * width}, 0},
            true);
  return true;
}

// Reads the records of KEY and the keys after it into `following`; false when they
// cannot serve (a key that is not a number, or one key filling the whole read).
bool Table::Impl::ReadFollowing(const TableDef& def, double key) {
  following.reset();
  Statement& st = Prepared(followStatement,
                           selectSql + followWhereSql + followOrderSql + " LIMIT " + dialect.Parameter(firstFreeParam));
  BindCommon(def, st);
  const size_t limit = FollowReadRows();
  st.Bind(firstFreeParam, Value(static_cast<std::int64_t>(limit)));
  Following f{ReadKept(st, Stamp(), limit), {}, key, 0, false};
  followRowsRead += static_cast<std::int64_t>(f.rows.rowIds.size());
  const size_t width = selectedFields.size();
  const size_t keyAt = SelectedAt(keyFields[0]);
  if (keyAt == width) return false;
  for (size_t i = 0; i < f.rows.rowIds.size(); ++i) {
    const Value& v = f.rows.values[i * width + keyAt];
    if (!v.IsNumber() || !Value::ExactWhole(v.Number())) return false;
    f.keys.push_back(v.Number());
  }
  f.complete = f.rows.rowIds.size() < limit;
  f.last = f.keys.empty() ? key : f.keys.back();
  if (!f.complete && f.last == key) return false;
  following = std::move(f);
  return true;
}

size_t Table::Impl::FollowReadRows() const {
  const auto left = conn.GuardedUnitsLeftInGroup();
  if (!left || followMasters == 0) return followRows;
  // This master and those after it in the group, at the mean rounded up and a quarter
  // more, so that a group whose masters have a few more records than the mean still
  // needs one read.
  const std::int64_t masters = *left + 1;
  const std::int64_t wanted = (followRowsServed * masters * 5 + followMasters * 4 - 1) / (followMasters * 4);
  const size_t rows = std::max(static_cast<size_t>(wanted), followMostOfOneMaster + 1);
  return std::clamp(rows, kFollowRowsLeast, followRows);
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

std::vector<Value> Table::ReadAheadValues(std::string_view field) const {
  const Impl& m = *impl_;
  std::vector<Value> values;
  const size_t index = m.FieldIndex(field);
  if (!m.ahead || index == SIZE_MAX) return values;
  const size_t at = m.SelectedAt(index);
  const size_t width = m.selectedFields.size();
  if (at == width) return values;
  for (size_t i = m.ahead->next; i < m.ahead->rowIds.size(); ++i) values.push_back(m.ahead->values[i * width + at]);
  return values;
}

// FindKey's answer for KEY, read with those for the keys the find-ahead source's walk
// has read ahead, which are kept in foundKeys under STAMP. nullopt when it cannot read
// ahead: FindKey then reads KEY alone.
std::optional<Table::Impl::KeptRows> Table::Impl::ReadFoundAhead(const TableDef& def, const Value& key,
                                                                 const Connection::ReadStamp& stamp) {
  // Integer keys only: the answers are matched to the keys by the value each row has.
  const ColumnType keyType = columnTypes[keyFields[0]];
  if (!findAheadSource || keyType.kind != ColumnKind::Integer || !key.IsInteger() || !conn.KeptReadsCanHold())
    return std::nullopt;
  const size_t keyAt = SelectedAt(keyFields[0]);
  if (keyAt == selectedFields.size()) return std::nullopt;

  // The keys: KEY, then those of the records the source will show next that have no
  // answer kept yet. A source row read before a change of its table only names a key
  // to ask for; the answers are this table's as it is now.
  std::vector<std::int64_t> keys{key.Integer()};
  for (const Value& ahead : findAheadSource->ReadAheadValues(findAheadField)) {
    if (keys.size() >= findAheadKeys) break;
    const auto v = ForColumn(ahead, keyType);
    if (!v || !v->IsInteger()) continue;
    const std::int64_t k = v->Integer();
    if (std::find(keys.begin(), keys.end(), k) == keys.end() && !foundKeys.contains(std::to_string(k)))
      keys.push_back(k);
  }
  if (keys.size() == 1) return std::nullopt;

  Statement& st = Prepared(findAhead, FindAheadSql());
  BindCommon(def, st);
  for (size_t i = 0; i < findAheadKeys; ++i)
    st.Bind(firstFreeParam + static_cast<int>(i), i < keys.size() ? Value(keys[i]) : Value());
  // In index order, so the first row of a key is its answer, as FindKey's own read.
  const KeptRows rows = ReadKept(st, stamp, findAheadRows);
  const size_t width = selectedFields.size();
  std::map<std::int64_t, KeptRows> answers;
  std::optional<std::int64_t> lastKey;
  for (size_t i = 0; i < rows.rowIds.size(); ++i) {
    const Value& v = rows.values[i * width + keyAt];
    if (!v.IsInteger()) continue;
    lastKey = v.Integer();
    if (answers.contains(*lastKey)) continue;
    answers.emplace(*lastKey, KeptRows{stamp, {rows.rowIds[i]}, {rows.values.begin() + i * width,
                                                               rows.values.begin() + (i + 1) * width}, 0});
  }
  // Cut at the row limit: a key after the last one read may have rows not read.
  const bool cut = rows.rowIds.size() >= findAheadRows;
  std::optional<KeptRows> asked;
  for (const std::int64_t k : keys) {
    const auto it = answers.find(k);
    if (it == answers.end() && cut && (!lastKey || k > *lastKey)) continue;
    KeptRows answer = it == answers.end() ? KeptRows{stamp, {}, {}, 0} : std::move(it->second);
    if (k == key.Integer()) {
      asked = std::move(answer);
      continue;
    }
    if (foundKeys.size() >= kFoundKeys) foundKeys.clear();
    foundKeys.emplace(std::to_string(k), std::move(answer));
  }
  return asked;
}

}  // namespace quorvane::db
