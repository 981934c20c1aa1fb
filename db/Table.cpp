#include "db/Table.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cctype>
#include <cmath>
#include <map>
#include <optional>
#include <unordered_map>

#include "db/Catalog.h"
#include "db/Connection.h"
#include "db/DatabaseError.h"
#include "db/FilterExpression.h"
#include "db/SqlQuote.h"
#include "db/TrailingBlanks.h"
#include "db/sqlite/SqliteDatabase.h"
#include "db/sqlite/SqliteStatement.h"

namespace quorvane::db {

namespace {

std::string Joined(const std::vector<std::string>& v, std::string_view sep) {
  std::string out;
  for (size_t i = 0; i < v.size(); ++i) {
    if (i) out += sep;
    out += v[i];
  }
  return out;
}

std::string TrimRight(std::string_view s) {
  while (!s.empty() && s.back() == ' ') s.remove_suffix(1);
  return std::string(s);
}

std::optional<double> NumberIn(std::string_view text) {
  while (!text.empty() && text.front() == ' ') text.remove_prefix(1);
  while (!text.empty() && text.back() == ' ') text.remove_suffix(1);
  if (text.empty()) return std::nullopt;
  std::string t(text);
  char* end = nullptr;
  const double v = std::strtod(t.c_str(), &end);
  if (end != t.c_str() + t.size() || !std::isfinite(v)) return std::nullopt;
  return v;
}

Value NumberValue(double v) {
  if (v == std::trunc(v) && std::fabs(v) < 9e15) return Value(static_cast<std::int64_t>(v));
  return Value(v);
}

// A value compared with a column of TYPE, converted to what that column stores, so a
// master's integer finds a detail's text key and a key typed as text finds a number.
// nullopt when the value cannot be such a column's value (it then matches nothing).
std::optional<Value> ForColumn(const Value& v, ColumnType type) {
  if (v.IsNull()) return Value();
  const ColumnKind k = type.kind;
  if (k == ColumnKind::Integer || k == ColumnKind::Float || k == ColumnKind::Money || k == ColumnKind::Logical) {
    if (v.IsNumber()) return v;
    if (v.IsText()) {
      const auto n = NumberIn(v.Text());
      if (!n) return std::nullopt;
      return NumberValue(*n);
    }
    return v;
  }
  if (k == ColumnKind::Date && v.IsText()) {
    const auto d = ParseDate(TrimRight(v.Text()));
    if (!d) return std::nullopt;
    return Value(d->ToIso());
  }
  if (IsTextualKind(k) || k == ColumnKind::Unknown) {
    if (v.IsText()) return Value(TrimRight(v.Text()));
    if (v.IsInteger()) return Value(std::to_string(v.Integer()));
    if (v.IsReal()) return Value(FormatNumber(v.Real()));
  }
  return v;
}

// ASCII upper case without the locale lookup of std::toupper: field names are looked
// up on every read of the walks.
constexpr unsigned char UpperAscii(unsigned char c) { return c >= 'a' && c <= 'z' ? c - ('a' - 'A') : c; }

// Orders names without regard to ASCII letter case, so lookups need no folded copy.
struct NameLess {
  using is_transparent = void;
  bool operator()(std::string_view a, std::string_view b) const {
    const size_t n = std::min(a.size(), b.size());
    for (size_t i = 0; i < n; ++i) {
      const unsigned char x = UpperAscii(static_cast<unsigned char>(a[i]));
      const unsigned char y = UpperAscii(static_cast<unsigned char>(b[i]));
      if (x != y) return x < y;
    }
    return a.size() < b.size();
  }
};

// The most records of one master a linked detail reads ahead in one statement. A
// master's details are a handful of rows; a longer group goes on with keyset steps.
constexpr size_t kGroupRows = 64;

// The most records a walk's keyset step reads ahead.
constexpr size_t kWalkAhead = 64;

// The most keys whose FindKey result a table keeps (see foundKeys).
constexpr size_t kFoundKeys = 16384;

// The most records a detail that follows its master reads in one statement: the
// records of the master's key and of the keys after it.
constexpr size_t kFollowRows = 256;

// Remembered FieldByName lookups, by where the asked name's characters are: the
// passes ask with the same literal names for every record.
constexpr size_t kNameCacheSlots = 64;

}  // namespace

bool KindsCompatible(ColumnKind expected, ColumnKind actual) {
  auto number = [](ColumnKind k) {
    return k == ColumnKind::Integer || k == ColumnKind::Float || k == ColumnKind::Money;
  };
  auto text = [](ColumnKind k) { return k == ColumnKind::Text || k == ColumnKind::Memo; };
  if (number(expected)) return number(actual);
  if (expected == ColumnKind::Logical) return actual == ColumnKind::Logical || actual == ColumnKind::Integer;
  if (text(expected)) return text(actual);
  return expected == actual;
}

struct Table::Impl {
  explicit Impl(Connection& c) : conn(c) {}

  Connection& conn;
  Table* master = nullptr;
  std::vector<Table*> details;
  State state = State::Inactive;

  std::string filterText;
  std::optional<FilterExpression> filter;
  bool filtered = false;

  // Bound fields. The objects live as long as the table, so references to them stay
  // good across Close and Open; Open gives each its column's type.
  std::vector<std::unique_ptr<Field>> fields;
  std::map<std::string, size_t, NameLess> byName;  // name, any letter case -> index in fields
  std::vector<ColumnType> columnTypes;   // per field, of the open table
  // Columns are fetched only for the fields somebody asked for (FieldByName, the key
  // and the master link): the datasets bind wide rows of which a walk reads a few
  // columns, and decoding and copying the rest cost more than the seeks themselves.
  std::vector<char> wanted;              // per field: fetched with each row
  std::vector<char> hasColumn;           // per field: a column of the open table
  std::vector<size_t> selectedFields;    // the fetched fields, in select-list order

  std::string tableSql;                  // quoted table name
  std::vector<std::string> keyColumns;   // the index columns, as stored
  std::vector<size_t> keyFields;         // field index of each key column
  std::vector<bool> keyBytewise;         // per key column: ColumnInfo::bytewiseText
  size_t linked = 0;                     // leading key columns tied to the master

  // Statement pieces, rebuilt when the filter changes.
  std::string selectSql;  // "SELECT rowid, ... FROM t WHERE "
  std::string whereSql;
  std::string orderSql;
  std::vector<Value> filterParams;
  int firstFreeParam = 1;

  std::unique_ptr<SqliteStatement> first, count, find, reload, group;

  // A linked detail reads the records of its master's key in one statement at First
  // and serves Next from them while the connection's ReadStamp for the table stays
  // the same (nothing can have changed the table). Anything else sends Next back to
  // the keyset step, which sees every change.
  // The group's rows are kept like the other kept reads below (groupRows, declared
  // with them).
  bool groupComplete = false;  // the group holds every record of the key
  std::map<std::vector<bool>, std::unique_ptr<SqliteStatement>> next;  // by null pattern
  std::map<std::vector<size_t>, std::unique_ptr<SqliteStatement>> updates;

  // Reads kept while the connection's ReadStamp for the table stays the same (nothing
  // can have changed the table): the first record of a table with no master link (a
  // settings table read for every order), and the records after the current one that
  // the keyset step of a walk read ahead. Rows hold the fetched fields' values,
  // selectedFields.size() per record.
  std::string storedName;  // the table's name as stored, for ReadStamp
  struct KeptRows {
    Connection::ReadStamp stamp;
    std::vector<std::int64_t> rowids;
    std::vector<Value> values;
    size_t next = 0;  // the next record to show
  };
  std::optional<KeptRows> firstKept, ahead, groupRows;

  // A detail linked by one number column follows a master that moves forward in key
  // order (the walk of the orders) without a statement per master: one statement
  // reads the records of the master's key and the keys after it ("key >= ?", in index
  // order), and the masters that come next take their records from them while the
  // ReadStamp shows the table unwritten. keys[i] is the key of record i; every record
  // of a key below `last` is there, and of every key at all when `complete`.
  struct Following {
    KeptRows rows;
    std::vector<double> keys;
    double first = 0, last = 0;
    bool complete = false;
  };
  std::optional<Following> following;

  // FindKey results of a table without a master, by key as given: the record found
  // (none: not found), kept while the ReadStamp stays the same (a customer looked up
  // for each of its orders).
  std::optional<Connection::ReadStamp> foundStamp;
  std::unordered_map<std::string, KeptRows> foundKeys;
  std::string followWhereSql;  // whereSql with "key >= ?1" for "key = ?1"; "" when a
                               // detail cannot follow
  std::unique_ptr<SqliteStatement> followStatement;

  bool eof = true;
  std::int64_t rowid = 0;
  std::uint64_t moves = 0;            // changes of the current record
  std::uint64_t masterMovesSeen = ~0ULL;

  size_t FieldIndex(std::string_view name) const {
    const auto it = byName.find(name);
    return it == byName.end() ? SIZE_MAX : it->second;
  }

  // FieldIndex through the remembered lookups. A slot is only a hint: the name is
  // compared with the field's own, so a reused buffer holding another name misses.
  struct NameSlot {
    const char* data = nullptr;
    size_t index = 0;
  };
  std::array<NameSlot, kNameCacheSlots> nameCache{};

  size_t FieldIndexRemembered(std::string_view name) {
    NameSlot& slot = nameCache[(reinterpret_cast<std::uintptr_t>(name.data()) >> 3) % kNameCacheSlots];
    if (slot.data == name.data() && slot.data && NamesEqual(name, fields[slot.index]->FieldName())) return slot.index;
    const size_t i = FieldIndex(name);
    if (i != SIZE_MAX) slot = NameSlot{name.data(), i};
    return i;
  }

  Field& EnsureField(Table* owner, const std::string& name) {
    if (size_t i = FieldIndex(name); i != SIZE_MAX) return *fields[i];
    fields.push_back(std::make_unique<Field>(name, ColumnType{}, owner));
    byName[name] = fields.size() - 1;
    wanted.push_back(0);
    hasColumn.push_back(0);
    return *fields.back();
  }

  void ResetStatements() {
    whereSql.clear();
    ResetRowStatements();
    count.reset();
    updates.clear();
  }

  void LoadRow(const SqliteStatement& st) {
    DropGroup();
    ahead.reset();
    rowid = st.ColumnInteger(0);
    for (size_t k = 0; k < selectedFields.size(); ++k)
      fields[selectedFields[k]]->Load(st.Column(static_cast<int>(k + 1)));
    eof = false;
  }

  // "SELECT rowid, <fetched columns> FROM t WHERE ", for the fields wanted now.
  void ComposeSelect() {
    selectedFields.clear();
    std::string sql = "SELECT rowid";
    for (size_t i = 0; i < fields.size(); ++i) {
      if (!wanted[i] || !hasColumn[i]) continue;
      selectedFields.push_back(i);
      sql += ", " + QuoteName(fields[i]->FieldName());
    }
    selectSql = sql + " FROM " + tableSql + " WHERE ";
  }

  // The statements that fetch rows; they change with the fetched columns.
  void ResetRowStatements() {
    first.reset();
    find.reset();
    reload.reset();
    group.reset();
    next.clear();
    DropGroup();
    firstKept.reset();
    ahead.reset();
    following.reset();
    followStatement.reset();
    foundStamp.reset();
    foundKeys.clear();
  }

  Connection::ReadStamp Stamp() { return conn.StampFor(storedName); }
  bool StillStamped(const Connection::ReadStamp& was) { return Stamp() == was; }
  bool StillKept(const std::optional<KeptRows>& kept) { return kept && StillStamped(kept->stamp); }

  // Shows record I of KEPT (none there: Eof). Like every load of the current record it
  // drops what the walk read ahead; a walk taking its next record puts it back.
  void LoadKept(const KeptRows& kept, size_t i) {
    if (i >= kept.rowids.size()) return LoadEmpty();
    DropGroup();
    ahead.reset();
    rowid = kept.rowids[i];
    const size_t width = selectedFields.size();
    for (size_t k = 0; k < width; ++k) fields[selectedFields[k]]->Load(Value(kept.values[i * width + k]));
    eof = false;
  }

  // Steps ST up to LIMIT rows into kept rows stamped STAMP.
  KeptRows ReadKept(SqliteStatement& st, const Connection::ReadStamp& stamp, size_t limit) {
    KeptRows kept{stamp, {}, {}, 0};
    const size_t width = selectedFields.size();
    while (kept.rowids.size() < limit && st.Step()) {
      kept.rowids.push_back(st.ColumnInteger(0));
      for (size_t k = 0; k < width; ++k) kept.values.push_back(st.Column(static_cast<int>(k + 1)));
    }
    st.Reset();
    return kept;
  }

  void DropGroup() { groupRows.reset(); }

  // Makes ROWS the group and shows its first record (none: Eof). COMPLETE: they are
  // every record of the key.
  void ShowGroup(KeptRows rows, bool complete) {
    groupComplete = complete;
    groupRows = std::move(rows);
    groupRows->next = 0;
    if (groupRows->rowids.empty()) LoadEmpty();
    else LoadGrouped();
  }

  // The master's key as the number the link compares, when this detail can follow.
  std::optional<double> FollowKey(const TableDef& def) {
    if (followWhereSql.empty() || !master || !master->Active()) return std::nullopt;
    const auto v = ForColumn(master->FieldByName(def.masterFields[0]).RawValue(), columnTypes[keyFields[0]]);
    // Keys are compared as doubles: larger whole numbers would run together.
    if (!v || !v->IsNumber() || !Value::ExactWhole(v->Number())) return std::nullopt;
    return v->Number();
  }

  // Shows the records of KEY from `following` as the group (see ReadGroup); false
  // when they are not all there or the table may have been written since.
  bool GroupFromFollowing(double key) {
    if (!following || key < following->first || !(key < following->last || following->complete)) return false;
    if (!StillStamped(following->rows.stamp)) return false;
    const auto& keys = following->keys;
    const size_t from = static_cast<size_t>(std::lower_bound(keys.begin(), keys.end(), key) - keys.begin());
    const size_t to = static_cast<size_t>(std::upper_bound(keys.begin(), keys.end(), key) - keys.begin());
    const size_t width = selectedFields.size();
    const KeptRows& all = following->rows;
    ShowGroup(KeptRows{all.stamp, {all.rowids.begin() + from, all.rowids.begin() + to},
                       {all.values.begin() + from * width, all.values.begin() + to * width}, 0},
              true);
    return true;
  }

  // Reads the records of KEY and the keys after it into `following`; false when they
  // cannot serve (a key that is not a number, or one key filling the whole read).
  bool ReadFollowing(const TableDef& def, double key) {
    following.reset();
    SqliteStatement& st =
        Prepared(followStatement, selectSql + followWhereSql + orderSql + " LIMIT " + std::to_string(kFollowRows));
    BindCommon(def, st);
    Following f{ReadKept(st, Stamp(), kFollowRows), {}, key, 0, false};
    const size_t width = selectedFields.size();
    size_t keyAt = width;
    for (size_t k = 0; k < width; ++k)
      if (selectedFields[k] == keyFields[0]) keyAt = k;
    if (keyAt == width) return false;
    for (size_t i = 0; i < f.rows.rowids.size(); ++i) {
      const Value& v = f.rows.values[i * width + keyAt];
      if (!v.IsNumber() || !Value::ExactWhole(v.Number())) return false;
      f.keys.push_back(v.Number());
    }
    f.complete = f.rows.rowids.size() < kFollowRows;
    f.last = f.keys.empty() ? key : f.keys.back();
    if (!f.complete && f.last == key) return false;
    following = std::move(f);
    return true;
  }

  // Reads the records of the master's key, at most kGroupRows, and shows the first.
  void ReadGroup(const TableDef& def) {
    if (const auto key = FollowKey(def)) {
      if (GroupFromFollowing(*key)) return;
      if (ReadFollowing(def, *key) && GroupFromFollowing(*key)) return;
    }
    ReadExactGroup(def);
  }

  void ReadExactGroup(const TableDef& def) {
    SqliteStatement& st = Prepared(group, selectSql + whereSql + orderSql);
    BindCommon(def, st);
    KeptRows rows = ReadKept(st, Stamp(), kGroupRows);
    const bool complete = rows.rowids.size() < kGroupRows;
    ShowGroup(std::move(rows), complete);
  }

  // Shows the group's next record and counts it shown. Each is shown once, so its
  // values are moved out, not copied.
  void LoadGrouped() {
    KeptRows& g = *groupRows;
    const size_t i = g.next++;
    rowid = g.rowids[i];
    const size_t width = selectedFields.size();
    for (size_t k = 0; k < width; ++k) fields[selectedFields[k]]->Load(std::move(g.values[i * width + k]));
    eof = false;
  }

  // Next from the group read ahead: true when it served the move.
  bool NextGrouped() {
    if (!groupRows) return false;
    if (!StillStamped(groupRows->stamp)) {
      DropGroup();
      return false;
    }
    if (groupRows->next < groupRows->rowids.size()) {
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

  // Binds the master's current values (?1..) and the filter's literals.
  void BindCommon(const TableDef& def, SqliteStatement& st) {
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

  SqliteStatement& Prepared(std::unique_ptr<SqliteStatement>& slot, const std::string& sql) {
    if (!slot) slot = std::make_unique<SqliteStatement>(conn.Database(), sql);
    slot->Reset();
    return *slot;
  }

  void LoadEmpty() {
    DropGroup();
    ahead.reset();
    eof = true;
    for (auto& f : fields) f->Load(Value());
  }

  // Steps ST once: its row becomes the current record, or there is none (Eof).
  void LoadFirstRowOf(SqliteStatement& st) {
    if (st.Step()) LoadRow(st);
    else LoadEmpty();
    st.Reset();
  }
};

Table::Table(Connection& connection, TableDef def) : def_(std::move(def)), impl_(std::make_unique<Impl>(connection)) {
  for (const auto& c : def_.columns) impl_->EnsureField(this, c);
  for (const auto& k : def_.kinds) impl_->EnsureField(this, k.column);
  impl_->conn.RegisterDataset([this] { Close(); }, this);
}

Table::~Table() {
  try {
    Close();
  } catch (...) {
    // Destructors never throw; Close already stored what it could.
  }
  if (impl_->master) {
    auto& d = impl_->master->impl_->details;
    std::erase(d, this);
  }
  for (Table* d : impl_->details) d->impl_->master = nullptr;
  impl_->conn.UnregisterDataset(this);
}

void Table::SetMasterSource(Table* master) {
  if (impl_->master == master) return;
  if (impl_->master) std::erase(impl_->master->impl_->details, this);
  impl_->master = master;
  if (master) master->impl_->details.push_back(this);
  impl_->masterMovesSeen = ~0ULL;
}

bool Table::Active() const { return impl_->state != State::Inactive; }
Table::State Table::GetState() const { return impl_->state; }

void Table::Open() {
  if (Active()) return;
  Impl& m = *impl_;
  const std::string who = def_.component.empty() ? def_.table : def_.component;
  try {
    const TableInfo* info = m.conn.GetCatalog().FindTable(def_.table);
    if (!info) throw DatabaseError(who + ": table '" + def_.table + "' not found");

    // The index: by tag (an index named <Table>_<Tag>) or by its leading columns.
    m.keyColumns.clear();
    if (!def_.indexName.empty()) {
      const std::string indexName = def_.table + "_" + def_.indexName;
      const IndexInfo* index = info->FindIndex(indexName);
      if (!index)
        throw DatabaseError(who + ": index '" + def_.indexName + "' (" + indexName + ") not found on table '" +
                            info->name + "'");
      m.keyColumns = index->columns;
    } else if (!def_.indexFields.empty()) {
      const IndexInfo* index = info->FindIndexByFields(def_.indexFields);
      if (!index)
        throw DatabaseError(who + ": no index on (" + Joined(def_.indexFields, ", ") + ") in table '" +
                            info->name + "'");
      m.keyColumns = index->columns;
    }
    for (const auto& k : m.keyColumns) {
      // An index on an expression has no column name; it cannot order a cursor.
      if (k.empty() || !info->FindColumn(k))
        throw DatabaseError(who + ": the index of table '" + info->name + "' is not on plain columns");
    }

    // The bound columns: those declared (or every column), plus the index columns the
    // cursor needs to keep its place.
    std::vector<std::string> bound = def_.columns;
    if (bound.empty())
      for (const auto& c : info->columns) bound.push_back(c.name);
    for (const auto& k : def_.kinds) bound.push_back(k.column);
    for (const auto& k : m.keyColumns) bound.push_back(k);
    for (const auto& name : bound) {
      if (!info->FindColumn(name))
        throw DatabaseError(who + ": column '" + name + "' not found in table '" + info->name + "'");
    }
    for (const auto& k : def_.kinds) {
      const ColumnInfo* c = info->FindColumn(k.column);
      if (!KindsCompatible(k.kind, c->type.kind))
        throw DatabaseError(who + ": column '" + c->name + "' of table '" + info->name + "' is " +
                            KindName(c->type) + ", expected " + KindName(ColumnType{k.kind, 0}));
    }

    // Fields keep their objects; each takes its column's stored name and type.
    std::vector<bool> used(m.fields.size(), false);
    for (const auto& name : bound) {
      const ColumnInfo* c = info->FindColumn(name);
      Field& f = m.EnsureField(this, c->name);
      const size_t i = m.FieldIndex(c->name);
      if (i >= used.size()) used.resize(i + 1, false);
      if (used[i]) continue;
      used[i] = true;
      f = Field(c->name, c->type, this);
    }
    // A field named before opening but not bound stays typeless; reading it gives null.
    m.columnTypes.clear();
    for (size_t i = 0; i < m.fields.size(); ++i) {
      const ColumnInfo* c = info->FindColumn(m.fields[i]->FieldName());
      m.hasColumn[i] = c != nullptr;
      m.columnTypes.push_back(c ? c->type : ColumnType{});
    }
    m.keyFields.clear();
    m.keyBytewise.clear();
    for (const auto& k : m.keyColumns) {
      m.keyFields.push_back(m.FieldIndex(k));
      m.keyBytewise.push_back(info->FindColumn(k)->bytewiseText);
    }
    // The cursor keeps its place by its key, so the key columns are always fetched.
    for (size_t i : m.keyFields) m.wanted[i] = 1;

    m.linked = 0;
    if (m.master && !def_.masterFields.empty()) {
      if (m.keyColumns.size() < def_.masterFields.size())
        throw DatabaseError(who + ": a master link on " + Joined(def_.masterFields, ", ") +
                            " needs an index with as many leading columns");
      m.linked = def_.masterFields.size();
      // The master must bind the fields of the link (it names them in its error).
      if (m.master->Active())
        for (const auto& f : def_.masterFields) (void)m.master->FieldByName(f);
    }

    m.tableSql = QuoteName(info->name);
    m.storedName = info->name;
    m.ComposeSelect();
    // The linked columns order by the collation they are compared with, so that a
    // master's records (texts equal but for trailing blanks) are ordered by the rest of
    // the key as the keyset step expects. The other columns order by their own
    // collation, which the keyset step's comparisons use too (a row value with a
    // COLLATE clause would keep SQLite from seeking the index).
    std::vector<std::string> order;
    for (size_t i = 0; i < m.keyColumns.size(); ++i)
      order.push_back(i < m.linked ? CollatedText(QuoteName(m.keyColumns[i]), m.columnTypes[m.keyFields[i]])
                                   : QuoteName(m.keyColumns[i]));
    order.push_back("rowid");
    m.orderSql = " ORDER BY " + Joined(order, ", ");

    m.ResetStatements();
    m.state = State::Browse;
    m.masterMovesSeen = ~0ULL;
    Sync();  // composes the WHERE text; a linked detail positions itself here
    if (!(m.master && m.linked > 0)) First();
  } catch (...) {
    m.ResetStatements();
    m.state = State::Inactive;
    m.conn.CommitBeforeError();
    throw;
  }
}

void Table::Close() {
  Impl& m = *impl_;
  if (m.state == State::Inactive) return;
  std::exception_ptr error;
  try {
    // A pending edit with changes is stored, as a move would store it.
    if (m.state == State::Edit) ResolveEdit();
  } catch (...) {
    error = std::current_exception();
  }
  m.ResetStatements();
  m.state = State::Inactive;
  m.LoadEmpty();
  m.masterMovesSeen = ~0ULL;
  if (error) std::rethrow_exception(error);
}

void Table::SetFilter(std::string expression) {
  std::optional<FilterExpression> parsed;
  const bool blank = expression.find_first_not_of(" \t\r\n") == std::string::npos;
  if (!blank) parsed = FilterExpression::Parse(expression);
  impl_->filterText = std::move(expression);
  impl_->filter = std::move(parsed);
  if (impl_->filtered && Active()) {
    ResolveEdit();
    impl_->ResetStatements();
    First();
  }
}

const std::string& Table::Filter() const { return impl_->filterText; }

void Table::SetFiltered(bool on) {
  if (impl_->filtered == on) return;
  impl_->filtered = on;
  if (Active()) {
    ResolveEdit();
    impl_->ResetStatements();
    First();
  }
}

bool Table::Filtered() const { return impl_->filtered; }

// --- statements -------------------------------------------------------------------

bool Table::Sync() {
  Impl& m = *impl_;
  if (m.state == State::Inactive) {
    throw DatabaseError((def_.component.empty() ? def_.table : def_.component) + ": dataset is not open");
  }
  if (m.whereSql.empty()) {
    // First use since Open or a filter change: compose the WHERE text.
    std::vector<std::string> parts;
    // A text key equals the master's value without regard to trailing blanks.
    for (size_t i = 0; i < m.linked; ++i)
      parts.push_back(TextEquals(QuoteName(m.keyColumns[i]), m.columnTypes[m.keyFields[i]], m.keyBytewise[i],
                                 "?" + std::to_string(i + 1)));
    m.filterParams.clear();
    int next = static_cast<int>(m.linked) + 1;
    if (m.filtered && m.filter) {
      auto resolve = [&](std::string_view name) -> std::optional<FilterExpression::Column> {
        const TableInfo* info = m.conn.GetCatalog().FindTable(def_.table);
        const ColumnInfo* c = info ? info->FindColumn(name) : nullptr;
        if (!c) return std::nullopt;
        return FilterExpression::Column{QuoteName(c->name), c->type};
      };
      FilterExpression::Sql sql;
      try {
        sql = m.filter->ToSql(resolve, next);
      } catch (const DatabaseError& e) {
        throw DatabaseError((def_.component.empty() ? def_.table : def_.component) + ": " + e.what());
      }
      parts.push_back(sql.text);
      next += static_cast<int>(sql.parameters.size());
      m.filterParams = std::move(sql.parameters);
    }
    m.firstFreeParam = next;
    m.whereSql = parts.empty() ? "1" : Joined(parts, " AND ");
    m.followWhereSql.clear();
    const ColumnKind linkKind = m.linked == 1 ? m.columnTypes[m.keyFields[0]].kind : ColumnKind::Unknown;
    if (linkKind == ColumnKind::Integer || linkKind == ColumnKind::Float || linkKind == ColumnKind::Money) {
      parts[0] = QuoteName(m.keyColumns[0]) + " >= ?1";
      m.followWhereSql = Joined(parts, " AND ");
    }
  }
  if (m.master && m.linked > 0) {
    if (m.master->Active()) m.master->Sync();
    const std::uint64_t mv = m.master->Active() ? m.master->impl_->moves : 0;
    if (mv != m.masterMovesSeen) {
      m.masterMovesSeen = mv;
      ResolveEdit();
      First();
      return true;
    }
  }
  return false;
}

void Table::SyncForFieldRead() {
  if (impl_->state != State::Inactive) Sync();
}

void Table::NotifyFieldChanged() {
  Sync();
  if (impl_->state != State::Edit)
    throw DatabaseError((def_.component.empty() ? def_.table : def_.component) + ": not in edit state");
}

void Table::ResolveEdit() {
  Impl& m = *impl_;
  if (m.state != State::Edit) return;
  bool modified = false;
  for (const auto& f : m.fields) modified = modified || f->Modified();
  if (modified) Post();
  else Cancel();
}

void Table::MasterMoved() {
  ResolveEdit();
  for (Table* d : impl_->details) d->MasterMoved();
}

void Table::Moved() {
  ++impl_->moves;
  for (Table* d : impl_->details) d->MasterMoved();
}

void Table::First() {
  if (Sync()) return;  // it has just positioned on the first record of the new master
  ResolveEdit();
  Impl& m = *impl_;
  try {
    if (m.linked > 0) {
      m.ReadGroup(def_);
    } else {
      if (!m.StillKept(m.firstKept)) {
        SqliteStatement& st = m.Prepared(m.first, m.selectSql + m.whereSql + m.orderSql + " LIMIT 1");
        m.BindCommon(def_, st);
        m.firstKept = m.ReadKept(st, m.Stamp(), 1);
      }
      m.LoadKept(*m.firstKept, 0);
    }
  } catch (...) {
    m.conn.CommitBeforeError();
    throw;
  }
  Moved();
  m.conn.MaybeCommit();
}

void Table::Next() {
  Sync();
  ResolveEdit();
  Impl& m = *impl_;
  if (m.eof) return;
  if (m.NextGrouped()) {
    Moved();
    m.conn.MaybeCommit();
    return;
  }
  if (m.StillKept(m.ahead) && m.ahead->next < m.ahead->rowids.size()) {
    Impl::KeptRows rows = std::move(*m.ahead);
    m.LoadKept(rows, rows.next++);
    m.ahead = std::move(rows);
    Moved();
    m.conn.MaybeCommit();
    return;
  }
  try {
    // Keyset step: the first record after the current one in index order. The key
    // values come from the current record, so rows updated meanwhile are neither
    // skipped nor seen twice, and no cursor stays open between calls.
    std::vector<bool> nulls;
    for (size_t i = m.linked; i < m.keyFields.size(); ++i) nulls.push_back(m.fields[m.keyFields[i]]->RawValue().IsNull());
    auto& slot = m.next[nulls];
    if (!slot) {
      int p = m.firstFreeParam;
      std::string after;
      const bool anyNull = std::find(nulls.begin(), nulls.end(), true) != nulls.end();
      if (!anyNull) {
        // Row values let SQLite seek the index directly.
        std::vector<std::string> cols, params;
        for (size_t i = m.linked; i < m.keyColumns.size(); ++i) {
          cols.push_back(QuoteName(m.keyColumns[i]));
          params.push_back("?" + std::to_string(p++));
        }
        cols.push_back("rowid");
        params.push_back("?" + std::to_string(p++));
        after = "(" + Joined(cols, ", ") + ") > (" + Joined(params, ", ") + ")";
      } else {
        // Nulls sort first; a row comparison with a null is never true, so spell the
        // order out column by column.
        std::string tail = "rowid > ?";
        std::vector<std::string> pieces;
        std::vector<int> numbers;
        for (size_t i = 0; i < nulls.size(); ++i) numbers.push_back(nulls[i] ? 0 : p++);
        tail += std::to_string(p++);
        for (size_t i = nulls.size(); i-- > 0;) {
          const std::string c = QuoteName(m.keyColumns[m.linked + i]);
          if (nulls[i]) {
            tail = "(" + c + " IS NOT NULL OR (" + c + " IS NULL AND " + tail + "))";
          } else {
            const std::string q = "?" + std::to_string(numbers[i]);
            tail = "(" + c + " > " + q + " OR (" + c + " = " + q + " AND " + tail + "))";
          }
        }
        after = tail;
      }
      slot = std::make_unique<SqliteStatement>(
          m.conn.Database(), m.selectSql + "(" + m.whereSql + ") AND " + after + m.orderSql + " LIMIT " +
                                 std::to_string(kWalkAhead));
    }
    SqliteStatement& st = *slot;
    st.Reset();
    m.BindCommon(def_, st);
    int p = m.firstFreeParam;
    for (size_t i = m.linked; i < m.keyFields.size(); ++i) {
      const Value& v = m.fields[m.keyFields[i]]->RawValue();
      if (!v.IsNull()) st.Bind(p++, v);
    }
    st.Bind(p, Value(m.rowid));
    if (m.linked == 0) {
      // Reads the records after this one too; the next steps take them while the
      // table stays as it is.
      Impl::KeptRows kept = m.ReadKept(st, m.Stamp(), kWalkAhead);
      m.LoadKept(kept, 0);
      kept.next = 1;
      m.ahead = std::move(kept);
    } else {
      m.LoadFirstRowOf(st);
    }
  } catch (...) {
    m.conn.CommitBeforeError();
    throw;
  }
  Moved();
  m.conn.MaybeCommit();
}

bool Table::Eof() const {
  const_cast<Table*>(this)->SyncForFieldRead();
  return impl_->state == State::Inactive || impl_->eof;
}

int Table::RecordCount() {
  Sync();
  Impl& m = *impl_;
  try {
    SqliteStatement& st = m.Prepared(m.count, "SELECT count(*) FROM " + m.tableSql + " WHERE " + m.whereSql);
    m.BindCommon(def_, st);
    const std::int64_t n = st.Step() ? st.ColumnInteger(0) : 0;
    st.Reset();
    return static_cast<int>(n);
  } catch (...) {
    m.conn.CommitBeforeError();
    throw;
  }
}

void Table::Edit() {
  Sync();
  Impl& m = *impl_;
  if (m.state == State::Edit) return;
  if (m.eof)
    throw DatabaseError((def_.component.empty() ? def_.table : def_.component) + ": no current record to edit");
  m.state = State::Edit;
}

void Table::Post() {
  Sync();
  Impl& m = *impl_;
  if (m.state != State::Edit) return;
  const std::string who = def_.component.empty() ? def_.table : def_.component;
  // A field set to the value it had writes nothing: on a nightly run most recomputed
  // figures are what is stored already, and an unchanged row is not rewritten.
  std::vector<size_t> changed;
  for (size_t i = 0; i < m.fields.size(); ++i)
    if (m.fields[i]->Changed()) changed.push_back(i);
  if (changed.empty()) {
    for (auto& f : m.fields) f->ClearModified();
    m.state = State::Browse;
    m.conn.MaybeCommit();
    return;
  }
  bool keyChanged = false;
  try {
    auto& slot = m.updates[changed];
    if (!slot) {
      std::vector<std::string> sets;
      int p = 1;
      for (size_t i : changed) {
        if (m.columnTypes[i].kind == ColumnKind::Unknown && m.fields[i]->Type().kind == ColumnKind::Unknown) {
          // Named before opening but not a column of the table.
          const auto* info = m.conn.GetCatalog().FindTable(def_.table);
          if (!info || !info->FindColumn(m.fields[i]->FieldName()))
            throw DatabaseError(who + ": field '" + m.fields[i]->FieldName() + "' is not bound");
        }
        sets.push_back(QuoteName(m.fields[i]->FieldName()) + " = ?" + std::to_string(p++));
      }
      slot = std::make_unique<SqliteStatement>(
          m.conn.Database(), "UPDATE " + m.tableSql + " SET " + Joined(sets, ", ") + " WHERE rowid = ?" + std::to_string(p));
    }
    SqliteStatement& st = *slot;
    st.Reset();
    int p = 1;
    for (size_t i : changed) st.Bind(p++, m.fields[i]->RawValue());
    st.Bind(p, Value(m.rowid));
    m.conn.BeginWork();
    const Connection::ReadStamp before = m.Stamp();
    st.Run();
    st.Reset();
    if (m.conn.Database().Changes() == 0)
      throw DatabaseError(who + ": the record being edited no longer exists in '" + def_.table + "'");
    // The rows read ahead stay good when this post wrote the current record alone
    // (no trigger wrote other rows of the table) and no key column: the records after
    // it are as they were read, and still come after it.
    const Connection::ReadStamp after = m.Stamp();
    bool keyWritten = false;
    for (size_t i : changed)
      for (size_t k : m.keyFields) keyWritten = keyWritten || k == i;
    if (m.ahead && m.ahead->stamp == before && after.tableWrites == before.tableWrites + 1 && !keyWritten)
      m.ahead->stamp = after;
    else
      m.ahead.reset();
    // The record now shows what it stored; columns other writers changed meanwhile
    // are stored as they left them (they were not written) and show once the cursor
    // comes back to the row. Reading the wide row back here would double the cost of
    // every post of the walks.
    for (auto& f : m.fields) f->ClearModified();
    for (size_t i : changed)
      for (Table* d : m.details)
        for (const auto& mf : d->def_.masterFields) keyChanged = keyChanged || NamesEqual(mf, m.fields[i]->FieldName());
  } catch (...) {
    m.conn.CommitBeforeError();
    throw;
  }
  m.state = State::Browse;
  if (keyChanged) Moved();
  m.conn.MaybeCommit();
}

void Table::Cancel() {
  Impl& m = *impl_;
  if (m.state != State::Edit) return;
  bool modified = false;
  for (const auto& f : m.fields) modified = modified || f->Modified();
  m.state = State::Browse;
  if (!modified) return;
  try {
    SqliteStatement& rl = m.Prepared(m.reload, m.selectSql + "rowid = ?1");
    rl.Bind(1, Value(m.rowid));
    m.LoadFirstRowOf(rl);
  } catch (...) {
    m.conn.CommitBeforeError();
    throw;
  }
}

bool Table::FindKey(std::string_view key) {
  Sync();
  ResolveEdit();
  Impl& m = *impl_;
  const std::string who = def_.component.empty() ? def_.table : def_.component;
  if (m.keyColumns.empty()) throw DatabaseError(who + ": FindKey needs an index");
  const auto value = ForColumn(Value(std::string(key)), m.columnTypes[m.keyFields[0]]);
  if (!value || value->IsNull()) return false;
  try {
    // Answers are kept only without a master link: with one, the master's key is
    // part of the question.
    const bool keep = m.linked == 0;
    const Connection::ReadStamp stamp = m.Stamp();
    if (keep && m.foundStamp == stamp) {
      const auto it = m.foundKeys.find(std::string(key));
      if (it != m.foundKeys.end()) {
        if (it->second.rowids.empty()) return false;
        m.LoadKept(it->second, 0);
        Moved();
        return true;
      }
    } else if (keep) {
      m.foundKeys.clear();
      m.foundStamp = stamp;
    }
    SqliteStatement& st = m.Prepared(
        m.find, m.selectSql + "(" + m.whereSql + ") AND " +
                    TextEquals(QuoteName(m.keyColumns[0]), m.columnTypes[m.keyFields[0]], m.keyBytewise[0],
                               "?" + std::to_string(m.firstFreeParam)) +
                    m.orderSql + " LIMIT 1");
    m.BindCommon(def_, st);
    st.Bind(m.firstFreeParam, *value);
    Impl::KeptRows kept = m.ReadKept(st, stamp, 1);
    const bool found = !kept.rowids.empty();
    if (found) m.LoadKept(kept, 0);
    if (keep) {
      if (m.foundKeys.size() >= kFoundKeys) m.foundKeys.clear();
      m.foundKeys.emplace(std::string(key), std::move(kept));
    }
    if (!found) return false;
  } catch (...) {
    m.conn.CommitBeforeError();
    throw;
  }
  Moved();
  return true;
}

Field& Table::FieldByName(std::string_view name) {
  Impl& m = *impl_;
  const size_t i = m.FieldIndexRemembered(name);
  if (i == SIZE_MAX)
    throw DatabaseError((def_.component.empty() ? def_.table : def_.component) + ": field '" + std::string(name) +
                        "' not found");
  if (!m.wanted[i]) Want(i);
  return *m.fields[i];
}

void Table::Want(size_t i) {
  Impl& m = *impl_;
  m.wanted[i] = 1;
  if (m.state == State::Inactive || !m.hasColumn[i]) return;  // Open composes the select list
  m.ComposeSelect();
  m.ResetRowStatements();
  // The current record was fetched without this column: fetch it now, alone, so the
  // field shows the record's value like the others. A field is modified only after
  // being asked for, so no edit is lost.
  if (m.eof) return;
  try {
    SqliteStatement st(m.conn.Database(),
                       "SELECT " + QuoteName(m.fields[i]->FieldName()) + " FROM " + m.tableSql + " WHERE rowid = ?1");
    st.Bind(1, Value(m.rowid));
    m.fields[i]->Load(st.Step() ? st.Column(0) : Value());
    st.Reset();
  } catch (...) {
    m.conn.CommitBeforeError();
    throw;
  }
}

}  // namespace quorvane::db
