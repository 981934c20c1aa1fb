/*
 * Runs a multi-line SQL script through the connection's script engine and exposes its last result
 * set row by row as Fields. The text is kept as lines, and every edit closes the query and clears
 * its prepared mark. Open executes the script, binds declared fields to result columns by folded
 * name after checking their kinds, creates fields for the other columns and loads the first row.
 * Failures in Prepare, ExecSQL and Open pass through the connection's CommitBeforeError before
 * they propagate.
 */
#include "db/Query.h"

#include <map>

#include "db/Catalog.h"
#include "db/Connection.h"
#include "db/DatabaseError.h"
#include "db/sql/ScriptEngine.h"

namespace quorvane::db {

namespace {

// Whether a result column of kind ACTUAL can serve a field declared as DECLARED.
bool BindsTo(ColumnKind declared, bool strictMoney, ColumnKind actual) {
  // Strict money takes only money. Otherwise float and money serve each other, and so do text and
  // memo. Logical also takes integer, and every other kind must match exactly, so an Integer field
  // fails on a Float column.
  if (declared == ColumnKind::Money && strictMoney) return actual == ColumnKind::Money;
  if (declared == ColumnKind::Float || declared == ColumnKind::Money)
    return actual == ColumnKind::Float || actual == ColumnKind::Money;
  if (declared == ColumnKind::Text || declared == ColumnKind::Memo)
    return actual == ColumnKind::Text || actual == ColumnKind::Memo;
  if (declared == ColumnKind::Logical) return actual == ColumnKind::Logical || actual == ColumnKind::Integer;
  return declared == actual;
}

}  // namespace

struct Query::Impl {
  explicit Impl(Connection& c) : conn(c) {}

  // A declared field outlives Close and text changes; column is its result index while open, and
  // -1 otherwise.
  struct Declared {
    std::unique_ptr<Field> field;
    bool strictMoney = false;
    int column = -1;  // result column while open
  };

  Connection& conn;
  std::vector<std::string> lines;
  bool prepared = false;
  bool active = false;
  std::vector<std::string> tryErrors;  // of the last execution
  std::vector<std::string> uncomputedFigures;
  sql::ResultSet result;
  size_t row = 0;
  // resultFields has one slot per result column, left empty where a declared field or an earlier
  // column already holds the folded name.
  std::map<std::string, Declared> declared;              // folded name -> field
  std::vector<std::unique_ptr<Field>> resultFields;      // undeclared result columns
  std::map<std::string, Field*> byName;                  // folded name -> field, while open

  // At or past the last row, and for a declared field without a column, fields are loaded null.
  // Reads after the last Next therefore see null values.
  void LoadRow() {
    const bool have = row < result.rows.size();
    for (auto& [key, d] : declared)
      d.field->Load(have && d.column >= 0 ? result.rows[row][static_cast<size_t>(d.column)] : Value());
    for (size_t i = 0; i < resultFields.size(); ++i) {
      if (resultFields[i]) resultFields[i]->Load(have ? result.rows[row][i] : Value());
    }
  }

  // The open result no longer matches the new text, and the engine must prepare it again.
  void TextChanged(Query& q) {
    q.Close();
    prepared = false;
  }
};

Query::Query(Connection& connection, std::string component)
    : component_(std::move(component)), impl_(std::make_unique<Impl>(connection)) {
  impl_->conn.RegisterDataset([this] { Close(); }, this);
}

Query::~Query() { impl_->conn.UnregisterDataset(this); }

void Query::SetText(std::string_view text) {
  impl_->TextChanged(*this);
  impl_->lines.clear();
  size_t start = 0;
  // Lines break at \r\n, \r or \n, with \r\n counted once. 'a\n\nb' gives three lines, and a final
  // break adds no empty line.
  while (start < text.size()) {
    size_t end = text.find_first_of("\r\n", start);
    if (end == std::string_view::npos) end = text.size();
    impl_->lines.emplace_back(text.substr(start, end - start));
    if (end < text.size() && text[end] == '\r' && end + 1 < text.size() && text[end + 1] == '\n') ++end;
    start = end + 1;
  }
}

void Query::Clear() {
  impl_->TextChanged(*this);
  impl_->lines.clear();
}

void Query::Add(std::string_view line) {
  impl_->TextChanged(*this);
  impl_->lines.emplace_back(line);
}

void Query::SetLine(size_t index, std::string_view line) {
  // The range check comes first, so a bad index throws without closing the query.
  if (index >= impl_->lines.size())
    throw DatabaseError(component_ + ": line " + std::to_string(index) + " out of range (the text has " +
                        std::to_string(impl_->lines.size()) + " lines)");
  impl_->TextChanged(*this);
  impl_->lines[index] = std::string(line);
}

const std::vector<std::string>& Query::Lines() const { return impl_->lines; }

std::string Query::Text() const {
  std::string out;
  for (size_t i = 0; i < impl_->lines.size(); ++i) {
    if (i) out += '\n';
    out += impl_->lines[i];
  }
  return out;
}

void Query::Prepare() {
  try {
    // Only the mark is kept: ExecSQL and Open run Text() through the engine whether Prepare was
    // called or not.
    impl_->conn.Engine().Prepare(Text());
  } catch (...) {
    impl_->conn.CommitBeforeError();
    throw;
  }
  impl_->prepared = true;
}

bool Query::Prepared() const { return impl_->prepared; }

const std::vector<std::string>& Query::TryErrors() const { return impl_->tryErrors; }

const std::vector<std::string>& Query::UncomputedFigures() const { return impl_->uncomputedFigures; }

void Query::ExecSQL() {
  Close();
  impl_->tryErrors.clear();
  impl_->uncomputedFigures.clear();
  try {
    sql::ScriptOutcome outcome = impl_->conn.Engine().Execute(Text());
    impl_->tryErrors = std::move(outcome.tryErrors);
    impl_->uncomputedFigures = std::move(outcome.uncomputedFigures);
  } catch (...) {
    impl_->conn.CommitBeforeError();
    throw;
  }
  impl_->conn.MaybeCommit();
}

void Query::Open() {
  Impl& m = *impl_;
  if (m.active) return;
  m.tryErrors.clear();
  m.uncomputedFigures.clear();
  try {
    sql::ScriptOutcome outcome = m.conn.Engine().Execute(Text());
    m.tryErrors = outcome.tryErrors;
    m.uncomputedFigures = outcome.uncomputedFigures;
    if (!outcome.lastSelect) {
      // Usually the SELECT failed inside a TRY block: say why.
      std::string why;
      if (!outcome.tryErrors.empty()) why = " (a statement failed inside TRY: " + outcome.tryErrors.back() + ")";
      throw DatabaseError(component_ + ": the script returns no result set" + why, 0, Text());
    }
    sql::ResultSet result = std::move(*outcome.lastSelect);

    // Bind the declared fields by name, checking their kinds.
    std::map<std::string, int> columnOf;
    // emplace keeps the first of several columns whose names fold alike, so a declared field binds
    // to the leftmost of them.
    for (size_t i = 0; i < result.columns.size(); ++i)
      columnOf.emplace(FoldName(result.columns[i].name), static_cast<int>(i));
    // Every declared field is checked before the result is taken in. A missing or mismatched field
    // fails the open and leaves the query closed.
    for (auto& [key, d] : m.declared) {
      const auto it = columnOf.find(key);
      if (it == columnOf.end())
        throw DatabaseError(component_ + ": field '" + d.field->FieldName() + "' not found in the result", 0, Text());
      const ColumnType actual = result.columns[static_cast<size_t>(it->second)].type;
      if (!BindsTo(d.field->Type().kind, d.strictMoney, actual.kind))
        throw DatabaseError(component_ + ": field '" + d.field->FieldName() + "' is declared " +
                                KindName(d.field->Type()) + (d.strictMoney ? " only" : "") +
                                " but the result column is " + KindName(actual),
                            0, Text());
      d.column = it->second;
    }
    m.result = std::move(result);
    m.resultFields.clear();
    m.byName.clear();
    // With columns ID, Name and id and Name declared, only column 0 gets a new owner-less Field,
    // and FieldByName("id") finds column 0.
    for (auto& [key, d] : m.declared) m.byName[key] = d.field.get();
    m.resultFields.resize(m.result.columns.size());
    for (size_t i = 0; i < m.result.columns.size(); ++i) {
      const std::string key = FoldName(m.result.columns[i].name);
      if (m.byName.count(key)) continue;  // declared, or an earlier column of the same name
      m.resultFields[i] = std::make_unique<Field>(m.result.columns[i].name, m.result.columns[i].type);
      m.byName[key] = m.resultFields[i].get();
    }
    m.row = 0;
    m.active = true;
    m.LoadRow();
  } catch (...) {
    m.conn.CommitBeforeError();
    throw;
  }
  m.conn.MaybeCommit();
}

void Query::Close() {
  Impl& m = *impl_;
  if (!m.active) return;
  m.active = false;
  // Undeclared fields are destroyed here, so references obtained from FieldByName for them are no
  // longer valid. Declared fields stay, loaded null.
  m.result = sql::ResultSet{};
  m.row = 0;
  for (auto& [key, d] : m.declared) {
    d.field->Load(Value());
    d.column = -1;
  }
  m.resultFields.clear();
  m.byName.clear();
}

bool Query::Active() const { return impl_->active; }

void Query::SetActive(bool on) {
  if (on) Open();
  else Close();
}

bool Query::Eof() const { return !impl_->active || impl_->row >= impl_->result.rows.size(); }

void Query::First() {
  if (!impl_->active) throw DatabaseError(component_ + ": query is not open");
  impl_->row = 0;
  impl_->LoadRow();
}

void Query::Next() {
  if (!impl_->active) throw DatabaseError(component_ + ": query is not open");
  // The row stops at one past the last, so Next at Eof only reloads nulls.
  if (impl_->row < impl_->result.rows.size()) ++impl_->row;
  impl_->LoadRow();
}

// While closed, only declared names are found; an undeclared column's name throws until Open.
Field& Query::FieldByName(std::string_view name) {
  const std::string key = FoldName(name);
  if (impl_->active) {
    if (auto it = impl_->byName.find(key); it != impl_->byName.end()) return *it->second;
  } else if (auto it = impl_->declared.find(key); it != impl_->declared.end()) {
    return *it->second.field;
  }
  throw DatabaseError(component_ + ": field '" + std::string(name) + "' not found");
}

void Query::DeclareField(std::string name, ColumnKind kind, bool strictMoney) {
  // A name that folds like an existing declaration replaces it, and the old Field is destroyed.
  Close();
  const std::string key = FoldName(name);
  Impl::Declared d;
  d.field = std::make_unique<Field>(std::move(name), ColumnType{kind, 0});
  d.strictMoney = strictMoney;
  impl_->declared[key] = std::move(d);
}

void Query::DeclareFieldsLike(const Query& other) {
  for (const auto& [key, d] : other.impl_->declared)
    DeclareField(d.field->FieldName(), d.field->Type().kind, d.strictMoney);
}

}  // namespace quorvane::db
