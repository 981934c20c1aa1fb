// The order pass's rules that need no database: process-type precedence, the roll
// query text, the unit rule, the site rules and the closing marks and stock band.
#include <gtest/gtest.h>

#include <cmath>
#include <stdexcept>
#include <string>
#include <vector>

#include "app/SiteProfiles.h"
#include "passes/orders/ClosingRules.h"
#include "passes/orders/OrderSiteRules.h"
#include "passes/orders/ProcessType.h"
#include "passes/orders/RollQuery.h"
#include "passes/orders/UnitRule.h"

namespace quorvane {
namespace {

// --- process type -----------------------------------------------------------------

struct ProcessCase {
  const char* name;
  ProcessInputs in;
  const char* expected;
};

// Starts from a default ProcessInputs and lets the lambda set only the fields a case depends on,
// so every other field keeps its default. The auto&& parameter makes this a function template.
ProcessInputs With(auto&& change) {
  ProcessInputs in;
  change(in);
  return in;
}

// The cases pin the precedence: a later applicable step replaces an earlier one, from printing (P)
// through reprint (G), laminations L1 to L3 from sub2 to sub4, slitting (S) and crimping (C), to
// bag converting (B). Colours count only when positive and when printing is unset. The crimped
// text matches "yes" in any letter case but not with a leading blank. Converting blocks both C and
// B, so the order falls back to an earlier step, such as S.
TEST(ProcessType, LastApplicableStepWins) {
  const std::vector<ProcessCase> cases = {
      {"no process", {}, ""},
      {"colours printed here", With([](auto& i) { i.colors = 2; }), "P"},
      {"colours with Printing set", With([](auto& i) { i.colors = 2; i.printing = true; }), ""},
      {"negative colours", With([](auto& i) { i.colors = -1; }), ""},
      {"reprint over printing", With([](auto& i) { i.colors = 4; i.reprint = true; }), "G"},
      {"first lamination", With([](auto& i) { i.reprint = true; i.sub2 = "PET 12"; }), "L1"},
      {"second lamination", With([](auto& i) { i.sub2 = "A"; i.sub3 = "B"; }), "L2"},
      {"third lamination alone", With([](auto& i) { i.sub4 = "C"; }), "L3"},
      {"slitting over laminations",
       With([](auto& i) { i.sub2 = "A"; i.sub3 = "B"; i.slitting = true; }), "S"},
      {"crimped lower case", With([](auto& i) { i.crimped = "yes"; i.slitting = true; }), "C"},
      {"crimped but converted", With([](auto& i) { i.crimped = "YES"; i.converting = true; }), ""},
      {"crimped with a leading blank", With([](auto& i) { i.crimped = " yes"; }), ""},
      {"crimped NO", With([](auto& i) { i.crimped = "NO"; i.slitting = true; }), "S"},
      {"bag converting over crimping",
       With([](auto& i) { i.crimped = "Yes"; i.extConverting = true; }), "B"},
      {"bag converting but order converted",
       With([](auto& i) { i.extConverting = true; i.converting = true; i.slitting = true; }), "S"},
  };
  // Streaming the case name labels which row failed, since all rows run in one test.
  for (const auto& c : cases) EXPECT_EQ(ProcessTypeOf(c.in), c.expected) << c.name;
}

// --- roll query -------------------------------------------------------------------

TEST(RollQuery, TextPerType) {
  // Every type shares this head and the tail below. Only the middle varies per type.
  const std::string head =
      R"(Select  count(*) as Rolls,Sum(R."Imp") as RImp, Sum(R."Lb") as RLb , Sum(R."Feet") as RFeet From OrderRolls R Where (R."Order" = )";
  // The tail excludes roll 0 and three fixed roll numbers from every count.
  const std::string tail =
      R"() and ((R."Roll" <> 55555) and (R."Roll" <> 0) and (R."Roll" <> 99999) and (R."Roll" <> 11111)))";
  struct Case {
    const char* type;
    std::string middle;
  };
  // The middles differ per type in the spacing after the order number and in whether type carries
  // the R. prefix. The comparison is exact, so a change to the builder's text must keep each of
  // these differences.
  const std::vector<Case> cases = {
      {"P", R"(1234)and ((R."Hold" is NULL) or (R."Hold" = False)) and (R."type"='P')"},
      {"L1", R"(1234)and ((R."Hold" is NULL) or (R."Hold" = False))  and (type='L1')"},
      {"L2", R"(1234) and ((R."Hold" is NULL) or (R."Hold" = False))  and (R."type"='L2')"},
      {"L3", R"(1234) and ((R."Hold" is NULL) or (R."Hold" = False))  and (R."type"='L3')"},
      {"S", R"(1234) and ((R."Hold" is NULL) or (R."Hold" = False)) and (R."type"='S')"},
      {"C", R"(1234)and ((R."Hold" is NULL) or (R."Hold" = False)) and (type='C')"},
      {"B", R"(1234) and ((R."Hold" is NULL) or (R."Hold" = False)) and (type='B')"},
  };
  for (const auto& c : cases) EXPECT_EQ(RollQueryText(1234, c.type), head + c.middle + tail) << c.type;
}

// 1000000 must appear as plain digits, with no grouping separators or exponent form.
TEST(RollQuery, OrderNumberIsPlainDigits) {
  const std::string text = RollQueryText(1000000, "S");
  EXPECT_NE(text.find("(R.\"Order\" = 1000000) and"), std::string::npos) << text;
}

// Type matching is case-sensitive: "P" builds a query but "p" throws. Reprint, no process and
// unknown types throw invalid_argument.
TEST(RollQuery, NoQueryForReprintOrNoProcess) {
  for (const char* type : {"", "G", "p", "X"})
    EXPECT_THROW(RollQueryText(1, type), std::invalid_argument) << type;
}

// --- unit rule --------------------------------------------------------------------

TEST(UnitRule, ProducedByUnit) {
  struct Case {
    const char* unit;
    // Brace order fills feet, then lb, then imp.
    RollTotals rolls;  // feet, lb, imp
    int across;
    double expected;
  };
  // Unit names match exactly. "Feet" divides feet by across, so 1000 over 3 gives about 333.33.
  // "Lbs." gives pounds, or impressions when pounds are 0. "Rolls" returns the feet sum. Every
  // other spelling, and the empty unit, gives impressions.
  const std::vector<Case> cases = {
      {"Feet", {1000, 7, 9}, 3, 1000.0 / 3.0},
      {"Feet", {0, 7, 9}, 2, 0},
      {"feet", {1000, 7, 9}, 3, 9},    // other letter case: impressions
      {"Lbs.", {1000, 1234, 9}, 0, 1234},
      {"Lbs.", {1000, 0, 9}, 0, 9},    // no pounds on the rolls: impressions
      {"Lbs", {1000, 1234, 9}, 0, 9},
      {"Rolls", {1000, 7, 9}, 0, 1000},  // the feet sum, not a count
      {"", {1000, 7, 9}, 0, 9},
      {"Cases", {1000, 7, 9}, 0, 9},
  };
  for (const auto& c : cases)
    EXPECT_DOUBLE_EQ(ProducedByUnit(c.unit, c.rolls, c.across), c.expected)
        << c.unit << " feet " << c.rolls.feet << " across " << c.across;
}

// Across 0 with "Feet" throws domain_error even when feet is 0, so neither infinity nor NaN is
// returned.
TEST(UnitRule, FeetAcrossZeroRaises) {
  EXPECT_THROW(ProducedByUnit("Feet", {1000, 0, 0}, 0), std::domain_error);
  EXPECT_THROW(ProducedByUnit("Feet", {0, 0, 0}, 0), std::domain_error);
  // Only "Feet" divides.
  EXPECT_DOUBLE_EQ(ProducedByUnit("Rolls", {1000, 0, 0}, 0), 1000);
}

// --- site rules -------------------------------------------------------------------

TEST(OrderSiteRules, PerProfile) {
  // A default-constructed SiteIdentifiers supplies each profile's identifier through Of.
  const SiteIdentifiers sites;
  const auto id = [&](SiteProfile p) { return sites.Of(p); };
  struct Case {
    const char* name;
    std::string identifier;
    std::string company;
    // skip, product, header, commPaid, closeShipped, closeProduced, finishedStock
    std::vector<bool> expected;
  };
  // SiteA's identifier with extra characters appended. The expected row keeps only
  // closeWhenProduced from SiteA's marks.
  const std::string familyAOther = id(SiteProfile::SiteA) + "ZZZ";
  // Each row is in the flag order listed on expected. Notable rows: SiteD clears every flag. SiteB
  // needs the shipped header for company "01" or an empty company, but not for "02". SiteA drops
  // commPaidWhenShipped and takes commPaidByFinishedStock.
  const std::vector<Case> cases = {
      {"ordinary", "NOT-A-SITE", "01", {0, 0, 0, 1, 1, 0, 0}},
      {"empty identifier", "", "", {0, 0, 0, 1, 1, 0, 0}},
      {"SiteA", id(SiteProfile::SiteA), "01", {0, 1, 0, 0, 1, 1, 1}},
      {"SiteA1", id(SiteProfile::SiteA1), "01", {1, 0, 0, 1, 1, 1, 0}},
      {"SiteA2", id(SiteProfile::SiteA2), "01", {0, 0, 1, 1, 1, 1, 0}},
      {"SiteA3", id(SiteProfile::SiteA3), "01", {0, 1, 0, 1, 1, 1, 0}},
      {"SiteA4", id(SiteProfile::SiteA4), "01", {0, 0, 0, 1, 1, 1, 0}},
      {"family A, unknown suffix", familyAOther, "01", {0, 0, 0, 1, 1, 1, 0}},
      {"SiteB company 02", id(SiteProfile::SiteB), "02", {0, 0, 0, 1, 1, 0, 0}},
      {"SiteB company 01", id(SiteProfile::SiteB), "01", {0, 0, 1, 1, 1, 0, 0}},
      {"SiteB no company", id(SiteProfile::SiteB), "", {0, 0, 1, 1, 1, 0, 0}},
      {"SiteC", id(SiteProfile::SiteC), "02", {0, 1, 1, 1, 1, 0, 0}},
      {"SiteD", id(SiteProfile::SiteD), "01", {0, 0, 0, 0, 0, 0, 0}},
      {"SiteDx", id(SiteProfile::SiteDx), "01", {0, 0, 0, 1, 1, 0, 0}},
      {"SiteE", id(SiteProfile::SiteE), "01", {0, 0, 0, 1, 1, 0, 0}},
  };
  for (const auto& c : cases) {
    const OrderSiteRules r = OrderSiteRulesFor(sites, c.identifier, c.company);
    // The flags are gathered in the same order as the expected rows, so one vector comparison
    // prints the whole row on failure.
    const std::vector<bool> got = {r.skipClosedAndShipped,      r.addProductTotals,
                                   r.shippedNeedsShippedHeader, r.commPaidWhenShipped,
                                   r.closeWhenShipped,          r.closeWhenProduced,
                                   r.commPaidByFinishedStock};
    EXPECT_EQ(got, c.expected) << c.name;
  }
}

// --- closing marks ----------------------------------------------------------------

OrderSiteRules Rules(const std::string& identifier) {
  // Uses a fresh SiteIdentifiers and company "01", so company-dependent SiteB rules are not
  // covered by the closing tests.
  return OrderSiteRulesFor(SiteIdentifiers{}, identifier, "01");
}

TEST(ClosingRules, MarksPerSite) {
  const SiteIdentifiers sites;
  const std::string ordinary = "NOT-A-SITE";
  const std::string siteA = sites.Of(SiteProfile::SiteA);
  const std::string siteA4 = sites.Of(SiteProfile::SiteA4);
  const std::string siteD = sites.Of(SiteProfile::SiteD);
  struct Case {
    const char* name;
    std::string site;
    ClosingFigures f;  // quantity, storedShipped, storedInstock, totproduct, shippedSum, cust, sys
    bool commPaid, close;
  };
  // Closing needs stored shipped strictly above 90 % of quantity: 901 of 1000 passes, 900 does
  // not, and 4.51 of 5 passes while 4.5 does not. This run's shippedSum is ignored. Quantity 0
  // closes once anything is stored as shipped. Production closes only for SiteA and SiteA4. For
  // SiteA, commission is paid when both stored shipped and shippedSum reach the customer's 300;
  // one short on either side withholds it. With all 800 ordered shipped, one unit still in stock
  // withholds commission but the order still closes.
  const std::vector<Case> cases = {
      {"shipped beyond 90 %", ordinary, {1000, 901, 0, 0, 0, 0, 0}, true, true},
      {"shipped exactly 90 %", ordinary, {1000, 900, 0, 0, 0, 0, 0}, false, false},
      {"this run's shipments do not count", ordinary, {1000, 0, 0, 0, 1000, 0, 0}, false, false},
      {"quantity 0, something shipped", ordinary, {0, 1, 0, 0, 0, 0, 0}, true, true},
      {"quantity 0, nothing shipped", ordinary, {0, 0, 0, 0, 0, 0, 0}, false, false},
      {"fractional Q90", ordinary, {5, 4.5, 0, 0, 0, 0, 0}, false, false},
      {"fractional Q90 passed", ordinary, {5, 4.51, 0, 0, 0, 0, 0}, true, true},
      {"production closes outside family A? no", ordinary, {1000, 0, 0, 950, 0, 0, 0}, false, false},
      {"SiteA: shipped closes, no commission", siteA, {1000, 901, 0, 0, 0, 0, 0}, false, true},
      {"SiteA: production closes", siteA, {1000, 0, 0, 901, 0, 0, 0}, false, true},
      {"SiteA: production exactly 90 %", siteA, {1000, 0, 0, 900, 0, 0, 0}, false, false},
      {"SiteA4: production closes", siteA4, {1000, 0, 0, 901, 0, 0, 0}, false, true},
      {"SiteD: nothing applies", siteD, {1000, 5000, 0, 5000, 0, 0, 0}, false, false},
      {"SiteA: finished stock shipped", siteA, {1000, 300, 50, 0, 300, 300, 300}, true, false},
      {"SiteA: customer's finished stock not yet shipped", siteA, {1000, 300, 50, 0, 299, 300, 300}, false, false},
      {"SiteA: stored shipped short of finished", siteA, {1000, 299, 50, 0, 300, 300, 300}, false, false},
      {"SiteA: all ordered shipped, none in stock", siteA, {800, 800, 0, 0, 0, 900, 300}, true, true},
      {"SiteA: all ordered shipped, stock left", siteA, {800, 800, 1, 0, 0, 900, 300}, false, true},
      {"SiteA: no finished stock", siteA, {800, 800, 0, 0, 0, 0, 0}, false, true},
      {"SiteA: finished stock, nothing for the customer", siteA, {1000, 800, 0, 0, 0, 0, 300}, true, false},
      {"ordinary: finished-stock rule is SiteA's", ordinary, {1000, 800, 0, 0, 0, 0, 300}, false, false},
  };
  for (const auto& c : cases) {
    // Site rules come from Rules, so each case depends only on its identifier.
    const ClosingMarks m = ClosingMarksFor(c.f, Rules(c.site));
    EXPECT_EQ(m.commPaid, c.commPaid) << c.name;
    EXPECT_EQ(m.close, c.close) << c.name;
  }
}

// Returns totproduct minus shipped, but differences of magnitude 1.4 or less come out 0. 1.5 and
// beyond, either sign, is kept: for example 1000 minus 998 gives 2, and 100 minus 250 gives -150.
TEST(ClosingRules, InstockBand) {
  struct Case {
    double totproduct, shipped, expected;
  };
  const std::vector<Case> cases = {
      {1.4, 0, 0},       {0, 1.4, 0},         {1.5, 0, 1.5},  {0, 1.5, -1.5},
      {2.5, 0, 2.5},     {0.5, 0, 0},         {-0.5, 0, 0},   {1000, 999, 0},
      {1000, 1001, 0},   {1000, 998, 2},      {100, 250, -150}, {333.3333, 0, 333.3333},
  };
  // EXPECT_DOUBLE_EQ tolerates a few units in the last place, so 333.3333 must pass through
  // unchanged.
  for (const auto& c : cases)
    EXPECT_DOUBLE_EQ(BandedInstock(c.totproduct, c.shipped), c.expected)
        << c.totproduct << " - " << c.shipped;
}

}  // namespace
}  // namespace quorvane
