// The SQL a table dataset composes: its select list, the master link's and the
// filter's WHERE text, the index order and the bound values that go with them.
#include <algorithm>
#include <cmath>

#include "db/DatabaseError.h"
#include "db/SqlQuote.h"
#include "db/TableImpl.h"
#include "db/TrailingBlanks.h"
#include "db/Database.h"
#include "db/WriteCapture.h"

namespace quorvane::db {

using namespace table_detail;


// "SELECT <row identity>, <fetched columns> FROM t WHERE ", for the fields wanted now.
void Table::Impl::ComposeSelect() {
  selectedFields.clear();
  std::string sql = "SELECT " + rowSql;
  for (size_t i = 0; i < fields.size(); ++i) {
    if (!wanted[i] || !hasColumn[i]) continue;
    selectedFields.push_back(i);
    sql += ", " + QuoteName(fields[i]->FieldName());
  }
  selectSql = sql + " FROM " + tableSql + " WHERE ";
}

// Binds the master's current values (?1..) and the filter's literals.
void Table::Impl::BindCommon(const TableDef& def, Statement& st) {
  for (size_t i = 0; i < linked; ++i) {
    Value v;
    if (master && master->Active()) {
      Field& mf = master->FieldByName(def.masterFields[i]);
      const auto converted = ForColumn(mf.RawValue(), columnTypes[keyFields[i]]);
      // A master value no key can equal (text in a number key) matches nothing,
      // which null does too.
      if (converted) v = *converted;
    }
    st.Bind(static_cast<int>(i + 1), v);
  }
  for (size_t i = 0; i < filterParams.size(); ++i)
    st.Bind(static_cast<int>(linked + 1 + i), filterParams[i]);
}

Statement& Table::Impl::Prepared(std::unique_ptr<Statement>& slot, const std::string& sql) {
  if (!slot) slot = conn.Database().Prepare(sql);
  slot->Reset();
  return *slot;
}

// The WHERE text of every statement: the master link's key columns ("?1".."?N") and
// the filter (its literals bound after them); followWhereSql too.
void Table::Impl::ComposeWhere(const TableDef& def) {
  std::vector<std::string> parts;
  // A text key equals the master's value without regard to trailing blanks.
  for (size_t i = 0; i < linked; ++i)
    parts.push_back(dialect.TextEquals(QuoteName(keyColumns[i]), columnTypes[keyFields[i]], keyBytewise[i],
                                       dialect.Parameter(static_cast<int>(i + 1))));
  filterParams.clear();
  int next = static_cast<int>(linked) + 1;
  if (filtered && filter) {
    auto resolve = [&](std::string_view name) -> std::optional<FilterExpression::Column> {
      const TableInfo* info = conn.GetCatalog().FindTable(def.table);
      const ColumnInfo* c = info ? info->FindColumn(name) : nullptr;
      if (!c) return std::nullopt;
      return FilterExpression::Column{QuoteName(c->name), c->type};
    };
    FilterExpression::Sql sql;
    try {
      sql = filter->ToSql(resolve, next, dialect);
    } catch (const DatabaseError& e) {
      throw DatabaseError((def.component.empty() ? def.table : def.component) + ": " + e.what());
    }
    parts.push_back(sql.text);
    next += static_cast<int>(sql.parameters.size());
    filterParams = std::move(sql.parameters);
  }
  firstFreeParam = next;
  whereSql = parts.empty() ? dialect.trueSql : Joined(parts, " AND ");
  followWhereSql.clear();
  const ColumnKind linkKind = linked == 1 ? columnTypes[keyFields[0]].kind : ColumnKind::Unknown;
  if (linkKind == ColumnKind::Integer || linkKind == ColumnKind::Float || linkKind == ColumnKind::Money) {
    parts[0] = QuoteName(keyColumns[0]) + " >= " + dialect.Parameter(1);
    followWhereSql = Joined(parts, " AND ");
  }
}

// The linked columns order by the collation they are compared with, so that a
// master's records (texts equal but for trailing blanks) are ordered by the rest of
// the key as the keyset step expects. The other columns order by their own
// collation, which the keyset step's comparisons use too (a row value with a
// COLLATE clause would keep SQLite from seeking the index).
void Table::Impl::ComposeOrder() {
  // The keyset step expects nulls first, which a backend that sorts them last is told.
  const std::string nulls = dialect.nullsSortFirst ? "" : " NULLS FIRST";
  std::vector<std::string> order;
  for (size_t i = 0; i < keyColumns.size(); ++i)
    order.push_back((i < linked ? dialect.TextRule(QuoteName(keyColumns[i]), columnTypes[keyFields[i]])
                                : QuoteName(keyColumns[i])) +
                    nulls);
  order.push_back(rowSql);
  orderSql = " ORDER BY " + Joined(order, ", ");
  // The keyset step without a null to place compares its first unlinked column as a
  // row value, which no null passes: that column orders plainly too, so that a server
  // whose index sorts nulls last reads the index from the current key on (sorting only
  // the rows of one key by the rest) instead of sorting the rest of the table per step.
  std::vector<std::string> step = order;
  if (linked < keyColumns.size()) step[linked].resize(step[linked].size() - nulls.size());
  stepOrderSql = " ORDER BY " + Joined(step, ", ");
  // The following read has "key >= ?1": without a null to place, the first column
  // orders plainly, as its index does on a backend that sorts nulls last, so that the
  // server reads the index from the key on instead of sorting the rest of the table.
  if (!keyColumns.empty()) order[0].resize(order[0].size() - nulls.size());
  followOrderSql = " ORDER BY " + Joined(order, ", ");
}

// The keyset step: the records after the current one in index order (its key values
// bound from firstFreeParam on, a null key column bound not at all), at most
// walkAhead of them. NULLS: per key column after the linked ones, whether the
// current record's value is null.
std::string Table::Impl::KeysetStepSql(const std::vector<bool>& nulls) const {
  int p = firstFreeParam;
  std::string after;
  const bool anyNull = std::find(nulls.begin(), nulls.end(), true) != nulls.end();
  if (!anyNull) {
    // Row values let SQLite seek the index directly.
    std::vector<std::string> cols, params;
    for (size_t i = linked; i < keyColumns.size(); ++i) {
      cols.push_back(QuoteName(keyColumns[i]));
      params.push_back(dialect.Parameter(p++));
    }
    cols.push_back(rowSql);
    params.push_back(dialect.Parameter(p++));
    after = "(" + Joined(cols, ", ") + ") > (" + Joined(params, ", ") + ")";
  } else {
    // Nulls sort first; a row comparison with a null is never true, so spell the
    // order out column by column.
    std::vector<int> numbers;
    for (size_t i = 0; i < nulls.size(); ++i) numbers.push_back(nulls[i] ? 0 : p++);
    std::string tail = rowSql + " > " + dialect.Parameter(p++);
    for (size_t i = nulls.size(); i-- > 0;) {
      const std::string c = QuoteName(keyColumns[linked + i]);
      if (nulls[i]) {
        tail = "(" + c + " IS NOT NULL OR (" + c + " IS NULL AND " + tail + "))";
      } else {
        const std::string q = dialect.Parameter(numbers[i]);
        tail = "(" + c + " > " + q + " OR (" + c + " = " + q + " AND " + tail + "))";
      }
    }
    after = tail;
    // The records after one whose first unlinked column has a value all have one at
    // least as large: said as a range too, it lets the server seek the index there.
    if (!nulls[0]) after = QuoteName(keyColumns[linked]) + " >= " + dialect.Parameter(numbers[0]) + " AND " + after;
  }
  // No record after the current one has a null in that column then, which may order
  // plainly (see ComposeOrder).
  const bool firstHasValue = nulls.empty() || !nulls[0];
  return selectSql + "(" + whereSql + ") AND " + after + (firstHasValue ? stepOrderSql : orderSql) + " LIMIT " +
         std::to_string(walkAhead);
}

// "UPDATE t SET c = ?1, ... WHERE <the row> = ?N" for the fields CHANGED; while a
// change list takes what the writes return, with the clauses that make it return it.
std::string Table::Impl::UpdateSql(const std::vector<size_t>& changed) const {
  std::vector<std::string> sets, columns;
  int p = 1;
  for (size_t i : changed) {
    sets.push_back(QuoteName(fields[i]->FieldName()) + " = " + dialect.Parameter(p++));
    columns.push_back(fields[i]->FieldName());
  }
  WriteCapture* capture = storedTemporary ? nullptr : conn.Database().Capture();
  if (const auto c = capture ? capture->Update(storedName, "\"__t\"", columns) : std::nullopt)
    return "UPDATE " + tableSql + " AS \"__t\" SET " + Joined(sets, ", ") + " FROM " + c->from + " WHERE \"__t\"." +
           rowSql + " = " + dialect.Parameter(p) + " AND " + c->where + c->returning;
  return "UPDATE " + tableSql + " SET " + Joined(sets, ", ") + " WHERE " + rowSql + " = " + dialect.Parameter(p);
}

std::string Table::Impl::CountSql() const { return "SELECT count(*) FROM " + tableSql + " WHERE " + whereSql; }

std::string Table::Impl::FindSql() const {
  return selectSql + "(" + whereSql + ") AND " +
         dialect.TextEquals(QuoteName(keyColumns[0]), columnTypes[keyFields[0]], keyBytewise[0],
                            dialect.Parameter(firstFreeParam)) +
         orderSql + " LIMIT 1";
}

std::string Table::Impl::FindAheadSql() const {
  std::vector<std::string> params;
  for (size_t i = 0; i < findAheadKeys; ++i) params.push_back(dialect.Parameter(firstFreeParam + static_cast<int>(i)));
  return selectSql + "(" + whereSql + ") AND " + QuoteName(keyColumns[0]) + " IN (" + Joined(params, ", ") + ")" +
         orderSql + " LIMIT " + std::to_string(findAheadRows);
}

std::string Table::Impl::ReloadSql() const { return selectSql + rowSql + " = " + dialect.Parameter(1); }

std::string Table::Impl::ColumnOfRowSql(size_t field) const {
  return "SELECT " + QuoteName(fields[field]->FieldName()) + " FROM " + tableSql + " WHERE " + rowSql + " = " +
         dialect.Parameter(1);
}

}  // namespace quorvane::db
