// Configuration: where the file is found, how aliases resolve, and how a bad file is
// reported (file and line).
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <random>

#include "app/Config.h"

namespace quorvane {
namespace {
namespace fs = std::filesystem;

// Each TempDir makes its own directory under the system temporary directory, named with a random
// number, and removes it with everything in it when destroyed, so a TempDir made inside a loop
// gives each case an empty tree.
class TempDir {
 public:
  TempDir() {
    std::random_device rd;
    path_ = fs::temp_directory_path() / ("qv-config-" + std::to_string(rd()));
    fs::create_directories(path_);
  }
  ~TempDir() { fs::remove_all(path_); }
  const fs::path& Path() const { return path_; }
  // RELATIVE may hold subfolders (such as "xdg/quorvane/quorvane.toml"), so the parents are made
  // first. The unnamed ofstream is destroyed at the end of the statement, which closes the file
  // before its path is returned.
  fs::path Write(const std::string& relative, const std::string& text) const {
    const fs::path p = path_ / relative;
    fs::create_directories(p.parent_path());
    std::ofstream(p) << text;
    return p;
  }

 private:
  fs::path path_;
};

// Each case places config files in some of the five places and expects one of them.
TEST(ConfigSearch, TakesTheFirstOfTheFivePlaces) {
  // The six flags follow the search order, from the highest place to the lowest, and EXPECTED is
  // the key of the place that must win.
  struct Case {
    const char* name;
    bool option, variable, local, xdg, home, system;
    const char* expected;  // "option", "variable", "local", "xdg", "home", "system" or "" for none
  };
  // Each case takes away the place that won the case before it, so the winner steps down the order
  // one place at a time. In "XDG before system" the home file is left out, so a hit on xdg can
  // only come from XDG_CONFIG_HOME.
  const Case cases[] = {
      {"all present", true, true, true, true, true, true, "option"},
      {"no option", false, true, true, true, true, true, "variable"},
      {"working directory next", false, false, true, true, true, true, "local"},
      {"XDG before system", false, false, false, true, false, true, "xdg"},
      {"~/.config without XDG_CONFIG_HOME", false, false, false, false, true, true, "home"},
      {"system last", false, false, false, false, false, true, "system"},
      {"nothing anywhere", false, false, false, false, false, false, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir t;
    // The local file sits in the working directory. The xdg file sits under
    // $XDG_CONFIG_HOME/quorvane, and the home file under $HOME/.config/quorvane.
    std::map<std::string, fs::path> paths = {
        {"option", t.Path() / "opt/given.toml"},     {"variable", t.Path() / "var/env.toml"},
        {"local", t.Path() / "work/quorvane.toml"},  {"xdg", t.Path() / "xdg/quorvane/quorvane.toml"},
        {"home", t.Path() / "home/.config/quorvane/quorvane.toml"}, {"system", t.Path() / "etc/quorvane.toml"}};
    // present and keys line up by index: flag i decides whether the file for key i is written.
    // Each file is written empty.
    const bool present[] = {c.option, c.variable, c.local, c.xdg, c.home, c.system};
    const char* keys[] = {"option", "variable", "local", "xdg", "home", "system"};
    // Write joins its argument onto the temp dir, so each path is made relative to it first.
    for (int i = 0; i < 6; ++i)
      if (present[i]) t.Write(fs::relative(paths[keys[i]], t.Path()).string(), "");
    // The working directory is made in every case, even when no local file is put in it.
    fs::create_directories(t.Path() / "work");

    ConfigSearch search;
    if (c.option) search.explicitPath = paths["option"].string();
    search.workingDir = t.Path() / "work";
    search.systemDir = t.Path() / "etc";
    // Every variable the search asks for comes from this lambda and not from the real environment.
    // HOME is always answered, so the ~/.config place is always looked at. XDG_CONFIG_HOME is set
    // only when the xdg file exists, which is how "~/.config without XDG_CONFIG_HOME" reaches the
    // home file.
    search.getenv = [&](const char* name) -> std::optional<std::string> {
      const std::string n = name;
      if (n == "QUORVANE_CONFIG" && c.variable) return paths["variable"].string();
      if (n == "XDG_CONFIG_HOME" && c.xdg) return (t.Path() / "xdg").string();
      if (n == "HOME") return (t.Path() / "home").string();
      return std::nullopt;
    };
    const auto found = FindConfigFile(search);
    // An empty expected string means that no file may be found.
    if (*c.expected == '\0') {
      EXPECT_FALSE(found.has_value());
    } else {
      // ASSERT leaves the whole test on failure, so an empty result is never dereferenced.
      ASSERT_TRUE(found.has_value());
      EXPECT_EQ(*found, paths[c.expected]);
    }
  }
}

// A file named by the option or by QUORVANE_CONFIG that does not exist throws. The search does not
// go on to the lower places.
TEST(ConfigSearch, ANamedFileThatIsMissingIsAnError) {
  TempDir t;
  ConfigSearch byOption;
  byOption.explicitPath = (t.Path() / "missing.toml").string();
  byOption.getenv = [](const char*) -> std::optional<std::string> { return std::nullopt; };
  EXPECT_THROW(FindConfigFile(byOption), ConfigError);

  ConfigSearch byVariable;
  byVariable.workingDir = t.Path();
  byVariable.getenv = [&](const char* n) -> std::optional<std::string> {
    if (std::string(n) == "QUORVANE_CONFIG") return (t.Path() / "missing.toml").string();
    return std::nullopt;
  };
  EXPECT_THROW(FindConfigFile(byVariable), ConfigError);
}

// In these cases the "sqlite:" prefix is optional. A relative path is taken from the config file's
// directory (conf), not from the working directory. "../up.db" climbs out of conf into the temp
// dir, an absolute path stands as written, and the alias key matches whatever its letter case.
TEST(ConfigAliases, ResolveRelativeToTheFileAndIgnoreLetterCase) {
  TempDir t;
  struct Case {
    const char* toml;
    const char* alias;
    fs::path expected;  // relative to the temp dir
  };
  const Case cases[] = {
      {"[aliases]\nRuzu = \"sqlite:data/ruzu.db\"\n", "Ruzu", "conf/data/ruzu.db"},
      {"[aliases]\nruzu = \"data/bare.db\"\n", "Ruzu", "conf/data/bare.db"},
      {"[aliases]\nRUZU = \"../up.db\"\n", "ruzu", "up.db"},
      {"[aliases]\nRuzu = \"sqlite:/abs/x.db\"\n", "Ruzu", "/abs/x.db"},
      {"[sites]\n", "Ruzu", "work/Ruzu.db"},  // no alias: Ruzu.db in the working directory
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.toml);
    // The same file is overwritten for each case.
    const fs::path file = t.Write("conf/quorvane.toml", c.toml);
    const Config config = LoadConfig(file);
    // The second argument is the working directory, which is used only when no alias applies.
    const db::DatabaseUri uri = config.Resolve(c.alias, t.Path() / "work");
    EXPECT_EQ(uri.scheme, db::DatabaseUri::Scheme::Sqlite);
    // Resolve must return a normalised path. For example, conf/../up.db must come back as
    // <temp>/up.db.
    const fs::path expected = c.expected.is_absolute() ? c.expected : (t.Path() / c.expected).lexically_normal();
    EXPECT_EQ(fs::path(uri.path), expected);
  }
}

// A Config built without a file resolves only "Ruzu", to Ruzu.db in the given working directory.
// Any other alias throws.
TEST(ConfigAliases, NoConfigurationMeansRuzuDbInTheWorkingDirectory) {
  const Config none;
  EXPECT_EQ(fs::path(none.Resolve("Ruzu", "/srv/run").path), fs::path("/srv/run/Ruzu.db"));
  EXPECT_THROW(none.Resolve("Other", "/srv/run"), ConfigError);
}

// Only the profiles named in [sites] change. SiteC keeps the value a default SiteIdentifiers
// holds.
TEST(ConfigSites, OverrideOnlyTheNamedProfiles) {
  TempDir t;
  const fs::path file =
      t.Write("q.toml", "[sites]\nSiteA = \"ABCDEFGHIJKLMNOPQ\"\nSiteB = \"short\"\n");
  const Config config = LoadConfig(file);
  EXPECT_EQ(config.sites.Of(SiteProfile::SiteA), "ABCDEFGHIJKLMNOPQ");
  EXPECT_EQ(config.sites.Of(SiteProfile::SiteB), "short");  // another length is accepted
  EXPECT_EQ(config.sites.Of(SiteProfile::SiteC), SiteIdentifiers().Of(SiteProfile::SiteC));
}

TEST(ConfigErrors, NameTheFileAndTheLine) {
  TempDir t;
  struct Case {
    const char* toml;
    int line;
    const char* mentions;
  };
  const Case cases[] = {
      {"[aliases]\nRuzu = \"x.db\"\nbroken = \n", 3, ""},
      {"[aliases]\n\nRuzu = 42\n", 3, "must be a text"},
      {"[aliases]\nRuzu = \"mysql://host/db\"\n", 2, "mysql"},
      {"[sites]\nSiteA = \"ABCDEFGHIJKLMNOPQ\"\nSiteZ = \"x\"\n", 3, "SiteZ"},
      {"[aliases]\nRuzu = \"a.db\"\nRUZU = \"b.db\"\n", 3, "twice"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.toml);
    const fs::path file = t.Write("bad.toml", c.toml);
    try {
      const Config config = LoadConfig(file);
      // Resolve is inside the try, so an error raised at resolution rather than at load is caught
      // as well.
      config.Resolve("Ruzu", t.Path());
      ADD_FAILURE() << "no error";
    } catch (const ConfigError& e) {
      const std::string message = e.what();
      EXPECT_NE(message.find(file.string() + ":" + std::to_string(c.line) + ":"), std::string::npos) << message;
      EXPECT_NE(message.find(c.mentions), std::string::npos) << message;
    }
  }
}

// Unlike the faults above, an unknown section, an unknown top-level key and an identifier of the
// wrong length only add a warning. Each warning carries its line, and the warnings come in file
// order. The last case shows that SiteA (17 characters) and SiteDx (21 characters) have accepted
// lengths.
TEST(ConfigWarnings, NameWhatIsUnknownOrOfTheWrongLength) {
  TempDir t;
  struct Case {
    const char* toml;
    std::vector<std::string> expected;  // each warning contains "FILE:LINE" and the text
  };
  const Case cases[] = {
      {"[aliases]\nRuzu = \"x.db\"\n[site]\nSiteA = \"ABCDEFGHIJKLMNOPQ\"\n", {":3: unknown section [site]"}},
      {"databse = \"x.db\"\n[aliases]\nRuzu = \"x.db\"\n", {":1: unknown key \"databse\""}},
      {"[sites]\nSiteA = \"ABCDEFGHIJKLMNOPQ\"\nSiteA1 = \"ABCDEFGHIJKLMNOPQ01\"\nSiteEx = \"E\"\n",
       {":3: the SiteA1 identifier has 19 characters, a SiteA1 identifier has 20",
        ":4: the SiteEx identifier has 1 characters, a SiteEx identifier has 22"}},
      {"[aliases]\nRuzu = \"x.db\"\n[sites]\nSiteA = \"ABCDEFGHIJKLMNOPQ\"\nSiteDx = \"ABCDEFGHIJKLMNOPQRSTU\"\n", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.toml);
    const fs::path file = t.Write("w.toml", c.toml);
    const Config config = LoadConfig(file);
    // The count must match exactly, so an extra warning fails the case as well.
    ASSERT_EQ(config.warnings.size(), c.expected.size());
    for (size_t i = 0; i < c.expected.size(); ++i)
      EXPECT_NE(config.warnings[i].find(file.string() + c.expected[i]), std::string::npos) << config.warnings[i];
  }
}

// When the file has an [aliases] table, a missing "Ruzu" throws, and the message lists the aliases
// the table does define.
TEST(ConfigAliases, AMissingRuzuAliasIsAnErrorWhenTheFileHasAliases) {
  TempDir t;
  // A misspelt alias must not send the run to ./Ruzu.db without a word.
  const Config typo = LoadConfig(t.Write("typo.toml", "[aliases]\nRuzo = \"/srv/ruzu.db\"\n"));
  try {
    typo.Resolve("Ruzu", t.Path());
    ADD_FAILURE() << "no error";
  } catch (const ConfigError& e) {
    EXPECT_NE(std::string(e.what()).find("alias \"Ruzu\" is not defined in [aliases] (it defines Ruzo)"),
              std::string::npos)
        << e.what();
  }
  // Without an [aliases] table the default stands, and the caller is told.
  const Config sitesOnly = LoadConfig(t.Write("sites.toml", "[sites]\n"));
  std::vector<std::string> warnings;
  // The optional third argument collects a warning when the default Ruzu.db is used because no
  // [aliases] table exists.
  EXPECT_EQ(fs::path(sitesOnly.Resolve("Ruzu", "/srv/run", &warnings).path), fs::path("/srv/run/Ruzu.db"));
  ASSERT_EQ(warnings.size(), 1u);
  EXPECT_NE(warnings[0].find("no [aliases] table"), std::string::npos) << warnings[0];
}

// ParseDatabaseUri returns nullopt and fills ERROR for a scheme it does not know. In the message
// for a URI with credentials, the password is shown as ***. A relative path is joined to the base
// "/w". A colon after a slash, or after a single letter, does not make a scheme.
TEST(DatabaseUris, AnUnknownSchemeIsAnErrorNotAFileName) {
  struct Case {
    const char* text;
    bool ok;
    const char* pathOrError;
  };
  const Case cases[] = {
      {"sqlit:/srv/ruzu.db", false, "unknown database scheme \"sqlit\""},
      {"mysql://u:secret@h/db", false, "mysql://u:***@h/db"},
      {"sqlite:/srv/ruzu.db", true, "/srv/ruzu.db"},
      {"/srv/a:b.db", true, "/srv/a:b.db"},  // a colon later in a path is no scheme
      {"./sqlit:x.db", true, "/w/sqlit:x.db"},
      {"c:x.db", true, "/w/c:x.db"},  // one letter is no scheme
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    std::string error;
    const auto uri = db::ParseDatabaseUri(c.text, "/w", &error);
    ASSERT_EQ(uri.has_value(), c.ok) << error;
    if (c.ok)
      EXPECT_EQ(uri->path, c.pathOrError);
    else
      EXPECT_NE(error.find(c.pathOrError), std::string::npos) << error;
  }
}

// A directory given in place of the file cannot be read as one, and the error names its path.
TEST(ConfigErrors, AnUnreadableFileIsNamed) {
  TempDir t;
  const fs::path dir = t.Path() / "adir.toml";
  fs::create_directories(dir);
  try {
    LoadConfig(dir);
    ADD_FAILURE() << "no error";
  } catch (const ConfigError& e) {
    EXPECT_NE(std::string(e.what()).find(dir.string()), std::string::npos);
  }
}

}  // namespace
}  // namespace quorvane

namespace quorvane {
namespace {

// The TOML reader recurses once per part of a dotted key: the size bound keeps even
// the worst file within it to an ordinary error, and a larger file is refused unread.
TEST(ConfigErrors, SizeIsBoundedAndTheWorstFileWithinItIsAnOrdinaryError) {
  // The key grows by ".a" while its length plus 6 is below BYTES. For 16 * 1024 that gives a key
  // of 16379 characters in 8190 parts.
  TempDir t;
  auto dottedKey = [](std::size_t bytes) {
    std::string key = "a";
    while (key.size() + 6 < bytes) key += ".a";
    return "[aliases]\n" + key + " = 1\n";
  };
  const fs::path within = t.Write("within.toml", dottedKey(16 * 1024));
  // Only the type ConfigError is checked. Which of the errors fires is left open.
  EXPECT_THROW(LoadConfig(within), ConfigError);  // an alias table that is not a text, no crash
  // The alias line is valid, and the 16 KB comment line after it pushes the file past the bound.
  // The message must begin with the path, followed by the size reason.
  const fs::path over = t.Write("over.toml", "[aliases]\nRuzu = \"x.db\"\n" + std::string(16 * 1024, '#') + "\n");
  try {
    LoadConfig(over);
    ADD_FAILURE() << "no error";
  } catch (const ConfigError& e) {
    EXPECT_NE(std::string(e.what()).find(over.string() + ": the configuration file is larger than 16 KB"),
              std::string::npos)
        << e.what();
  }
}

// A name the system cannot even look up is a file that is not found, with the reason.
TEST(ConfigSearch, ANameTooLongIsNotFound) {
  // 300 letters plus ".toml" makes a 305-character name. The system lookup fails with its
  // name-too-long error, and the text of that error appears in brackets in the message.
  ConfigSearch search;
  search.explicitPath = std::string(300, 'a') + ".toml";
  // No variable is set, so only the explicit path is searched.
  search.getenv = [](const char*) { return std::optional<std::string>(); };
  try {
    FindConfigFile(search);
    ADD_FAILURE() << "no error";
  } catch (const ConfigError& e) {
    EXPECT_NE(std::string(e.what()).find("configuration file not found (File name too long)"), std::string::npos)
        << e.what();
  }
}

}  // namespace
}  // namespace quorvane
