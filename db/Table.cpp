#include "db/NumberText.h"
#include "db/Table.h"

#include <algorithm>
#include <cmath>

#include "db/DatabaseError.h"
#include "db/SqlQuote.h"
#include "db/TableImpl.h"
#include "db/TrailingBlanks.h"
#include "db/Database.h"

namespace quorvane::db {

namespace table_detail {

std::string Joined(const std::vector<std::string>& v, std::string_view sep) {
  std::string out;
  for (size_t i = 0; i < v.size(); ++i) {
    if (i) out += sep;
    out += v[i];
  }
  return out;
}

}  // namespace table_detail

using namespace table_detail;

namespace {

std::string TrimRight(std::string_view s) {
  while (!s.empty() && s.back() == ' ') s.remove_suffix(1);
  return std::string(s);
}

Value NumberValue(double v) {
  if (v == std::trunc(v) && std::fabs(v) < 9e15) return Value(static_cast<std::int64_t>(v));
  return Value(v);
}

}  // namespace

// A value compared with a column of TYPE, converted to what that column stores, so a
// master's integer finds a detail's text key and a key typed as text finds a number.
// nullopt when the value cannot be such a column's value (it then matches nothing).
std::optional<Value> table_detail::ForColumn(const Value& v, ColumnType type) {
  if (v.IsNull()) return Value();
  const ColumnKind k = type.kind;
  if (k == ColumnKind::Integer || k == ColumnKind::Float || k == ColumnKind::Money || k == ColumnKind::Logical) {
    if (v.IsNumber()) return v;
    if (v.IsText()) {
      const auto n = ParseNumberText(v.Text());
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


size_t Table::Impl::FieldIndex(std::string_view name) const {
  const auto it = byName.find(name);
  return it == byName.end() ? SIZE_MAX : it->second;
}

size_t Table::Impl::FieldIndexRemembered(std::string_view name) {
  NameSlot& slot = nameCache[(reinterpret_cast<std::uintptr_t>(name.data()) >> 3) % kNameCacheSlots];
  if (slot.data == name.data() && slot.data && NamesEqual(name, fields[slot.index]->FieldName())) return slot.index;
  const size_t i = FieldIndex(name);
  if (i != SIZE_MAX) slot = NameSlot{name.data(), i};
  return i;
}

Field& Table::Impl::EnsureField(Table* owner, const std::string& name) {
  if (size_t i = FieldIndex(name); i != SIZE_MAX) return *fields[i];
  fields.push_back(std::make_unique<Field>(name, ColumnType{}, owner));
  byName[name] = fields.size() - 1;
  wanted.push_back(0);
  hasColumn.push_back(0);
  return *fields.back();
}

void Table::Impl::ResetStatements() {
  whereSql.clear();
  ResetRowStatements();
  count.reset();
  updates.clear();
}

void Table::Impl::LoadRow(const Statement& st) {
  DropGroup();
  ahead.reset();
  row = st.ColumnRowId(0);
  for (size_t k = 0; k < selectedFields.size(); ++k)
    fields[selectedFields[k]]->Load(st.Column(static_cast<int>(k + 1)));
  eof = false;
  rowStamp.reset();
  if (!dialect.oneWriterExcludesAll) rowStamp = Stamp();
}

// The statements that fetch rows; they change with the fetched columns.
void Table::Impl::ResetRowStatements() {
  first.reset();
  find.reset();
  findAhead.reset();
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

void Table::Impl::LoadEmpty() {
  DropGroup();
  ahead.reset();
  eof = true;
  for (auto& f : fields) f->Load(Value());
}

// Steps ST once: its row becomes the current record, or there is none (Eof).
void Table::Impl::LoadFirstRowOf(Statement& st) {
  if (st.Step()) LoadRow(st);
  else LoadEmpty();
  st.Reset();
}

void Table::Impl::ReloadCurrent() {
  try {
    Statement& rl = Prepared(reload, ReloadSql());
    rl.Bind(1, row);
    LoadFirstRowOf(rl);
  } catch (...) {
    conn.CommitBeforeError();
    throw;
  }
}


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

std::int64_t Table::RowsReadFollowing() const { return impl_->followRowsRead; }

void Table::SetMasterSource(Table* master) {
  if (impl_->master == master) return;
  if (impl_->master) std::erase(impl_->master->impl_->details, this);
  impl_->master = master;
  if (master) master->impl_->details.push_back(this);
  impl_->masterMovesSeen = ~0ULL;
}

void Table::SetFindAheadSource(Table* source, std::string field) {
  impl_->findAheadSource = source;
  impl_->findAheadField = std::move(field);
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
    const bool server = m.conn.Database().SendsWithoutWaiting();
    m.walkAhead = server ? kWalkAheadOnServer : kWalkAhead;
    m.findAheadKeys = server ? kFindAheadKeysOnServer : kFindAheadKeys;
    m.findAheadRows = server ? kFindAheadRowsOnServer : kFindAheadRows;
    m.followRows = server ? kFollowRowsOnServer : kFollowRows;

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
    m.dialect = m.conn.Database().GetDialect();
    m.rowSql = m.dialect.rowIdentity;
    m.storedName = info->name;
    m.storedTemporary = info->temporary;
    m.ComposeSelect();
    m.ComposeOrder();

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
  // First use since Open or a filter change: compose the WHERE text.
  if (m.whereSql.empty()) m.ComposeWhere(def_);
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
        Statement& st = m.Prepared(m.first, m.selectSql + m.whereSql + m.orderSql + " LIMIT 1");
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
  if (m.StillKept(m.ahead) && m.ahead->next < m.ahead->rowIds.size()) {
    Impl::KeptRows rows = std::move(*m.ahead);
    m.LoadKept(rows, rows.next++);
    m.ahead = std::move(rows);
    Moved();
    m.conn.MaybeCommit();
    return;
  }
  // Keyset step: the first record after the current one in index order. The key
  // values come from the current record, so rows updated meanwhile are neither
  // skipped nor seen twice, and no cursor stays open between calls.
  MoveAfter(m.CurrentKeys(), m.row);
}

void Table::MoveAfter(const std::vector<Value>& keys, RowId after) {
  Impl& m = *impl_;
  try {
    m.StepAfter(def_, keys, after);
  } catch (...) {
    m.conn.CommitBeforeError();
    throw;
  }
  Moved();
  m.conn.MaybeCommit();
}

std::vector<Value> Table::Impl::CurrentKeys() const {
  std::vector<Value> keys;
  for (size_t i = linked; i < keyFields.size(); ++i) keys.push_back(fields[keyFields[i]]->RawValue());
  return keys;
}

void Table::Impl::StepAfter(const TableDef& def, const std::vector<Value>& keys, RowId after) {
  std::vector<bool> nulls;
  for (const Value& v : keys) nulls.push_back(v.IsNull());
  auto& slot = next[nulls];
  if (!slot) slot = conn.Database().Prepare(KeysetStepSql(nulls));
  Statement& st = *slot;
  st.Reset();
  BindCommon(def, st);
  int p = firstFreeParam;
  for (const Value& v : keys)
    if (!v.IsNull()) st.Bind(p++, v);
  st.Bind(p, after);
  if (linked == 0) {
    // Reads the records after this one too; the next steps take them while the
    // table stays as it is.
    KeptRows kept = ReadKept(st, Stamp(), walkAhead);
    LoadKept(kept, 0);
    kept.next = 1;
    ahead = std::move(kept);
  } else {
    LoadFirstRowOf(st);
  }
}

Table::Bookmark Table::GetBookmark() {
  Sync();
  Impl& m = *impl_;
  if (m.eof || m.linked > 0) throw DatabaseError(def_.table + ": no record of a walk to mark");
  return Bookmark{m.CurrentKeys(), m.row};
}

void Table::GoAfter(const Bookmark* bookmark) {
  Sync();
  Impl& m = *impl_;
  if (m.linked > 0) throw DatabaseError(def_.table + ": a detail cannot go to a mark");
  // What the edit changed was undone with the rest: forgotten, not written.
  if (m.state == State::Edit) {
    for (auto& f : m.fields) f->ClearModified();
    m.state = State::Browse;
  }
  m.ahead.reset();
  m.firstKept.reset();
  if (bookmark)
    MoveAfter(bookmark->keys, bookmark->row);
  else
    First();
}

bool Table::Eof() const {
  const_cast<Table*>(this)->SyncForFieldRead();
  return impl_->state == State::Inactive || impl_->eof;
}

int Table::RecordCount() {
  Sync();
  Impl& m = *impl_;
  try {
    Statement& st = m.Prepared(m.count, m.CountSql());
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
  const std::string who = def_.component.empty() ? def_.table : def_.component;
  if (m.eof) throw DatabaseError(who + ": no current record to edit");
  // In a snapshot group, a record read before it began (or read in it and written
  // since) is read again, so that what the post computes from starts from the
  // group's own view of the row: a change another program commits after that read
  // makes the post fail as a conflict instead of being written over.
  if (!m.dialect.oneWriterExcludesAll && m.conn.KeptReadsCanHold() && m.rowStamp != m.Stamp()) {
    m.ReloadCurrent();
    if (m.eof) throw DatabaseError(who + ": the record to edit no longer exists in '" + def_.table + "'");
  }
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
      for (size_t i : changed) {
        if (m.columnTypes[i].kind == ColumnKind::Unknown && m.fields[i]->Type().kind == ColumnKind::Unknown) {
          // Named before opening but not a column of the table.
          const auto* info = m.conn.GetCatalog().FindTable(def_.table);
          if (!info || !info->FindColumn(m.fields[i]->FieldName()))
            throw DatabaseError(who + ": field '" + m.fields[i]->FieldName() + "' is not bound");
        }
      }
      slot = m.conn.Database().Prepare(m.UpdateSql(changed));
    }
    Statement& st = *slot;
    st.Reset();
    int p = 1;
    for (size_t i : changed) st.Bind(p++, m.fields[i]->RawValue());
    st.Bind(p, m.row);
    m.conn.BeginWork();
    const Connection::ReadStamp before = m.Stamp();
    const std::string noRow = who + ": the record being edited no longer exists in '" + def_.table + "'";
    // Where the walk can do its group again, the row is taken as written and the
    // answer is checked with the next request that waits (Connection::SetPostsAhead).
    std::int64_t written = 1;
    if (!m.conn.PostsMayGoAhead() || !st.SendOneRowWrite(noRow)) {
      st.Run();
      written = m.conn.Database().Changes();
    }
    st.Reset();
    if (written == 0) throw DatabaseError(noRow);
    m.conn.NoteRowsWritten(m.storedName, m.storedTemporary, written);
    // The rows read ahead stay good when this post wrote the current record alone
    // (no trigger wrote other rows of the table) and no key column: the records after
    // it are as they were read, and still come after it.
    const Connection::ReadStamp after = m.Stamp();
    bool keyWritten = false;
    for (size_t i : changed)
      for (size_t k : m.keyFields) keyWritten = keyWritten || k == i;
    const bool wroteThisRecordAlone = after.tableWrites == before.tableWrites + 1;
    if (m.ahead && m.ahead->stamp == before && wroteThisRecordAlone && !keyWritten)
      m.ahead->stamp = after;
    else
      m.ahead.reset();
    // Likewise the record itself: read in this group and written since by this post
    // alone, it is the group's view of the row, and a second edit of it (a walk that
    // posts two figures of one record) need not read it again.
    if (m.rowStamp && *m.rowStamp == before && wroteThisRecordAlone) m.rowStamp = after;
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
  m.ReloadCurrent();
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
        if (it->second.rowIds.empty()) return false;
        m.LoadKept(it->second, 0);
        Moved();
        return true;
      }
    } else if (keep) {
      m.foundKeys.clear();
      m.foundStamp = stamp;
    }
    std::optional<Impl::KeptRows> ahead = keep ? m.ReadFoundAhead(def_, *value, stamp) : std::nullopt;
    if (!ahead) {
      Statement& st = m.Prepared(m.find, m.FindSql());
      m.BindCommon(def_, st);
      st.Bind(m.firstFreeParam, *value);
      ahead = m.ReadKept(st, stamp, 1);
    }
    Impl::KeptRows kept = std::move(*ahead);
    const bool found = !kept.rowIds.empty();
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
    const auto st = m.conn.Database().Prepare(m.ColumnOfRowSql(i));
    st->Bind(1, m.row);
    m.fields[i]->Load(st->Step() ? st->Column(0) : Value());
    st->Reset();
  } catch (...) {
    m.conn.CommitBeforeError();
    throw;
  }
}

}  // namespace quorvane::db
