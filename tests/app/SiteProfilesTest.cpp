// Site profiles: the three matchings and the compiled-in identifiers.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>

#include "app/SiteProfiles.h"

namespace quorvane {
namespace {

// The default identifiers must keep the lengths and prefixes the matching rests on: SiteA1 to
// SiteA4 are 20 characters and begin with SiteA's 17, SiteDx (21) begins with SiteD's and SiteEx
// (22) with SiteE's.
TEST(SiteProfiles, DefaultIdentifiersKeepLengthsAndPrefixes) {
  const SiteIdentifiers ids;
  const struct {
    SiteProfile p;
    size_t length;
    SiteProfile prefixOf;  // the profile whose identifier this one begins with (itself if none)
  } cases[] = {
      {SiteProfile::SiteA, 17, SiteProfile::SiteA},   {SiteProfile::SiteA1, 20, SiteProfile::SiteA},
      {SiteProfile::SiteA2, 20, SiteProfile::SiteA},  {SiteProfile::SiteA3, 20, SiteProfile::SiteA},
      {SiteProfile::SiteA4, 20, SiteProfile::SiteA},  {SiteProfile::SiteB, 17, SiteProfile::SiteB},
      {SiteProfile::SiteC, 17, SiteProfile::SiteC},   {SiteProfile::SiteD, 17, SiteProfile::SiteD},
      {SiteProfile::SiteE, 17, SiteProfile::SiteE},   {SiteProfile::SiteDx, 21, SiteProfile::SiteD},
      {SiteProfile::SiteEx, 22, SiteProfile::SiteE},
  };
  // Each identifier must start with that of its prefixOf profile; for a profile that is its own
  // prefix this holds by itself, so only the extended profiles are really tested here.
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(ProfileName(c.p)));
    EXPECT_EQ(ids.Of(c.p).size(), c.length);
    EXPECT_TRUE(ids.Of(c.p).starts_with(ids.Of(c.prefixOf)));
  }
  // Every profile is told apart from every other.
  for (SiteProfile a : kAllSiteProfiles)
    for (SiteProfile b : kAllSiteProfiles)
      if (a != b) {
        // Is(a, Of(b)) must fail for every distinct pair, so an identifier that starts with
        // another, as SiteA1's starts with SiteA's, still matches only its own profile.
        EXPECT_FALSE(ids.Is(a, ids.Of(b))) << ProfileName(a) << " vs " << ProfileName(b);
      }
}

// ProfileFromName inverts ProfileName for every profile; a name in another case, or one no profile
// has, yields no profile.
TEST(SiteProfiles, NamesRoundTrip) {
  for (SiteProfile p : kAllSiteProfiles) EXPECT_EQ(ProfileFromName(ProfileName(p)), p);
  EXPECT_FALSE(ProfileFromName("sitea").has_value());
  EXPECT_FALSE(ProfileFromName("SiteF").has_value());
}

// Configured identifiers: a 17-character SiteA and two 20-character family members made by
// appending a suffix to it.
TEST(SiteProfiles, Matching) {
  SiteIdentifiers ids;
  const std::string a = "ABCDEFGHIJKLMNOPQ";  // 17
  ids.Set(SiteProfile::SiteA, a);
  ids.Set(SiteProfile::SiteA1, a + "-01");
  ids.Set(SiteProfile::SiteA3, a + "-03");
  std::string lower = a;
  std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char ch) { return std::tolower(ch); });

  struct Case {
    const char* name;
    std::string serial;
    bool isA, isA1, isA3, familyA, beginsA1;
  };
  // Trailing blanks still match the whole identifier, while leading blanks, another case or extra
  // characters do not. Family A needs SiteA's identifier as a prefix, whatever follows it, and
  // BeginsWithSiteA1 is the same prefix test for SiteA1, so a + "-01XYZ" is in family A and begins
  // with SiteA1 without being SiteA1.
  const Case cases[] = {
      {"SiteA whole", a, true, false, false, true, false},
      {"trailing blanks", a + "   ", true, false, false, true, false},
      {"leading blanks", " " + a, false, false, false, false, false},
      {"lower case", lower, false, false, false, false, false},
      {"SiteA1 whole", a + "-01", false, true, false, true, true},
      {"SiteA3 whole", a + "-03 ", false, false, true, true, false},
      {"family A, foreign suffix", a + "-99", false, false, false, true, false},
      {"SiteA1 longer", a + "-01XYZ", false, false, false, true, true},
      {"SiteA cut short", a.substr(0, 16), false, false, false, false, false},
      {"empty", "", false, false, false, false, false},
      {"unrelated", "SOMETHING-ELSE-17", false, false, false, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(ids.Is(SiteProfile::SiteA, c.serial), c.isA);
    EXPECT_EQ(ids.Is(SiteProfile::SiteA1, c.serial), c.isA1);
    EXPECT_EQ(ids.Is(SiteProfile::SiteA3, c.serial), c.isA3);
    EXPECT_EQ(ids.IsFamilyA(c.serial), c.familyA);
    EXPECT_EQ(ids.BeginsWithSiteA1(c.serial), c.beginsA1);
  }
}

// With SiteA set to 5 characters the whole match still works, but the family test rejects even a
// serial that starts with it, so the family test does not simply take the configured identifier as
// a prefix.
TEST(SiteProfiles, ConfiguredIdentifierOfAnotherLengthServesOnlyTheWholeMatch) {
  SiteIdentifiers ids;
  ids.Set(SiteProfile::SiteA, "SHORT");
  EXPECT_TRUE(ids.Is(SiteProfile::SiteA, "SHORT"));
  EXPECT_FALSE(ids.IsFamilyA("SHORT"));
  EXPECT_FALSE(ids.IsFamilyA("SHORT-AND-SOMETHING-LONGER"));
}

}  // namespace
}  // namespace quorvane
