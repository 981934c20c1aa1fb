// The interpreter of dialect scripts and its translation caches.
//
// Execute: tokenize (or find the text in the text cache), find the parsed script by
// its shape (literal values left out), then run the statements in order. Each
// statement is resolved and printed the first time it runs and the translation, with
// its prepared backend statements, is kept on the cached script; a later run binds the
// new literal values and variables. A translation records the structure of every
// table it was made against and is made again when one of them has changed.
//
// Two things keep per-customer scripts cheap without changing what they do: a dropped
// temporary table is emptied and kept ("parked") so that making it again with the
// same columns changes no schema (the database would otherwise prepare every
// statement of the script again; on a server shared with other programs a permanent
// work table is parked too, see Parks), and the keys that correlated subqueries look up in temporary
// tables are indexed before the statement runs.
#include "db/sql/ScriptEngine.h"

#include <algorithm>
#include <charconv>
#include <deque>
#include <unordered_map>
#include <utility>

#include <fmt/format.h>

#include "db/Catalog.h"
#include "db/DatabaseError.h"
#include "db/SqlQuote.h"
#include "db/sql/Ast.h"
#include "db/sql/Lexer.h"
#include "db/sql/NumberSkeleton.h"
#include "db/sql/Parser.h"
#include "db/sql/Resolver.h"
#include "db/sql/Translation.h"
#include "db/sql/ValueConversion.h"
#include "db/Database.h"

namespace quorvane::db::sql {
namespace {

// Cached scripts are dropped wholesale when a cache grows past this; texts that
// differ in every run (the roll query per order) must not grow memory without bound.
constexpr std::size_t kMaxCachedTexts = 256;
constexpr std::size_t kMaxCachedShapes = 512;
// Skeletons kept per script (see skeletonsOfScript): enough for the roll query's
// process types, which alternate within one order.
constexpr std::size_t kSkeletonsPerScript = 16;

struct CompiledStatement {
  std::optional<Translation> translation;
  std::vector<std::pair<std::string, std::string>> dependencies;  // folded table, structure
  std::vector<std::unique_ptr<Statement>> prepared;
};

struct CompiledScript {
  Script script;
  std::vector<std::string> structural;  // texts of script.structuralTokens
  VariableKinds variables;
  std::unordered_map<const Stmt*, CompiledStatement> statements;
};

void CollectVariables(const std::vector<StmtPtr>& stmts, VariableKinds& vars) {
  for (const auto& s : stmts) {
    if (s->kind == StmtKind::Declare) {
      for (const auto& d : s->columnDefs) vars[FoldName(d.name)] = TypeFromName(d.type);
    } else if (s->kind == StmtKind::Assign) {
      vars.try_emplace(FoldName(s->table), ColumnType{});
    } else if (s->kind == StmtKind::Try) {
      CollectVariables(s->body, vars);
      CollectVariables(s->handler, vars);
    }
  }
}

// Sets the written value of every literal of the tree to TEXTS[slot]: a cached tree
// shared by scripts of one shape is printed with the values of the script at hand.
void RefreshLiterals(Expr& e, const std::vector<const Token*>& texts);
void RefreshLiterals(Select& s, const std::vector<const Token*>& texts) {
  for (auto& c : s.cores) {
    for (auto& it : c.items)
      if (it.expr) RefreshLiterals(*it.expr, texts);
    for (auto& t : c.from) {
      if (t.derived) RefreshLiterals(*t.derived, texts);
      if (t.on) RefreshLiterals(*t.on, texts);
    }
    if (c.where) RefreshLiterals(*c.where, texts);
    for (auto& g : c.groupBy) RefreshLiterals(*g, texts);
    if (c.having) RefreshLiterals(*c.having, texts);
  }
  for (auto& o : s.orderBy) RefreshLiterals(*o.expr, texts);
}
void RefreshLiterals(Expr& e, const std::vector<const Token*>& texts) {
  if (e.kind == ExprKind::Literal && e.slot >= 0) e.text = texts.at(static_cast<std::size_t>(e.slot))->text;
  for (auto& a : e.args) RefreshLiterals(*a, texts);
  if (e.operand) RefreshLiterals(*e.operand, texts);
  if (e.elseExpr) RefreshLiterals(*e.elseExpr, texts);
  if (e.select) RefreshLiterals(*e.select, texts);
}
void RefreshLiterals(Stmt& s, const std::vector<const Token*>& texts) {
  if (s.select) RefreshLiterals(*s.select, texts);
  for (auto& row : s.values)
    for (auto& v : row) RefreshLiterals(*v, texts);
  for (auto& set : s.sets) RefreshLiterals(*set.value, texts);
  for (auto& t : s.from) {
    if (t.derived) RefreshLiterals(*t.derived, texts);
    if (t.on) RefreshLiterals(*t.on, texts);
  }
  if (s.where) RefreshLiterals(*s.where, texts);
  if (s.value) RefreshLiterals(*s.value, texts);
}

std::shared_ptr<CompiledScript> Compile(const std::vector<Token>& tokens) {
  auto c = std::make_shared<CompiledScript>();
  c->script = ParseScript(tokens);
  for (std::size_t at : c->script.structuralTokens) c->structural.push_back(tokens[at].text);
  CollectVariables(c->script.statements, c->variables);
  return c;
}

// True when the number literal TEXT lies below 1 in magnitude: its first significant
// digit stands for a negative power of ten ("0.05", "3e-400").
bool BelowOne(std::string_view text) {
  const std::size_t e = text.find_first_of("eE");
  const std::string_view mantissa = text.substr(0, e);
  long long exponent = 0;
  if (e != std::string_view::npos) {
    std::size_t i = e + 1;
    const bool negative = i < text.size() && text[i] == '-';
    if (i < text.size() && (text[i] == '-' || text[i] == '+')) ++i;
    for (; i < text.size() && exponent < 1'000'000'000; ++i) exponent = exponent * 10 + (text[i] - '0');
    if (negative) exponent = -exponent;
  }
  const std::size_t dot = mantissa.find('.');
  std::string_view whole = mantissa.substr(0, dot);
  while (!whole.empty() && whole.front() == '0') whole.remove_prefix(1);
  if (!whole.empty()) return static_cast<long long>(whole.size()) - 1 + exponent < 0;
  const std::string_view fraction = dot == std::string_view::npos ? std::string_view() : mantissa.substr(dot + 1);
  const std::size_t zeros = fraction.find_first_not_of('0');
  if (zeros == std::string_view::npos) return true;  // zero
  return -static_cast<long long>(zeros) - 1 + exponent < 0;
}

// The value of a literal token. A number beyond the range of a double is an error at
// its position; one too small for a double (1e-400) reads as 0, its nearest double.
Value LiteralValue(const Token& t) {
  if (t.kind == TokenKind::String) return Value(t.text);
  const char* const begin = t.text.data();
  const char* const end = begin + t.text.size();
  if (t.kind == TokenKind::Integer) {
    std::int64_t i = 0;
    auto [p, ec] = std::from_chars(begin, end, i);
    if (ec == std::errc() && p == end) return Value(i);
  }
  double d = 0;
  auto [p, ec] = std::from_chars(begin, end, d);
  if (ec == std::errc() && p == end) return Value(d);
  if (ec == std::errc::result_out_of_range && BelowOne(t.text)) return Value(0.0);
  throw DatabaseError(fmt::format("number out of range at line {}, column {}", t.line, t.column));
}

}  // namespace

struct ScriptEngine::Impl {
  Database& db;
  Catalog& catalog;
  std::unique_ptr<BackendPrinter> printer;
  std::function<void(std::string_view)> beforeWrite;
  std::function<void()> afterStatement;
  std::function<void()> tryErrorCheck;
  std::function<void()> beginGuard;
  std::function<void(bool)> endGuard;
  std::function<bool()> beginSentUnit;
  std::function<void(std::optional<std::size_t>)> settleSentUnits;
  std::function<void()> forgetSentUnits;
  std::int64_t tryFailures = 0;

  struct TextEntry {
    std::shared_ptr<CompiledScript> script;
    std::shared_ptr<const std::vector<Token>> tokens;
  };
  // Looked up by string_view without making a string.
  struct TextHash {
    using is_transparent = void;
    std::size_t operator()(std::string_view s) const { return std::hash<std::string_view>{}(s); }
  };
  std::unordered_map<std::string, TextEntry, TextHash, std::equal_to<>> texts;
  std::unordered_map<std::string, std::shared_ptr<CompiledScript>> shapes;
  // Texts that differ from an earlier one only in stand-alone whole numbers (the roll
  // query of each order), found by their NumberSkeleton without tokenizing: the tokens
  // of the first text and where its runs are among them.
  struct SkeletonEntry {
    TextEntry entry;
    std::vector<std::size_t> literalTokens;  // token index of every literal, in order
    std::vector<int> runOfLiteral;           // per literal: the run it is, or -1
    std::vector<std::string> structuralRuns; // per run: its digits when the parser read
                                             // them as structure (CHAR(40)), else ""
  };
  std::unordered_map<std::string, SkeletonEntry> skeletons;
  // The skeletons kept per script, oldest first: texts that differ in a quoted value
  // too (the need script of each raw material) have a skeleton each, and keeping every
  // one of them with its tokens would grow memory with the number of texts.
  std::unordered_map<const CompiledScript*, std::deque<std::string>> skeletonsOfScript;
  std::string skeletonKey;  // scratch of ExecuteText
  std::vector<NumberRun> skeletonRuns;
  std::unordered_map<std::string, std::string> structures;  // folded table -> structure
  // Temporary tables the script has dropped but the engine kept, emptied: a script that
  // drops its work table and makes it again with the same columns (once per customer)
  // then changes no schema, so no prepared statement has to be prepared again. To the
  // scripts a parked table does not exist.
  std::unordered_map<std::string, std::string> parked;  // folded table -> structure

  // State of one Execute.
  struct Run {
    std::string_view source;
    const std::vector<Token>* tokens = nullptr;
    // Tokens of a text found by its skeleton are those of the skeleton's first text:
    // the literals that differ are patched copies, and offsets past a run move by the
    // run's change of length (cached end of the run, total change up to it).
    std::vector<Token> patched;
    std::vector<std::pair<std::size_t, std::ptrdiff_t>> shifts;
    std::vector<const Token*> literals;
    CompiledScript* script = nullptr;
    std::unordered_map<std::string, Value> vars;
    ScriptOutcome outcome;
    // Writes sent without waiting for their answers (see SendsAhead), in order; for a
    // TRY block sent whole as a unit of its own (SendTryAhead), that block.
    struct Sent {
      Stmt* stmt = nullptr;
      Statement* st = nullptr;
      Stmt* unit = nullptr;
    };
    std::vector<Sent> sent;
    int tryDepth = 0;  // inside a TRY block: every statement waits for its answer
  };

  Impl(Database& d, Catalog& c, std::unique_ptr<BackendPrinter> p) : db(d), catalog(c), printer(std::move(p)) {}

  // The parsed script for TEXT. Only the first text of each shape is kept in the text
  // cache: later texts of that shape (the roll query of every other order) are found
  // by their shape, and keeping each of them would only churn the cache.
  TextEntry Lookup(std::string_view text) {
    if (auto it = texts.find(text); it != texts.end()) return it->second;
    TextEntry entry;
    entry.tokens = std::make_shared<const std::vector<Token>>(Tokenize(text));
    const std::string shape = ShapeKey(*entry.tokens);
    auto it = shapes.find(shape);
    if (it != shapes.end() && SameStructure(*it->second, *entry.tokens)) {
      entry.script = it->second;
      return entry;
    }
    entry.script = Compile(*entry.tokens);
    if (shapes.size() >= kMaxCachedShapes) shapes.clear();
    shapes[shape] = entry.script;
    if (texts.size() >= kMaxCachedTexts) texts.clear();
    texts.emplace(std::string(text), entry);
    return entry;
  }


  // True when TOKENS carry the same structural numbers as the script SCRIPT was parsed from.
  static bool SameStructure(const CompiledScript& script, const std::vector<Token>& tokens) {
    for (std::size_t i = 0; i < script.structural.size(); ++i) {
      const std::size_t at = script.script.structuralTokens[i];
      if (at >= tokens.size() || tokens[at].text != script.structural[i]) return false;
    }
    return true;
  }

  // The structure of a table as translations depend on it: its stored name and its
  // columns with their declared kinds; "-" when there is no such table.
  const std::string& Structure(const std::string& folded) {
    if (auto it = structures.find(folded); it != structures.end()) return it->second;
    std::string s = "-";
    if (const TableInfo* t = catalog.FindTable(folded)) {
      std::vector<std::pair<std::string, std::string>> columns;
      for (const auto& c : t->columns) columns.emplace_back(c.name, c.declaredType);
      s = TableStructure(t->name, columns);
    }
    return structures.emplace(folded, std::move(s)).first->second;
  }

  void SchemaChanged(const std::string& table) {
    catalog.Invalidate();
    structures.erase(FoldName(table));
  }

  CompiledStatement& Translate(Stmt& stmt, Run& run) {
    CompiledStatement& c = run.script->statements[&stmt];
    if (c.translation) {
      bool valid = true;
      for (const auto& [table, structure] : c.dependencies)
        if (Structure(table) != structure) valid = false;
      for (const auto& [slot, text] : c.translation->inlineLiterals)
        if (slot >= 0 && run.literals.at(static_cast<std::size_t>(slot))->text != text) valid = false;
      if (valid) return c;
      c.translation.reset();
      c.prepared.clear();
    }
    RefreshLiterals(stmt, run.literals);
    Resolution res = Resolve(stmt, catalog, run.script->variables);
    Translation t = printer->Print(stmt, std::move(res));
    c.dependencies.clear();
    for (const auto& table : t.resolution.tables) c.dependencies.emplace_back(table, Structure(table));
    c.translation = std::move(t);
    return c;
  }

  Value Bind(const Param& p, const Run& run) {
    if (p.variable) {
      auto it = run.vars.find(p.name);
      return it == run.vars.end() ? Value() : it->second;
    }
    Value v = LiteralValue(*run.literals.at(static_cast<std::size_t>(p.slot)));
    if (p.conversion == ParamConversion::None) return v;
    if (!v.IsText()) {
      if (p.conversion == ParamConversion::Date)
        throw DatabaseError("invalid date: " + run.literals[static_cast<std::size_t>(p.slot)]->text);
      return v;
    }
    if (p.conversion == ParamConversion::Glob) return Value(printer->LikePattern(ConvertLiteral(v.Text(), p.conversion)));
    return Value(ConvertLiteral(v.Text(), p.conversion));
  }

  // Binds PARAMS (params[i] to ?(i+1)) of a backend statement to ST.
  void BindAll(Statement& st, const std::vector<Param>& params, const Run& run) {
    for (std::size_t k = 0; k < params.size(); ++k) st.Bind(static_cast<int>(k + 1), Bind(params[k], run));
  }

  Statement& Prepared(CompiledStatement& c, std::size_t i) {
    if (c.prepared.size() <= i) c.prepared.resize(i + 1);
    if (!c.prepared[i]) c.prepared[i] = db.Prepare(c.translation->statements[i].sql);
    return *c.prepared[i];
  }

  // Runs backend statement I of C; collects its rows into ROWS when given.
  void RunBackend(CompiledStatement& c, std::size_t i, Run& run, ResultSet* rows, std::size_t maxRows = SIZE_MAX) {
    Statement& st = Prepared(c, i);
    const auto& params = c.translation->statements[i].params;
    BindAll(st, params, run);
    try {
      while (st.Step()) {
        if (!rows) continue;
        if (rows->rows.size() >= maxRows) break;
        std::vector<Value> row;
        const int n = st.ColumnCount();
        row.reserve(static_cast<std::size_t>(n));
        for (int k = 0; k < n; ++k) row.push_back(st.Column(k));
        rows->rows.push_back(std::move(row));
      }
    } catch (...) {
      st.ClearBindings();
      throw;
    }
    st.Reset();
    st.ClearBindings();
  }

  static std::size_t SourceOffset(std::size_t cached, const Run& run) {
    std::ptrdiff_t shift = 0;
    for (const auto& [end, total] : run.shifts)
      if (end <= cached) shift = total;
    return static_cast<std::size_t>(static_cast<std::ptrdiff_t>(cached) + shift);
  }

  std::string StatementText(const Stmt& s, const Run& run) const {
    const auto& toks = *run.tokens;
    if (s.endToken <= s.firstToken || s.endToken > toks.size()) return {};
    const std::size_t b = SourceOffset(toks[s.firstToken].begin, run);
    const std::size_t e = SourceOffset(toks[s.endToken - 1].end, run);
    if (e < b || e > run.source.size()) return {};
    return std::string(run.source.substr(b, e - b));
  }

  void Assign(Stmt& s, Run& run) {
    const std::string name = FoldName(s.table);
    const ColumnType type = run.script->variables[name];
    const Expr& v = *s.value;
    Value value;
    if (v.kind == ExprKind::Literal) {
      switch (v.literal) {
        case LiteralKind::Null: break;
        case LiteralKind::True: value = Value(std::int64_t{1}); break;
        case LiteralKind::False: value = Value(std::int64_t{0}); break;
        default: value = LiteralValue(*run.literals.at(static_cast<std::size_t>(v.slot))); break;
      }
    } else {
      CompiledStatement& c = Translate(s, run);
      ResultSet rows;
      RunBackend(c, 0, run, &rows, 2);
      if (v.kind == ExprKind::Subquery && rows.rows.size() > 1)
        throw DatabaseError("the query assigned to " + s.table + " returned more than one row");
      if (!rows.rows.empty() && !rows.rows[0].empty()) value = rows.rows[0][0];
    }
    run.vars[name] = StoreValue(value, type);
  }

  // Whether statement C (translated as T, about to run whole) may go without waiting
  // for its answer: a write of one statement, outside TRY, whose rows nobody reads and
  // which makes nothing the next statements depend on (no table made or dropped, no
  // index built first), already prepared. On a server a run of such writes (a script's
  // updates one after the other) then costs one round trip instead of one each; its
  // answers are collected before anything else runs (CollectSent).
  bool SendsAhead(const CompiledStatement& c, const Translation& t, const Run& run) const {
    return run.tryDepth == 0 && SendableShape(c, t);
  }

  bool SendableShape(const CompiledStatement& c, const Translation& t) const {
    return db.SendsWithoutWaiting() && t.writes && !t.changesSchema && !t.returnsRows && t.statements.size() == 1 &&
           t.lookupIndexes.empty() && !c.prepared.empty() && c.prepared[0];
  }

  // A TRY block S that is one such write and no handler, outside any other TRY, goes
  // the same way as a guarded unit of its own (Connection::BeginUnitSentAhead), so
  // that a run of them (the need script's) costs one wait too. Its failure is taken
  // when the answers are collected; what was sent after it then runs again. False,
  // with nothing sent, where it must run the ordinary way (which traps whatever
  // keeps it from being sent here, as the block's own failure).
  bool SendTryAhead(Stmt& s, Run& run) {
    if (!beginSentUnit || !db.SendsWithoutWaiting() || run.tryDepth != 0 || s.body.size() != 1 ||
        !s.handler.empty() || db.AutoCommit())
      return false;
    Stmt& inner = *s.body[0];
    if (inner.kind == StmtKind::Try || inner.kind == StmtKind::Declare || inner.kind == StmtKind::Assign) return false;
    CompiledStatement* c = nullptr;
    try {
      c = &Translate(inner, run);
    } catch (const DatabaseError&) {
      return false;
    }
    const Translation& t = *c->translation;
    if (!SendableShape(*c, t)) return false;
    for (const auto& [table, structure] : c->dependencies)
      if (parked.count(table)) return false;
    Statement& st = *c->prepared[0];
    const auto& params = t.statements[0].params;
    try {
      BindAll(st, params, run);
    } catch (const DatabaseError&) {
      st.ClearBindings();
      return false;
    }
    if (!beginSentUnit()) {
      st.ClearBindings();
      return false;
    }
    if (beforeWrite) beforeWrite(WrittenTable(t));
    st.Send();
    run.sent.push_back({&inner, &st, &s});
    return true;
  }

  // The answers of the writes sent ahead, in order; the server skipped every one after
  // the first that failed. A failed write of its own is raised as its statement's
  // error, none of them counted as run. Else they count as run, each with its
  // after-statement hook, as if run one by one (a hook may commit, which a failed one
  // would have aborted), up to the failed one: a TRY block sent as a unit, which is
  // rolled back to its savepoint and trapped as the ordinary way traps it, and what
  // was sent after it runs again. True when that happened: the transaction was
  // aborted in between.
  bool CollectSent(Run& run) {
    bool undone = false;
    while (!run.sent.empty()) {
      std::vector<Run::Sent> sent = std::exchange(run.sent, {});
      std::optional<std::size_t> failedAt;
      std::optional<DatabaseError> failure;
      for (std::size_t i = 0; i < sent.size(); ++i) {
        try {
          sent[i].st->Collect();
        } catch (const DatabaseError& e) {
          if (!failedAt) {
            failedAt = i;
            failure = e;
          }
        }
      }
      std::optional<std::size_t> failedUnit;  // its index among the units
      // A conflict, a fatal error, or a post sent ahead that was lost is never a TRY
      // block's to trap.
      if (failedAt && sent[*failedAt].unit && !failure->Fatal() && !failure->Conflict() && !failure->SentAheadLost())
        failedUnit = static_cast<std::size_t>(
            std::count_if(sent.begin(), sent.begin() + static_cast<std::ptrdiff_t>(*failedAt),
                          [](const Run::Sent& x) { return x.unit != nullptr; }));
      const bool anyUnit = std::any_of(sent.begin(), sent.end(), [](const Run::Sent& x) { return x.unit; });
      if (anyUnit && (!failedAt || failedUnit) && settleSentUnits) settleSentUnits(failedUnit);
      if (anyUnit && failedAt && !failedUnit && forgetSentUnits) forgetSentUnits();
      for (const Run::Sent& x : sent) {
        x.st->Reset();
        x.st->ClearBindings();
      }
      std::optional<DatabaseError> error;  // the failure, as its statement's
      if (failedAt) {
        const Stmt& failed = *sent[*failedAt].stmt;
        error = failure->StatementNumber() != 0 ? *failure : failure->At(StatementText(failed, run), failed.number);
        if (!failedUnit) throw *error;
      }
      const std::size_t ran = failedAt.value_or(sent.size());
      for (std::size_t i = 0; i < ran; ++i) {
        ++run.outcome.statementsRun;
        if (afterStatement) afterStatement();
      }
      if (!failedUnit) continue;
      TrapTryError(*error, run);
      undone = true;
      for (std::size_t i = *failedAt + 1; i < sent.size(); ++i)
        RunOne(sent[i].unit ? *sent[i].unit : *sent[i].stmt, run, /*guarded=*/false);
    }
    return undone;
  }

  // Forgets the writes sent ahead (an execution not yet sent never runs).
  void DropSent(Run& run) {
    bool anyUnit = false;
    for (const Run::Sent& x : run.sent) {
      x.st->Reset();
      x.st->ClearBindings();
      anyUnit = anyUnit || x.unit;
    }
    run.sent.clear();
    if (anyUnit && forgetSentUnits) forgetSentUnits();
  }

  void Execute(Stmt& s, Run& run) {
    switch (s.kind) {
      case StmtKind::Declare:
        for (const auto& d : s.columnDefs) run.vars[FoldName(d.name)] = Value();
        ++run.outcome.statementsRun;
        return;
      case StmtKind::Assign:
        CollectSent(run);
        Assign(s, run);
        ++run.outcome.statementsRun;
        return;
      case StmtKind::Try: RunTry(s, run); return;
      default: break;
    }
    CompiledStatement& c = Translate(s, run);
    const Translation& t = *c.translation;
    for (const auto& [table, structure] : c.dependencies)
      if (!parked.empty() && parked.count(table) && !(t.changesSchema && FoldName(t.schemaTable) == table))
        throw DatabaseError("no such table: " + table);
    const bool mayGoAhead = SendsAhead(c, t, run);
    if (!mayGoAhead) CollectSent(run);
    if (t.writes && beforeWrite) beforeWrite(WrittenTable(t));
    // Only inside a transaction: outside one the writes of a pipeline would commit or
    // fail together, where one after the other each commits on its own.
    if (mayGoAhead && !db.AutoCommit()) {
      Statement& st = *c.prepared[0];
      const auto& params = t.statements[0].params;
      try {
        BindAll(st, params, run);
        st.Send();
      } catch (...) {
        st.ClearBindings();
        throw;
      }
      run.sent.push_back({&s, &st});
      return;
    }
    CollectSent(run);
    const ParkedStep step = t.changesSchema && Parks(t.schemaTable) ? ParkedDdl(t) : ParkedStep::RunAll;
    if (step == ParkedStep::Done) {
      ++run.outcome.statementsRun;
      if (afterStatement) afterStatement();
      return;
    }
    for (const auto& [table, column] : t.lookupIndexes)
      db.Exec(printer->LookupIndex(table, column));
    const std::size_t n = t.statements.size();
    const std::size_t first = step == ParkedStep::InsertOnly ? n - 1 : 0;
    ResultSet result;
    // A statement printed as several is undone as a whole: under a savepoint inside a
    // transaction, else in a transaction of its own.
    const bool several = n - first > 1;
    const bool own = several && db.AutoCommit();
    if (several) db.Exec(own ? "BEGIN" : "SAVEPOINT qv_statement");
    try {
      for (std::size_t i = first; i < n; ++i)
        RunBackend(c, i, run, t.returnsRows && i + 1 == n ? &result : nullptr);
    } catch (...) {
      if (several) {
        try {
          db.Exec(own ? "ROLLBACK" : "ROLLBACK TO qv_statement; RELEASE qv_statement");
        } catch (const DatabaseError&) {
        }
      }
      if (first > 0) parked.emplace(FoldName(t.schemaTable), t.createdStructure);  // as if never made
      else if (t.changesSchema) SchemaChanged(t.schemaTable);
      throw;
    }
    if (several) db.Exec(own ? "COMMIT" : "RELEASE qv_statement");
    if (t.changesSchema && first == 0) SchemaChanged(t.schemaTable);
    if (t.returnsRows) {
      for (const auto& o : t.outputs) result.columns.push_back({o.name, o.type});
      run.outcome.lastSelect = std::move(result);
    }
    ++run.outcome.statementsRun;
    if (afterStatement) afterStatement();
  }

  // The table a writing statement writes: the one it creates or drops, or the target
  // of its INSERT, UPDATE or DELETE; "" when it names none.
  static std::string_view WrittenTable(const Translation& t) {
    return t.changesSchema ? std::string_view(t.schemaTable) : std::string_view(t.resolution.target.name);
  }

  enum class ParkedStep { Done, RunAll, InsertOnly };

  // Whether a DROP or CREATE of TABLE parks: a temporary table always; a permanent
  // one (the need script's work table, made again per raw material) where other
  // programs write the same database at the same time, because dropping and making
  // it takes a lock that shuts every other session out of the table and waits for
  // every one that reads it, once per raw material, where emptying it locks rows only.
  bool Parks(const std::string& table) const {
    return IsTempName(table) || !db.GetDialect().oneWriterExcludesAll;
  }

  // TABLE (the catalogue's spelling) as a statement names it.
  std::string TableSql(const std::string& table) const {
    return IsTempName(table) ? printer->TempTable(table) : QuoteName(table);
  }

  // DDL on a temporary table, with parking (see `parked`): Done when nothing more is to
  // run, InsertOnly for a SELECT ... INTO whose table is a parked one of the same
  // structure, else RunAll.
  ParkedStep ParkedDdl(const Translation& t) {
    const std::string folded = FoldName(t.schemaTable);
    const auto it = parked.find(folded);
    const bool isDrop = t.createdStructure.empty();
    if (isDrop) {
      if (it != parked.end()) {
        if (t.dropIfExists) return ParkedStep::Done;
        throw DatabaseError("no such table: " + t.schemaTable);
      }
      if (Structure(folded) == "-") {
        if (t.dropIfExists) return ParkedStep::RunAll;
        // Said here: the database would name the table with its internal "temp." prefix.
        throw DatabaseError("no such table: " + t.schemaTable);
      }
      db.Exec("DELETE FROM " + TableSql(catalog.FindTable(folded)->name));
      parked.emplace(folded, Structure(folded));
      return ParkedStep::Done;
    }
    if (it == parked.end()) return ParkedStep::RunAll;
    const bool same = it->second == t.createdStructure;
    parked.erase(it);
    if (same) {
      // CREATE TABLE: the emptied table is the new one. SELECT ... INTO: insert only.
      return t.statements.size() == 1 ? ParkedStep::Done : ParkedStep::InsertOnly;
    }
    const TableInfo* info = catalog.FindTable(folded);
    db.Exec("DROP TABLE " + TableSql(info ? info->name : t.schemaTable));
    SchemaChanged(t.schemaTable);
    return ParkedStep::RunAll;
  }

  void RunTry(Stmt& s, Run& run) {
    if (SendTryAhead(s, run)) return;
    CollectSent(run);
    ++run.tryDepth;
    struct Leave {
      int& depth;
      ~Leave() { --depth; }
    } leave{run.tryDepth};
    try {
      RunBlock(s.body, run, /*guarded=*/true);
    } catch (const DatabaseError& e) {
      // A TRY block traps a failing statement, never an error after which the
      // database may have undone work: that one ends the script. A conflict with
      // another session (deadlock) is not the statement's fault: it goes on to the
      // guarded unit around the script, which runs the unit again.
      if (e.Fatal() || e.Conflict()) throw;
      TrapTryError(e, run);
      RunBlock(s.handler, run);
    }
  }

  // Counts E as the failure of a TRY block's statement, trapped.
  void TrapTryError(const DatabaseError& e, Run& run) {
    if (tryErrorCheck) tryErrorCheck();
    ++tryFailures;
    ++run.outcome.failedInTry;
    run.outcome.tryErrors.push_back(e.what());
    if (IsUncomputedFigure(e)) run.outcome.uncomputedFigures.push_back(e.what());
  }

  // GUARDED: each statement is a guarded unit of the connection (the body of a TRY).
  void RunBlock(std::vector<StmtPtr>& stmts, Run& run, bool guarded = false) {
    for (auto& s : stmts) RunOne(*s, run, guarded);
  }

  void RunOne(Stmt& s, Run& run, bool guarded) {
    if (s.kind == StmtKind::Try) {
      RunTry(s, run);
      return;
    }
    try {
      if (guarded && beginGuard) {
        beginGuard();
        try {
          Execute(s, run);
        } catch (...) {
          endGuard(true);
          throw;
        }
        endGuard(false);
      } else {
        Execute(s, run);
      }
    } catch (const DatabaseError& e) {
      // A write sent ahead that failed is the cause of whatever failed after it. Where
      // it was a TRY block sent as a unit, undone alone, this statement met only the
      // transaction that failure had aborted: it runs again.
      if (CollectSent(run)) {
        RunOne(s, run, guarded);
        return;
      }
      if (e.StatementNumber() != 0) throw;
      throw e.At(StatementText(s, run), s.number);
    }
  }

  // Remembers ENTRY (just looked up for the text of skeleton KEY with RUNS) for the
  // texts of the same skeleton, when every run is a whole-number token of its own.
  void RememberSkeleton(const std::string& key, const std::vector<NumberRun>& runs, const TextEntry& entry) {
    const std::vector<Token>& tokens = *entry.tokens;
    SkeletonEntry s;
    s.entry = entry;
    s.structuralRuns.resize(runs.size());
    std::size_t r = 0;
    for (std::size_t i = 0; i < tokens.size(); ++i) {
      const Token& t = tokens[i];
      if (r < runs.size() && runs[r].begin < t.begin) return;  // a run inside a token
      const bool isRun = r < runs.size() && runs[r].begin == t.begin;
      if (isRun && (t.kind != TokenKind::Integer || t.end != runs[r].end)) return;
      if (t.IsLiteral()) {
        s.literalTokens.push_back(i);
        s.runOfLiteral.push_back(isRun ? static_cast<int>(r) : -1);
      }
      if (isRun) {
        const auto& structural = entry.script->script.structuralTokens;
        if (std::find(structural.begin(), structural.end(), i) != structural.end()) s.structuralRuns[r] = t.text;
        ++r;
      }
    }
    if (r != runs.size()) return;
    if (skeletons.size() >= kMaxCachedShapes) {
      skeletons.clear();
      skeletonsOfScript.clear();
    }
    std::deque<std::string>& kept = skeletonsOfScript[entry.script.get()];
    if (kept.size() >= kSkeletonsPerScript) {
      skeletons.erase(kept.front());
      kept.pop_front();
    }
    kept.push_back(key);
    skeletons.insert_or_assign(key, std::move(s));
  }

  // Sets up RUN for TEXT from the entry of its skeleton; false, with RUN untouched,
  // when a run the parser read as structure has other digits (the text must then be
  // parsed on its own).
  static bool FromSkeleton(const SkeletonEntry& s, std::string_view text, const std::vector<NumberRun>& runs,
                           Run& run) {
    for (std::size_t r = 0; r < runs.size(); ++r)
      if (!s.structuralRuns[r].empty() && text.substr(runs[r].begin, runs[r].end - runs[r].begin) != s.structuralRuns[r])
        return false;
    const std::vector<Token>& tokens = *s.entry.tokens;
    run.tokens = &tokens;
    run.patched.reserve(runs.size());
    std::ptrdiff_t total = 0;
    for (std::size_t k = 0; k < s.literalTokens.size(); ++k) {
      const Token& cached = tokens[s.literalTokens[k]];
      const int r = s.runOfLiteral[k];
      if (r < 0) {
        run.literals.push_back(&cached);
        continue;
      }
      const NumberRun& now = runs[static_cast<std::size_t>(r)];
      Token& t = run.patched.emplace_back(cached);
      t.text.assign(text.substr(now.begin, now.end - now.begin));
      total += static_cast<std::ptrdiff_t>(now.end - now.begin) - static_cast<std::ptrdiff_t>(cached.end - cached.begin);
      run.shifts.emplace_back(cached.end, total);
      run.literals.push_back(&t);
    }
    return true;
  }

  ScriptOutcome ExecuteText(std::string_view text) {
    Run run;
    run.source = text;
    // The entry holds the script and the tokens: a statement may clear the caches.
    TextEntry entry;
    const bool skeleton = NumberSkeleton(text, skeletonKey, skeletonRuns) && !skeletonRuns.empty();
    if (skeleton) {
      const auto it = skeletons.find(skeletonKey);
      if (it != skeletons.end() && FromSkeleton(it->second, text, skeletonRuns, run)) entry = it->second.entry;
    }
    if (!entry.script) {
      entry = Lookup(text);
      if (skeleton) RememberSkeleton(skeletonKey, skeletonRuns, entry);
      run.tokens = entry.tokens.get();
      for (const Token& t : *entry.tokens)
        if (t.IsLiteral()) run.literals.push_back(&t);
    }
    run.script = entry.script.get();
    try {
      RunBlock(entry.script->script.statements, run);
      CollectSent(run);
    } catch (...) {
      DropSent(run);  // nothing sent ahead outlives the run unanswered
      throw;
    }
    return std::move(run.outcome);
  }
};

ScriptEngine::ScriptEngine(Database& db, Catalog& catalog, std::unique_ptr<BackendPrinter> printer)
    : impl_(std::make_unique<Impl>(db, catalog, std::move(printer))) {}
ScriptEngine::~ScriptEngine() = default;

void ScriptEngine::Prepare(std::string_view text) { impl_->Lookup(text); }

ScriptOutcome ScriptEngine::Execute(std::string_view text) { return impl_->ExecuteText(text); }

void ScriptEngine::SetWriteHooks(std::function<void(std::string_view table)> beforeWrite,
                                 std::function<void()> afterStatement) {
  impl_->beforeWrite = std::move(beforeWrite);
  impl_->afterStatement = std::move(afterStatement);
}

void ScriptEngine::SetGuardHooks(std::function<void()> begin, std::function<void(bool)> end) {
  impl_->beginGuard = std::move(begin);
  impl_->endGuard = std::move(end);
}

void ScriptEngine::SetTryErrorCheck(std::function<void()> check) { impl_->tryErrorCheck = std::move(check); }

void ScriptEngine::SetSentUnitHooks(std::function<bool()> begin, std::function<void(std::optional<std::size_t>)> settle,
                                    std::function<void()> forget) {
  impl_->beginSentUnit = std::move(begin);
  impl_->settleSentUnits = std::move(settle);
  impl_->forgetSentUnits = std::move(forget);
}

std::int64_t ScriptEngine::TryFailureCount() const { return impl_->tryFailures; }

}  // namespace quorvane::db::sql
