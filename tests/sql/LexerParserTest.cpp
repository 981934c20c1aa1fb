// Lexer and parser: token forms, syntax-error positions, and parse -> print -> parse.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "db/DatabaseError.h"
#include "db/SqlQuote.h"
#include "db/sql/Ast.h"
#include "db/sql/Lexer.h"
#include "db/sql/NumberSkeleton.h"
#include "db/sql/Parser.h"

namespace quorvane::db::sql {
namespace {

// Renders tokens as space-separated "kind:text" pairs and stops at the End token, so "a<>b"
// becomes "id:a op:<> id:b"; any kind not listed here, punctuation included, is shown as "op".
std::string Describe(const std::vector<Token>& tokens) {
  std::string out;
  for (const Token& t : tokens) {
    if (t.kind == TokenKind::End) break;
    const char* k = t.kind == TokenKind::Identifier         ? "id"
                    : t.kind == TokenKind::QuotedIdentifier ? "qid"
                    : t.kind == TokenKind::String           ? "str"
                    : t.kind == TokenKind::Integer          ? "int"
                    : t.kind == TokenKind::Real             ? "real"
                                                            : "op";
    // The separator goes only between entries, so the first pair has no leading space.
    out += std::string(out.empty() ? "" : " ") + k + ":" + t.text;
  }
  return out;
}

// The cases show that a leading '#' stays part of an identifier, that brackets and double quotes
// both give a quoted identifier, that a doubled quote collapses to one, that "7." is a real, and
// that all three comment forms are skipped.
TEST(Lexer, TokenForms) {
  struct {
    const char* source;
    const char* tokens;
  } cases[] = {
      {"select \"Order\", [Code], #Aging", "id:select qid:Order op:, qid:Code op:, id:#Aging"},
      {"'it''s' 'a\"b'", "str:it's str:a\"b"},
      {"12 1.50 .5 3e2 7.", "int:12 real:1.50 real:.5 real:3e2 real:7."},
      {"a<>b != c <= >= || = <", "id:a op:<> id:b op:!= id:c op:<= op:>= op:|| op:= op:<"},
      {"x // note\n-- other\n/* block\n */ y", "id:x id:y"},
      {"R.\"Hold\"", "id:R op:. qid:Hold"},
      {"\"a\"\"b\"", "qid:a\"b"},
  };
  for (const auto& c : cases) EXPECT_EQ(Describe(Tokenize(c.source)), c.tokens) << c.source;
}

TEST(Lexer, PositionsCountLinesAndColumns) {
  const auto t = Tokenize("select\n  x,\n\t'y'");
  // This guards the indexing below, because select, x, ',' and 'y' are four tokens.
  ASSERT_GE(t.size(), 4u);
  EXPECT_EQ(t[1].line, 2);
  EXPECT_EQ(t[1].column, 3);
  EXPECT_EQ(t[3].line, 3);
  EXPECT_EQ(t[3].column, 2);
}

TEST(Lexer, ShapeIgnoresLiteralValuesOnly) {
  EXPECT_EQ(ShapeKey(Tokenize("Set SelCode = 12;")), ShapeKey(Tokenize("Set SelCode = 98765;")));
  EXPECT_EQ(ShapeKey(Tokenize("x = 'a'")), ShapeKey(Tokenize("x = 'bcd'")));
  EXPECT_NE(ShapeKey(Tokenize("x = 1")), ShapeKey(Tokenize("x = 1.5")));
  EXPECT_NE(ShapeKey(Tokenize("x = 1")), ShapeKey(Tokenize("x = '1'")));
  EXPECT_NE(ShapeKey(Tokenize("x = 1")), ShapeKey(Tokenize("y = 1")));
}

// Quoted names and text values are written with their quote character doubled, and
// the lexer reads them back as exactly what was quoted.
TEST(SqlQuote, DoublesItsQuoteAndReadsBack) {
  const struct {
    const char* raw;
    const char* text;
    const char* name;
  } cases[] = {
      {"", "''", "\"\""},
      {"03/14/2024", "'03/14/2024'", "\"03/14/2024\""},
      {"14'03'2024", "'14''03''2024'", "\"14'03'2024\""},
      {"'", "''''", "\"'\""},
      {"a\"b", "'a\"b'", "\"a\"\"b\""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(db::QuoteText(c.raw), c.text) << c.raw;
    EXPECT_EQ(db::QuoteName(c.raw), c.name) << c.raw;
    // The first token of the quoted text must be a String whose text is the raw value with the
    // quotes removed and the doubled quotes collapsed. For the empty case, '' reads as an empty
    // String.
    const auto text = Tokenize(db::QuoteText(c.raw));
    EXPECT_EQ(text[0].kind, TokenKind::String);
    EXPECT_EQ(text[0].text, c.raw);
    if (*c.raw) {  // an empty quoted name is not a name
      const auto name = Tokenize(db::QuoteName(c.raw));
      EXPECT_EQ(name[0].kind, TokenKind::QuotedIdentifier);
      EXPECT_EQ(name[0].text, c.raw);
    }
  }
}

// The skeleton cuts out exactly the digit runs the lexer reads as whole numbers of
// their own, and every run it cuts out is one such token.
TEST(NumberSkeleton, CutsOutStandAloneWholeNumbersOnly) {
  // The "-" cases are an unclosed string, an unclosed block comment and a control character, where
  // NumberSkeleton returns false.
  const struct {
    const char* text;
    const char* runs;  // the cut-out digits, comma-separated; "-" when no skeleton
  } cases[] = {
      {"select a from t where b = 12 and c=7", "12,7"},
      {"x = -3 + (40)*5", "3,40,5"},
      {"Sub2 = 1 and #t1.a = L1P", "1"},
      {"x = '12' and \"c 3\" = [4] and y = 'it''s 5'", ""},
      {"x = 1 // 2\n-- 3\n/* 4 */ + 5", "1,5"},
      {"x = 1.5 + .5 + 1e5 + 2E-3 + 12abc + t.3", ""},
      {"CAST(x AS CHAR(40))", "40"},
      {"x = 'open", "-"},
      {"x = 1 /* open", "-"},
      {"x = 1 + '\x01'", "-"},
  };
  for (const auto& c : cases) {
    std::string key;
    std::vector<NumberRun> runs;
    const std::string_view text = c.text;
    // On failure the runs are not inspected.
    if (!NumberSkeleton(text, key, runs)) {
      EXPECT_STREQ(c.runs, "-") << c.text;
      continue;
    }
    std::string got;
    // Runs are half-open offsets into text, and the sign before a number is not part of its run:
    // "x = -3" cuts out just "3". Digits inside names (Sub2, #t1, L1P), strings, brackets,
    // comments, reals, 12abc and t.3 are never cut.
    for (const auto& r : runs) got += (got.empty() ? "" : ",") + std::string(text.substr(r.begin, r.end - r.begin));
    EXPECT_EQ(got, c.runs) << c.text;
    // Each run is an Integer token of the lexer with the same extent.
    const auto tokens = Tokenize(text);
    for (const auto& r : runs) {
      // This finds the lexer token that starts where the run starts, and then checks its kind and
      // end.
      const auto t = std::find_if(tokens.begin(), tokens.end(), [&](const Token& k) { return k.begin == r.begin; });
      ASSERT_NE(t, tokens.end()) << c.text;
      EXPECT_EQ(t->kind, TokenKind::Integer) << c.text;
      EXPECT_EQ(t->end, r.end) << c.text;
    }
  }
}

// The helper fails the test if no skeleton is made. Keys match only when two texts differ in the
// values of standalone integers; whitespace, 7 against 7.0, string contents and digits in names
// all change the key.
TEST(NumberSkeleton, SameKeyOnlyWhenTextsDifferInThoseDigits) {
  auto key = [](std::string_view text) {
    std::string k;
    std::vector<NumberRun> runs;
    EXPECT_TRUE(NumberSkeleton(text, k, runs)) << text;
    return k;
  };
  EXPECT_EQ(key("R.\"Order\"=7 and x = 'a'"), key("R.\"Order\"=123456 and x = 'a'"));
  EXPECT_NE(key("x = 7 and y = 'a'"), key("x = 7 and y = 'b'"));
  EXPECT_NE(key("x = 7"), key("x = 7.0"));
  EXPECT_NE(key("x = 7"), key("x =  7"));
  EXPECT_NE(key("Sub2 = 1"), key("Sub3 = 1"));
}

// The position is where the parser noticed the error. Column 14 lies just past the 13-character
// "select a from", column 20 is "wher", column 8 is the unclosed quote, column 15 is END in a TRY
// without CATCH, and column 17 is RIGHT, which the parser refuses.
TEST(Parser, SyntaxErrorsNameTheirPosition) {
  struct {
    const char* script;
    const char* position;
  } cases[] = {
      {"select a from", "line 1, column 14"},
      {"select a,\nfrom t", "line 2, column 1"},
      {"update t set x = 1 wher y = 2", "line 1, column 20"},
      {"select 'abc", "line 1, column 8"},
      {"select a from t;\n\nbogus statement", "line 3, column 1"},
      {"TRY select 1; END TRY", "line 1, column 15"},
      {"select (1 + 2 from t", "line 1, column 15"},
      {"/* never closed", "line 1, column 1"},
      {"select a from t RIGHT JOIN u ON 1 = 1", "line 1, column 17"},
  };
  for (const auto& c : cases) {
    try {
      ParseScript(c.script);
      // ADD_FAILURE, unlike FAIL, lets the loop go on to the remaining cases.
      ADD_FAILURE() << "no error for: " << c.script;
    } catch (const DatabaseError& e) {
      EXPECT_NE(std::string(e.what()).find(c.position), std::string::npos) << c.script << " -> " << e.what();
      EXPECT_NE(std::string(e.what()).find("syntax error"), std::string::npos) << e.what();
    }
  }
}

// Numbers follow source order and go into TRY bodies. The TRY statement itself takes none, since
// its body starts at 2 and the assignment after it is 3. The ';' after END TRY adds no statement.
TEST(Parser, StatementsAreNumberedInOrder) {
  Script s = ParseScript("DECLARE x INTEGER; TRY DROP TABLE #t; CATCH ALL END TRY; x = 1; select x");
  ASSERT_EQ(s.statements.size(), 4u);
  EXPECT_EQ(s.statements[0]->number, 1);
  EXPECT_EQ(s.statements[1]->kind, StmtKind::Try);
  EXPECT_EQ(s.statements[1]->body[0]->number, 2);
  EXPECT_EQ(s.statements[2]->kind, StmtKind::Assign);
  EXPECT_EQ(s.statements[2]->number, 3);
  EXPECT_EQ(s.statements[3]->number, 4);
  EXPECT_EQ(s.statementCount, 4);
}

// Printing a parsed script and parsing the print gives the same tree, printed the same.
TEST(Parser, ParsePrintParse) {
  // The scripts mix keyword case, bracketed and double-quoted names, reserved words used as names
  // (Order, Select, Date, Desc, End), doubled quotes in strings, CASE forms, UNION, INTO and
  // multi-row VALUES.
  const char* scripts[] = {
      "Select  count(*) as Rolls,Sum(R.\"Imp\") as RImp From OrderRolls R Where (R.\"Order\" = 12)and "
      "((R.\"Hold\" is NULL) or (R.\"Hold\" = False)) and (type='P') and ((R.\"Roll\" <> 55555))",
      "CREATE TABLE #Aging ([Code] INTEGER, [Balance] MONEY, [Name] CHAR(20)); Insert INTO #Aging Select "
      "I.\"Code\", Sum(IIF((I.\"Date\" <='03/14/2024'), I.\"Balance\",0)) as TotBal From InHead I Group By "
      "I.\"Code\"; DROP TABLE #Aging",
      "Update C1 Set C1.\"Lsamount\" = I1.\"Total\" From Customer C1 Inner Join InHead I1 On I1.\"Code\" = "
      "C1.\"Code\" Left Outer Join Cash C On C.\"Code\" = C1.\"Code\" Where (C1.\"Lsdate\" = I1.\"Date\")",
      "Declare SelCode Integer; Set SelCode = 5; TRY select cast(sum(x / 2) as sql_Money) as OpenOrd from "
      "\"Order\" where \"Code\" = selcode; catch all end try;",
      "select distinct a, b.* into #t from t a, u b where a.x in (1, 2) and a.y not between -1 and +3 and "
      "a.z not like 'A%' and a.w is not null and exists (select 1 from v) group by a having count(distinct "
      "a.x) > 1 union all select 1, 2 from w order by 1 desc, 2",
      "delete from #openvalue where TotalValue <0; insert into t (a, b) values (1, 'x'), (2, NULL); drop "
      "table if exists #x",
      "Rsub = 'PE 20''s'; x = case when a = 1 then 2 else 3 end; y = case a when 1 then 'one' end",
      "select left(\"Select\", 2), \"Date\", [Order Date] from (select 1 as \"Select\") q",
      "update R set R.Desc = 'x' where R.Order = 1 and R.Desc <> R.End",
  };
  for (const char* text : scripts) {
    // The first print need not match the source text. Only printing is compared, and an equal
    // print after reparsing stands for an equal tree.
    const std::string once = ToDialect(ParseScript(text));
    const std::string twice = ToDialect(ParseScript(once));
    EXPECT_EQ(once, twice) << text;
  }
}

// Every stored script of the run survives parse -> print -> parse.
TEST(Parser, StoredScriptsPrintBackTheSame) {
  int count = 0;
  // This reads every .sql file under the source tree's scripts directory. The iteration order does
  // not matter, because each file is checked on its own.
  for (const auto& file : std::filesystem::directory_iterator(std::string(QUORVANE_SOURCE_DIR) + "/scripts")) {
    if (file.path().extension() != ".sql") continue;
    std::ifstream in(file.path());
    std::stringstream text;
    text << in.rdbuf();
    const std::string once = ToDialect(ParseScript(text.str()));
    EXPECT_EQ(once, ToDialect(ParseScript(once))) << file.path();
    ++count;
  }
  // At least one file must have been read, so that a missing or empty directory cannot pass
  // without checking anything.
  EXPECT_GT(count, 0);
}

}  // namespace
}  // namespace quorvane::db::sql
