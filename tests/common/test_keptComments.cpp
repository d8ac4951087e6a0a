// The comments of the files the pages rewrite stay where they stood: over every writer, a comment before the
// first line, between lines, beside a changed line, beside a deleted one and after the last comes back where
// it belongs, and a second write gives the same bytes.
#include "common/CLSI.h"
#include "common/DHCPIgnoreMACs.h"
#include "common/configFile.h"
#include "common/fileio.h"
#include "common/groups.h"
#include "common/keptComments.h"
#include "common/sysiprange.h"
#include "platform/win/files.h"
#include "platform/win/iphelper.h"
#include "tests/common/rangesFixture.h"
#include "tests/support/utf16Bytes.h"

#include <functional>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

using nettest::macOf;
using vxtest::utf16le;

class keptCommentsTest : public vxtest::rangesTest {
 protected:
  std::u16string console(const std::string& path) const { return vxtest::TempInstall::console(path); }
};

// The rows of the ranges page as it is made from the file: each range with its place.
std::vector<std::pair<std::int32_t, ipRange>> rangeRows() {
  std::list<ipRange> loaded;
  sysiprange::load(loaded);
  std::vector<std::pair<std::int32_t, ipRange>> rows;
  for (const ipRange& r : loaded) rows.emplace_back(static_cast<std::int32_t>(rows.size()), r);
  return rows;
}

ipRange range(std::uint32_t first, std::uint32_t last) { return ipRange{first, last}; }

// A fault for the old file's next open, armed by the case and set off right before the writer runs (the case's
// own read of the file comes first).
std::function<void()> armedFault;
void beforeWrite() {
  if (armedFault) armedFault();
  armedFault = nullptr;
}

struct fileCase {
  const char* kind;
  std::string path;
  std::string before;
  // Reads the file, makes the page's edit when asked (one line changed, one deleted, one added where the kind
  // has a way to), and writes it; false when the write failed.
  std::function<bool(bool edit)> rewrite;
  std::string after;
};

TEST_F(keptCommentsTest, everyRewrittenFileKeepsItsCommentsWhereTheyStood) {
  const std::string groupsPath = install.folder(fileio::everyone) + "default.vxc";
  const std::string configPath = install.folder(fileio::everyone) + "config.vxc";
  const std::string templatePath = install.folder(fileio::templates) + "office.vxc";
  const std::string connectionPath = install.folder(fileio::connections) + "rdp.vxc";
  const std::vector<fileCase> cases = {
      {"groups", groupsPath,
       utf16le(u"# terminal groups\r\n"
               u"01 10.0.1.0/24 Office\r\n"
               u"# the store, moving in May\r\n"
               u"02 10.0.2.0/24 Store  # ask Ivan\r\n"
               u"# the lab\r\n"
               u"03 10.0.3.0/24 Lab\r\n"
               u"# the rest\r\n"
               u"\r\n"
               u"# of them\r\n"
               u"04 all Everyone\r\n"
               u"\r\n"
               u"# end of the list\r\n",
               true),
       [](bool edit) {
         groups::load();
         if (edit) {
           std::vector<groupRecord>& table = groups::table();
           table[1].name = u"Warehouse";
           table.erase(table.begin() + 2);
           // The page puts the group of all terminals last, behind a new group.
           table.insert(table.begin() + 2, groupRecord{5, 0x0004000Au, 24, u"Hall"});
         }
         beforeWrite();
         return groups::save();
       },
       utf16le(u"# terminal groups\r\n"
               u"01 10.0.1.0/24 Office\r\n"
               u"# the store, moving in May\r\n"
               u"02 10.0.2.0/24 Warehouse  # ask Ivan\r\n"
               u"05 10.0.4.0/24 Hall\r\n"
               u"# the rest\r\n"
               u"\r\n"
               u"# of them\r\n"
               u"04 all Everyone\r\n"
               u"# the lab\r\n"
               u"# end of the list\r\n",
               true)},
      {"ranges", dhcp() + "ip_range",
       "# DHCP ranges\n"
       "10.0.0.10-10.0.0.20\n"
       "# the lab\n"
       "192.0.2.10-192.0.2.20 # printers from .15\n"
       "# old\n"
       "10.0.0.100-10.0.0.120\n"
       "# end \xE9t\xE9\n",  // 8-bit bytes that are no UTF-8 come back as they were
       [](bool edit) {
         std::vector<std::pair<std::int32_t, ipRange>> rows = rangeRows();
         if (edit) {
           rows[1].second = range(vxp::ipv4(192, 0, 2, 10), vxp::ipv4(192, 0, 2, 30));
           rows.erase(rows.begin() + 2);
           rows.emplace_back(3, range(vxp::ipv4(10, 0, 0, 50), vxp::ipv4(10, 0, 0, 60)));
         }
         beforeWrite();
         std::string text;
         return sysiprange::fileText(rows, text) &&
                vxfs::writeFileAtomic(fileio::folder(fileio::dhcp) + u"ip_range", text.data(), text.size());
       },
       "# DHCP ranges\n"
       "10.0.0.10-10.0.0.20\n"
       "# the lab\n"
       "192.0.2.10-192.0.2.30 # printers from .15\n"
       "10.0.0.50-10.0.0.60\n"
       "# old\n"
       "# end \xE9t\xE9\n"},
      {"ignore list", dhcp() + "ignore_macs",
       "# terminals left alone\n"
       "00:1A:2B:00:00:01\n"
       "# the hall's kiosk\n"
       "00.1a.2b.00.00.02   # until June\n"
       "# the lab\n"
       "00:1A:2B:00:00:03\n"
       "# end\n",
       [](bool edit) {
         DHCPIgnoreMACs list;
         list.load();
         if (edit) {
           list.remove(macOf("00:1A:2B:00:00:03"));
           list.add(macOf("00:1A:2B:00:00:04"));
         }
         beforeWrite();
         return list.save();
       },
       // The MAC written in the writer's form is the changed line.
       "# terminals left alone\n"
       "00:1A:2B:00:00:01\n"
       "# the hall's kiosk\n"
       "00:1A:2B:00:00:02   # until June\n"
       "00:1A:2B:00:00:04\n"
       "# the lab\n"
       "# end\n"},
      {"config.vxc", configPath,
       utf16le(u"# kiosk of the hall\r\n"
               u"kbd_layout=ru\r\n"
               u"# the screen saver \\\r\n"
               u"   runs on over this line\r\n"
               u"screensaver=10 # minutes\r\n"
               u"# old printer\r\n"
               u"printer=lp0\r\n"
               u"connection rdp\r\n"
               u"# the server moves in May\r\n"
               u"server=10.0.0.5\r\n"
               u"# end\r\n",
               true),
       [configPath](bool edit) {
         const std::u16string path = vxtest::TempInstall::console(configPath);
         configFile config;
         if (!config.load(path.c_str(), nullptr)) return false;
         if (edit) {
           config.options.set("screensaver", u"20", nullptr);
           config.options.remove("printer");
           config.options.set("volume", u"30", nullptr);
         }
         beforeWrite();
         return config.save(path.c_str());
       },
       utf16le(u"# kiosk of the hall\r\n"
               u"kbd_layout=ru\r\n"
               u"# the screen saver \\\r\n"
               u"   runs on over this line\r\n"
               u"screensaver=20 # minutes\r\n"
               u"volume=30\r\n"
               u"connection rdp\r\n"
               u"# the server moves in May\r\n"
               u"server=10.0.0.5\r\n"
               u"# old printer\r\n"
               u"# end\r\n",
               true)},
      {"template", templatePath,
       utf16le(u"# office template\r\n"
               u"language=ru\r\n"
               u"# for the open space\r\n"
               u"volume=30   # was 50\r\n"
               u"# retired\r\n"
               u"beep=1\r\n"
               u"# end\r\n",
               true),
       [](bool edit) {
         GUITemplatesFile file("office");
         if (!file.load()) return false;
         if (edit) {
           file.set("volume", u"40", nullptr);
           file.remove("beep");
         }
         beforeWrite();
         return file.save();
       },
       utf16le(u"# office template\r\n"
               u"language=ru\r\n"
               u"# for the open space\r\n"
               u"volume=40   # was 50\r\n"
               u"# retired\r\n"
               u"# end\r\n",
               true)},
      {"connection", connectionPath,
       utf16le(u"# the terminal server\r\n"
               u"server=10.0.0.5\r\n"
               u"# until the new one is up\r\n"
               u"share=C:\\share\\#  # a value ending in a backslash, closed\r\n"
               u"# legacy\r\n"
               u"compression=1\r\n"
               u"# end\r\n",
               true),
       [](bool edit) {
         GUIConnectionsFile file("rdp");
         if (!file.load()) return false;
         if (edit) {
           // The value no longer ends in "\\", so the writer's closer goes and the comment stays.
           EXPECT_TRUE(file.set("share", u"D:\\data", nullptr));
           file.remove("compression");
         }
         beforeWrite();
         return file.save();
       },
       utf16le(u"# the terminal server\r\n"
               u"server=10.0.0.5\r\n"
               u"# until the new one is up\r\n"
               u"share=D:\\data  # a value ending in a backslash, closed\r\n"
               u"# legacy\r\n"
               u"# end\r\n",
               true)},
  };
  for (const fileCase& c : cases) {
    SCOPED_TRACE(c.kind);
    install.writeFile(c.path, c.before);
    // Comments that cannot be read are not written over: the write fails and the file stays as it was.
    const std::u16string path = console(c.path);
    armedFault = [path] { vxfs::failNext(vxfs::Op::open, path); };
    EXPECT_FALSE(c.rewrite(true));
    vxfs::clearFaults();
    EXPECT_EQ(install.readFile(c.path), c.before);

    ASSERT_TRUE(c.rewrite(true));
    EXPECT_EQ(install.readFile(c.path), c.after);
    ASSERT_TRUE(c.rewrite(false));
    EXPECT_EQ(install.readFile(c.path), c.after);
  }
}

// A line that does not read is the one thing a save drops (after the page's question); the comment before it
// moves to the end, and the comment at its end goes with it.
TEST_F(keptCommentsTest, aLineThatDoesNotReadLeavesItsCommentsAtTheEnd) {
  const std::string path = install.folder(fileio::everyone) + "default.vxc";
  install.writeFile(path, utf16le(u"01 10.0.1.0/24 Office\r\n"
                                  u"# the broken one\r\n"
                                  u"07 10.1.0.0 /16 broken # a typo\r\n"
                                  u"02 10.0.2.0/24 Store\r\n",
                                  true));
  ASSERT_TRUE(groups::load());
  EXPECT_EQ(groups::linesNotRead(), std::vector<std::u16string>{u"07 10.1.0.0 /16 broken # a typo"});
  ASSERT_TRUE(groups::save());
  EXPECT_EQ(install.readFile(path), utf16le(u"01 10.0.1.0/24 Office\r\n"
                                            u"02 10.0.2.0/24 Store\r\n"
                                            u"# the broken one\r\n",
                                            true));
}

// The helper's own rules, over made-up keys: a key given twice, a comment-only file, a run that ends in blank
// lines, and the configuration syntax's closer and run-on lines.
TEST(keptCommentsRules, placeEachRunWithItsLine) {
  const auto firstWord = [](const std::u16string& text) { return text.substr(0, text.find(u' ')); };
  struct row {
    const char* name;
    commentSyntax syntax;
    std::u16string file;
    std::vector<std::u16string> written;  // each line's key is its first word
    std::vector<std::u16string> out;
  } rows[] = {
      {"a key twice keeps each line's own",
       commentSyntax::lines,
       u"a 1\n# second a\na 2 # two\nb\n",
       {u"b", u"a x", u"a y"},
       {u"b", u"a x", u"# second a", u"a y # two"}},
      {"only comments", commentSyntax::lines, u"# one\n\n\n# two\n\n", {u"a"}, {u"a", u"# one", u"", u"", u"# two"}},
      {"blank lines around a run are the writer's",
       commentSyntax::lines,
       u"a\n\n# note\n\nb\n",
       {u"a", u"b"},
       {u"a", u"# note", u"b"}},
      {"CR LF, lone CR and lone LF each end a line",
       commentSyntax::lines,
       u"a\r# x\r\nb\n# y",
       {u"a", u"b"},
       {u"a", u"# x", u"b", u"# y"}},
      {"a closed value keeps the comment after its closer",
       commentSyntax::configuration,
       u"a=C:\\#note\r\nb=1\\#\r\n",
       {u"a=D:\\#", u"b=1\\#"},
       {u"a=D:\\# #note", u"b=1\\#"}},
      {"a comment at a line's end that runs on takes the next line",
       commentSyntax::configuration,
       u"x=0\r\na=1 # note \\\r\nb=2\r\nc=3\r\n",
       {u"x=0", u"a=1", u"c=3"},
       {u"x=0", u"a=1 # note \\", u"b=2", u"c=3"}},
      {"a value that runs on is one line",
       commentSyntax::configuration,
       u"x=0\r\na=1 \\\r\n\r\n  2 # two\r\n",
       {u"x=0", u"a=12"},
       {u"x=0", u"a=12 # two"}},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.name);
    keptComments comments(r.syntax);
    comments.readText(r.file, [&](const std::u16string& text) { return firstWord(text.substr(0, text.find(u'='))); });
    std::vector<std::u16string> out;
    for (const std::u16string& line : r.written)
      comments.place(firstWord(keptComments::lineText(line).substr(0, line.find(u'='))), line, out);
    comments.finish(out);
    EXPECT_EQ(out, r.out);
  }
}

}  // namespace
