// quorvane-db: the companion tool of the integrity run.
//
//   quorvane-db create URI                      a new database with the full schema
//   quorvane-db check URI                       does the database have what the run needs?
//   quorvane-db sample URI [--orders N] [--seed S] [--pad]   a new database full of sample data
//   quorvane-db sql URI [FILE]                  run a script in the run's SQL dialect
//   quorvane-db copy FROM TO                    every table of the conventions, FROM into TO
//
// URIs are SQLite files or postgresql:// servers. create and sample never touch an
// existing file, nor a server database that holds any of the tables; check and sql
// never create one.
// Exit codes: 0 ok, 1 failure (including check finding problems), 2 usage error.
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <string>

#include <CLI/CLI.hpp>
#include <fmt/format.h>

#include "db/DatabaseError.h"
#include "db/DatabaseFactory.h"
#include "db/DatabaseUri.h"
#include "tools/DatabaseCopy.h"
#include "tools/NewDatabase.h"
#include "tools/PaddedText.h"
#include "tools/SampleData.h"
#include "db/SchemaCheck.h"
#ifdef QUORVANE_HAVE_SQL_CONSOLE
#include "tools/SqlConsole.h"
#endif

namespace {

constexpr int kExitOk = 0;
constexpr int kExitFailure = 1;
constexpr int kExitUsage = 2;

namespace fs = std::filesystem;
using quorvane::db::DatabaseError;

// A usage problem found after parsing (a URI we cannot serve).
struct UsageError {
  std::string message;
};

using quorvane::db::DatabaseUri;

// Relative paths are resolved against the working directory. Text that does not parse becomes a
// UsageError (exit 2) carrying the parser's own message, or "not a database URI: " plus the text
// when the parser gave none.
DatabaseUri ParseUri(const std::string& uriText) {
  std::string error;
  const auto uri = quorvane::db::ParseDatabaseUri(uriText, fs::current_path().string(), &error);
  if (!uri) throw UsageError{error.empty() ? "not a database URI: " + uriText : error};
  return *uri;
}

// Only a postgresql URI counts as a server; every other parsed URI is handled as a SQLite file at
// uri.path.
bool IsServer(const DatabaseUri& uri) { return uri.scheme == DatabaseUri::Scheme::Postgresql; }

// A server database that cannot be reached or logged into is the user's to fix: one
// line (the password never shown), exit 2.
std::unique_ptr<quorvane::db::Database> OpenServer(const DatabaseUri& uri, quorvane::db::OpenMode mode) {
  try {
    return quorvane::db::OpenDatabase(uri, mode);
  } catch (const DatabaseError& e) {
    // These are the SQLSTATE connection-exception and authorization classes and the
    // no-such-database code. They become one-line usage errors (exit 2); any other DatabaseError
    // is rethrown unchanged and exits 1.
    if (e.SqlState().starts_with("08") || e.SqlState().starts_with("28") || e.SqlState() == "3D000")
      throw UsageError{e.what()};
    throw;
  }
}

// Throws when URI names a file that is not there (a server database is found by opening it).
void RequireFile(const DatabaseUri& uri) {
  // exists with an error_code never throws. When the lookup fails it returns false, so the file is
  // reported missing and the system's reason is added in parentheses.
  std::error_code lookup;  // set when the system cannot look the path up (a name too long)
  if (!IsServer(uri) && !fs::exists(uri.path, lookup))
    throw DatabaseError("database not found: " + uri.path + (lookup ? " (" + lookup.message() + ")" : ""));
}

// An existing database: a file that is there, or a server database.
std::unique_ptr<quorvane::db::Database> OpenExisting(const DatabaseUri& uri, quorvane::db::OpenMode mode) {
  // A server is opened through OpenServer so that reach and login failures count as usage errors.
  // A SQLite path must exist first, so a missing file is reported as not found before OpenDatabase
  // is ever called.
  if (IsServer(uri)) return OpenServer(uri, mode);
  RequireFile(uri);
  return quorvane::db::OpenDatabase(uri, mode);
}

int Create(const std::string& uriText) {
  const DatabaseUri uri = ParseUri(uriText);
  // A server database is opened in Create mode and given the schema in place; a file is left
  // wholly to CreateWithSchema. "created" is printed only when neither throws.
  if (IsServer(uri)) {
    const auto database = OpenServer(uri, quorvane::db::OpenMode::Create);
    quorvane::tools::CreateConventionSchema(uri, *database);
  } else {
    quorvane::tools::CreateWithSchema(uri.path);
  }
  std::cout << "created " << uri.Display() << "\n";
  return kExitOk;
}

// What check tells besides problems: trailing blanks in the run's text columns (the
// run ignores them; a server database is not surveyed for them) and text indexes its
// lookups cannot use.
void PrintTextInformation(quorvane::db::Database& database, bool server) {
  std::int64_t values = 0;
  // The trailing-blank survey runs on SQLite files only. A server gets an empty list, so the total
  // stays zero and no blank report is printed.
  const auto counts = server ? std::vector<quorvane::tools::TrailingBlankCount>{}
                             : quorvane::tools::CountTrailingBlanks(database);
  for (const auto& c : counts) values += c.values;
  // The per-table lines appear only when the summed total is above zero. Tables with 3 and 0
  // values print the header with 3, then both rows.
  if (values > 0) {
    std::cout << fmt::format("information: {} text values carry trailing blanks, which the run ignores:\n", values);
    for (const auto& c : counts)
      std::cout << fmt::format("  {:<12} {:>10} values in {} column{}\n", c.table, c.values, c.columns,
                               c.columns == 1 ? "" : "s");
  }
  const auto uncollated = quorvane::tools::IndexesWithoutTextCollation(database);
  if (!uncollated.empty()) {
    // fmt::runtime is needed because the format string is chosen at run time by the ternary, which
    // fmt's compile-time check cannot accept. Both texts take the same two arguments: the count
    // and the plural suffix.
    std::cout << fmt::format(
        fmt::runtime(server ? "information: {} text column{} of indexes have no companion index under the text rule; results "
                 "are right, but the run's text lookups cannot use them (give each index INDEX a companion "
                 "INDEX_text_rule on the same keys, each text key written rtrim(key, ' ') COLLATE \"C\", as "
                 "quorvane-db create makes it):\n"
               : "information: {} text column{} of indexes lack COLLATE RTRIM; results are right, but the run's "
                 "text lookups cannot use them (recreate them with the collation):\n"),
        uncollated.size(), uncollated.size() == 1 ? "" : "s");
    for (const auto& u : uncollated) std::cout << "  " << u << "\n";
  }
}

int Check(const std::string& uriText) {
  const DatabaseUri uri = ParseUri(uriText);
  const std::string path = uri.Display();
  const auto database = OpenExisting(uri, quorvane::db::OpenMode::ReadOnly);
  // The database is opened read-only. The text information is printed before the verdict, so a
  // database with problems still gets it; problems give exit 1 after the count line.
  const auto problems = quorvane::db::CheckAgainstSchema(*database);
  PrintTextInformation(*database, IsServer(uri));
  if (problems.empty()) {
    std::cout << "ok: " << path << " has every table, column and index the run needs\n";
    return kExitOk;
  }
  for (const auto& p : problems) std::cout << p << "\n";
  std::cout << fmt::format("{} problem{} in {}\n", problems.size(), problems.size() == 1 ? "" : "s", path);
  return kExitFailure;
}

// Progress on stderr: rewritten in place on a terminal, a line per tenth otherwise.
class ProgressPrinter {
 public:
  // isatty is asked once, so the choice between in-place and line-per-tenth output holds for the
  // printer's whole life.
  ProgressPrinter() : tty_(::isatty(STDERR_FILENO) != 0) {}

  void operator()(const std::string& stage, std::int64_t done, std::int64_t total) {
    // A total of zero counts as complete (100%) instead of dividing by zero. done * 100 is
    // computed in 64 bits.
    const int percent = total > 0 ? static_cast<int>(done * 100 / total) : 100;
    if (tty_) {
      // On a terminal every call rewrites the line after a carriage return. The newline is added
      // only when done reaches total, so the next stage starts on a fresh line.
      std::cerr << fmt::format("\r{:<16} {:>10}/{:<10} {:3}%", stage, done, total, percent)
                << (done >= total ? "\n" : "") << std::flush;
      return;
    }
    // A new stage resets lastTenth_, so the first call of each stage always prints.
    if (stage != stage_) {
      stage_ = stage;
      lastTenth_ = -1;
    }
    // With a total of 1000, calls at 0, 95, 100 and 250 print for 0 (tenth 0), 100 (tenth 1) and
    // 250 (tenth 2). 95 shares tenth 0 and is skipped; completion always prints.
    if (percent / 10 != lastTenth_ || done >= total) {
      lastTenth_ = percent / 10;
      std::cerr << fmt::format("{}: {}/{} ({}%)\n", stage, done, total, percent);
    }
  }

 private:
  bool tty_;
  std::string stage_;
  // -1 never equals a computed tenth, which forces the first line out.
  int lastTenth_ = -1;
};

// Declared ahead so that Sample can copy its generated file into a server.
int Copy(const std::string& fromText, const std::string& toText);

int Sample(const std::string& uriText, const quorvane::tools::SampleOptions& options) {
  const DatabaseUri uri = ParseUri(uriText);
  if (IsServer(uri)) {
    // Generated into a file of its own first, then copied to the server.
    const fs::path folder = fs::temp_directory_path() / ("quorvane-sample-" + std::to_string(::getpid()));
    fs::create_directories(folder);
    // The destructor removes the folder on every way out of this branch, after Copy returns or
    // throws. Removal errors are ignored so they cannot replace the result.
    struct Cleanup {
      fs::path folder;
      ~Cleanup() {
        std::error_code ignored;
        fs::remove_all(folder, ignored);
      }
    } cleanup{folder};
    const std::string file = (folder / "sample.db").string();
    // The path given to this recursive call parses as a SQLite file, so it takes the file branch
    // below. A nonzero result is returned without copying.
    if (const int rc = Sample(file, options); rc != kExitOk) return rc;
    return Copy(file, uriText);
  }
  const std::string path = uri.path;
  ProgressPrinter printer;
  const auto start = std::chrono::steady_clock::now();
  // CreateSampleDatabase both makes and fills the file. Every stage reaches the one printer, whose
  // stage tracking resets its tenths.
  const auto summary = quorvane::tools::CreateSampleDatabase(
      path, options, [&](const std::string& stage, std::int64_t done, std::int64_t total) {
        printer(stage, done, total);
      });
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  // The base date is printed because the sample's dates cluster around it, and the run must be
  // given it as --today to treat the data as current.
  std::cout << fmt::format("created {} with sample data (seed {}), dated around {}: run it with --today {} --today-far\n",
                           path, options.seed, summary.baseDate.ToIso(), summary.baseDate.ToIso());
  for (const auto& [table, rows] : summary.rows) std::cout << fmt::format("  {:<12} {:>10} rows\n", table, rows);
  if (options.pad)
    std::cout << fmt::format("{} text values padded with blanks to their declared widths\n", summary.paddedValues);
  // file_size is read after CreateSampleDatabase has committed and closed the database.
  std::cout << fmt::format("{:.1f} s, {:.1f} MB\n", seconds,
                           static_cast<double>(fs::file_size(path)) / (1024.0 * 1024.0));
  return kExitOk;
}

int Copy(const std::string& fromText, const std::string& toText) {
  const DatabaseUri fromUri = ParseUri(fromText);
  const DatabaseUri toUri = ParseUri(toText);
  const auto from = OpenExisting(fromUri, quorvane::db::OpenMode::ReadOnly);
  // A new SQLite file is made; an existing one, or a server database, must not hold rows yet.
  std::unique_ptr<quorvane::db::Database> to;
  if (IsServer(toUri)) {
    to = OpenServer(toUri, quorvane::db::OpenMode::Create);
  } else {
    std::error_code lookup;
    // An existing SQLite target is opened for writing and an absent one is created. Refusing
    // tables that already hold rows is left to CopyConventionTables.
    to = fs::exists(toUri.path, lookup) ? quorvane::db::OpenDatabase(toUri, quorvane::db::OpenMode::ReadWrite)
                                        : quorvane::db::OpenDatabase(toUri, quorvane::db::OpenMode::Create);
  }
  ProgressPrinter printer;
  const auto start = std::chrono::steady_clock::now();
  const auto copied = quorvane::tools::CopyConventionTables(
      *from, toUri, *to, [&](const std::string& table, std::int64_t done, std::int64_t total) {
        printer(table, done, total);
      });
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  // Printed only after every table has been copied. copied pairs each table with its row count.
  std::cout << "copied " << fromUri.Display() << " to " << toUri.Display() << "\n";
  for (const auto& [table, rows] : copied) std::cout << fmt::format("  {:<12} {:>10} rows\n", table, rows);
  std::cout << fmt::format("{:.1f} s\n", seconds);
  return kExitOk;
}

#ifdef QUORVANE_HAVE_SQL_CONSOLE
int Sql(const std::string& uriText, const std::string& file) {
  const DatabaseUri path = ParseUri(uriText);
  RequireFile(path);
  // No FILE, or "-", reads the script from standard input.
  if (file.empty() || file == "-") return quorvane::RunSqlConsole(path, std::cin, std::cout, std::cerr);
  std::error_code ignored;
  // A directory gets its own message before any stream is opened. Any other file that cannot be
  // opened is also a usage error.
  if (fs::is_directory(file, ignored)) throw UsageError{"cannot read " + file + ": is a directory"};
  std::ifstream script(file);
  if (!script) throw UsageError{"cannot read " + file};
  return quorvane::RunSqlConsole(path, script, std::cout, std::cerr);
}
#endif

}  // namespace

int main(int argc, char** argv) {
  CLI::App app{
      "quorvane-db: create, check and fill databases for the Quorvane integrity run.\n"
      "A URI is sqlite:PATH or a bare PATH (relative to the working directory), or\n"
      "postgresql://[user@]host[:port]/database (the password from ~/.pgpass or PGPASSWORD).\n"
      "Exit codes: 0 ok, 1 failure (check: something is missing), 2 usage error."};
  // Exactly one subcommand is accepted, which is why every subcommand can bind its first argument
  // to the one shared uri string.
  app.require_subcommand(1);

  std::string uri;
  auto* create = app.add_subcommand(
      "create", "Create a new database with every table, column and index of the schema. "
                "Refuses a file that already exists.");
  create->add_option("URI", uri, "the database to create")->required();

  auto* check = app.add_subcommand(
      "check", "Compare an existing database with the schema and list every missing table, column and "
               "index and every column of an incompatible kind (extra ones are fine). Never creates a file. "
               "Exit 1 when anything is missing. For information (never an error), it also counts the text "
               "values that carry trailing blanks and lists text columns of indexes without COLLATE RTRIM.");
  check->add_option("URI", uri, "the database to check")->required();

  quorvane::tools::SampleOptions sampleOptions;
  auto* sample = app.add_subcommand(
      "sample", "Create a new database (refusing an existing file) and fill it with realistic sample data: "
                "about 20 order rolls per order, with customers, shipments, invoices, cash, purchasing and raw "
                "materials to match. The same seed gives the same data; dates lie around a base date derived "
                "from the seed, which is printed at the end. Progress goes to stderr.");
  sample->add_option("URI", uri, "the database to create")->required();
  // CLI11 limits orders to 0 through 5000000 at parse time; zero is allowed.
  sample->add_option("--orders", sampleOptions.orders, "number of orders (default 2000)")
      ->check(CLI::Range(0, 5000000));
  sample->add_option("--seed", sampleOptions.seed, "random seed (default 1)");
  sample->add_flag("--pad", sampleOptions.pad,
                   "store every text value padded with blanks to its column's declared width, as many sites' "
                   "programs do; the run gives the same figures as without");
  sample->add_option("--serial", sampleOptions.serial,
                     "installation identifier stored in System.Serial, which selects the site profile "
                     "(default " + sampleOptions.serial + ", which matches no site profile)");

  std::string copyTo;
  auto* copy = app.add_subcommand(
      "copy", "Copy every table of the conventions from one database to another (SQLite or PostgreSQL, "
              "either way): the columns both have, in row order, streamed (COPY on PostgreSQL). The target "
              "gets the schema when it has none of the tables; a target table that already holds rows is "
              "refused. Progress goes to stderr.");
  // FROM shares uri with the other subcommands; TO has its own string.
  copy->add_option("FROM", uri, "the database to copy")->required();
  copy->add_option("TO", copyTo, "the database to copy into")->required();

  std::string file;
  CLI::App* sql = nullptr;
#ifdef QUORVANE_HAVE_SQL_CONSOLE
  sql = app.add_subcommand("sql", "Run a script in the run's SQL dialect against an existing database "
                                  "(never creates one), with no transaction around it, and print the result "
                                  "of its last SELECT.");
  sql->add_option("URI", uri, "the database")->required();
  sql->add_option("FILE", file, "the script (default: standard input)");
#endif

  try {
    app.parse(argc, argv);
  } catch (const CLI::ParseError& e) {
    // app.exit prints the help or the parse error. It returns 0 for a help request, kept as
    // success; every other parse failure becomes exit 2.
    const int rc = app.exit(e);
    return rc == 0 ? kExitOk : kExitUsage;
  }

  try {
    if (create->parsed()) return Create(uri);
    if (check->parsed()) return Check(uri);
    if (sample->parsed()) return Sample(uri, sampleOptions);
    if (copy->parsed()) return Copy(uri, copyTo);
#ifdef QUORVANE_HAVE_SQL_CONSOLE
    if (sql && sql->parsed()) return Sql(uri, file);
#endif
    (void)sql;
    (void)file;
  } catch (const UsageError& e) {
    // UsageError exits 2, while DatabaseError and any other std::exception exit 1. Each is printed
    // as one line prefixed with the tool's name.
    std::cerr << "quorvane-db: " << e.message << "\n";
    return kExitUsage;
  } catch (const DatabaseError& e) {
    std::cerr << "quorvane-db: " << e.what() << "\n";
    return kExitFailure;
  } catch (const std::exception& e) {
    std::cerr << "quorvane-db: " << e.what() << "\n";
    return kExitFailure;
  }
  // Reached only when no branch above ran for the parsed subcommand.
  return kExitUsage;
}
