/*
 * Passes files through the command-line program from one side to the other and checks what lands
 * on disk: name, bytes, permission bits and the lines on stderr. Ordinary transfers go through
 * send; names that need exact control are packed with PackFile and stored by sendAsOtherSide, so
 * they reach get just as written in the case. Names and paths are relative to the session's
 * current folder, which the table of hostile names changes for each case.
 */
#include "e2e/cli_session.hpp"

#include <unistd.h>

namespace lumivane::e2e {
namespace {

using namespace std::string_literals;

// The stderr line of get when it has used the last view; a secret sent without --views has just
// one.
const std::string kDeleted = "deleted from the server\n";

class FileTransfer : public CliSession {};

TEST_F(FileTransfer, SentFileKeepsItsNameAndTypeAndIsSavedForTheOwnerOnly) {
  struct Case {
    std::string path; // as given to --file, below the folder "outbox"
    std::string name; // what the secret carries and get saves
    std::string type;
  } cases[] = {
      {"outbox/report.final.pdf", "report.final.pdf", "application/pdf"}, // the last dot counts
      {"outbox/photo.PNG", "photo.PNG", "image/png"},
      {"outbox/notes", "notes", "application/octet-stream"},
      {"outbox/data.nosuchtype", "data.nosuchtype", "application/octet-stream"},
      {"./outbox//archive.tar.gz", "archive.tar.gz", "application/gzip"},
  };
  std::filesystem::create_directories(path("outbox"));
  // The s suffix keeps the NUL byte and what follows it, where a plain literal would end there.
  // These PNG-like bytes serve every case, so the expected types can only come from the file
  // names.
  const std::string data = "\x89PNG\r\n\x1a\n\0\xff binary"s;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    writeFile(c.path, data);
    // Three views: openAsOtherSide below spends one and get the second, which leaves the "1 more
    // time(s)" expected in its message.
    const std::string link = send("stdin is not read", {"--views=3", "--file", c.path});

    const auto packed = openAsOtherSide(link);
    ASSERT_TRUE(packed && packed->file);
    EXPECT_EQ(packed->file->Name, c.name);
    EXPECT_EQ(packed->file->Type, c.type);

    const Outcome got = cli({"get", link});
    EXPECT_EQ(got.status, 0);
    EXPECT_EQ(got.out, "");
    EXPECT_EQ(got.err, "can be opened 1 more time(s)\nsaved " + c.name + "\n");
    // The copy lands in the current folder, not in "outbox", so its name is free and needs no
    // number.
    EXPECT_EQ(readFile(c.name), data);
    EXPECT_EQ(mode(c.name), 0600);
  }
}

TEST_F(FileTransfer, LimitsAreInclusive) {
  const std::string text(24576, 't');
  EXPECT_EQ(cli({"get", send(text)}).out, text);

  // Here 128 * 1024 zero bytes, against 24 * 1024 characters for the text above.
  const std::string file(131072, '\0');
  writeFile("full.bin", file);
  // Without -o the name full.bin would be taken by the source itself, and the copy would be saved
  // as full-1.bin.
  const Outcome got = cli({"get", send("", {"--file=full.bin"}), "-o", "copy.bin"});
  EXPECT_EQ(got.err, kDeleted + "saved copy.bin\n");
  EXPECT_EQ(readFile("copy.bin"), file);
}

// The sender chooses the name, so it may only ever add a file: never replace one, never write
// through a link, never leave the folder, never put control characters on the terminal.
TEST_F(FileTransfer, SendersNameNeverReplacesOrFollowsAnything) {
  struct Existing {
    std::string name;
    std::string linkTarget; // empty: a file holding "old"
  };
  struct Case {
    std::string why;
    std::string sentName;
    std::vector<Existing> existing;
    // Long names are cut in the stem to 249 bytes in all: 245 + 4 for ".pdf", or 48 + 201 for the
    // long extension. A "-1" makes that 251, still within the 255 bytes Linux file systems
    // commonly allow.
    std::string saved;
  } cases[] = {
      {"a free name is used as it is", "report.pdf", {}, "report.pdf"},
      {"a taken name gets a number before the extension",
       "report.pdf",
       {{"report.pdf", ""}},
       "report-1.pdf"},
      {"the first free number",
       "report.pdf",
       {{"report.pdf", ""}, {"report-1.pdf", ""}},
       "report-2.pdf"},
      {"the last dot starts the extension", "a.tar.gz", {{"a.tar.gz", ""}}, "a.tar-1.gz"},
      {"a leading dot gets an underscore, so nothing hidden appears", ".profile", {}, "_.profile"},
      {"no dot: at the end", "README", {{"README", ""}}, "README-1"},
      {"a link to a file outside is not followed",
       "notes.txt",
       {{"notes.txt", "../outside.txt"}},
       "notes-1.txt"},
      {"a dangling link is not followed either",
       "notes.txt",
       {{"notes.txt", "../created-through-link.txt"}},
       "notes-1.txt"},
      {"directories are dropped", "../../etc/cron.d/job", {}, "job"},
      {"backslashes and drive prefixes too", "C:\\Users\\x\\doc.txt", {}, "doc.txt"},
      {"dot dot", "..", {}, "lumivane-file"},
      {"dot dot after a folder", "a/..", {}, "lumivane-file"},
      {"dot", "./.", {}, "lumivane-file"},
      {"separators only", "///", {}, "lumivane-file"},
      {"the fallback name is numbered as well", "..", {{"lumivane-file", ""}}, "lumivane-file-1"},
      {"control characters become underscores", "red\x1b[31m\x7f.txt", {}, "red_[31m_.txt"},
      {"a line break cannot forge a second line", "a\nsaved b", {}, "a_saved b"},
      {"nor can a direction override disguise the name", "a\u202Etxt.exe", {}, "a_txt.exe"},
      {"a name is never an option", "-rf", {}, "_-rf"},
      {"nor a command to an editor", "+!sh", {}, "_+!sh"},
      {"a name of blanks alone is no name", "   ", {}, "lumivane-file"},
      {"an invisible filler shows", "\u3164", {}, "_"},
      {"a name too long for the file system is cut, keeping its extension",
       std::string(296, 'n') + ".pdf",
       {},
       std::string(245, 'n') + ".pdf"},
      {"with room for the number",
       std::string(296, 'n') + ".pdf",
       {{std::string(245, 'n') + ".pdf", ""}},
       std::string(245, 'n') + "-1.pdf"},
      {"an extension of any length is kept whole",
       std::string(100, 'n') + "." + std::string(200, 'x'),
       {{std::string(48, 'n') + "." + std::string(200, 'x'), ""}},
       std::string(48, 'n') + "-1." + std::string(200, 'x')},
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    // A new folder per case, so names taken in one do not cause numbering in the next. The extra
    // level "inbox" keeps "../" inside the case's own folder.
    enter("case" + std::to_string(++n) + "/inbox");
    writeFile("../outside.txt", "old");
    for (const Existing& e : c.existing) {
      if (e.linkTarget.empty()) {
        writeFile(e.name, "old");
      } else {
        // A relative target is resolved from the link's own folder: it meets the outside.txt just
        // written or, for the dangling link, a name nobody has created.
        ASSERT_EQ(::symlink(e.linkTarget.c_str(), path(e.name).c_str()), 0);
      }
    }
    const std::string link = sendAsOtherSide(PackFile(c.sentName, "text/plain", "new"));

    const Outcome got = cli({"get", link});
    EXPECT_EQ(got.status, 0);
    // The message must show the name after cleaning and numbering, since the raw one could carry
    // control characters to the terminal.
    EXPECT_EQ(got.err, kDeleted + "saved " + c.saved + "\n");
    EXPECT_EQ(readFile(c.saved), "new");
    EXPECT_EQ(mode(c.saved), 0600);
    for (const Existing& e : c.existing) {
      if (e.linkTarget.empty()) {
        EXPECT_EQ(readFile(e.name), "old") << e.name;
      }
    }
    EXPECT_EQ(readFile("../outside.txt"), "old");
    // Opening a dangling link for creation would make its target, so the file's absence proves the
    // link was not followed.
    EXPECT_EQ(readFile("../created-through-link.txt"), std::nullopt);
  }
}

TEST_F(FileTransfer, OutputOptionNamesTheFileWhichIsCreatedOrOverwritten) {
  // Longer than "new", so a file overwritten without being truncated would show a leftover tail.
  writeFile("chosen.bin", "an older and longer content");
  const std::string targets[] = {"chosen.bin", "fresh.bin"};
  for (const std::string& target : targets) {
    SCOPED_TRACE(target);
    const std::string link = sendAsOtherSide(PackFile("sender.bin", "text/plain", "new"));
    const Outcome got = cli({"get", "-o", target, link});
    EXPECT_EQ(got.status, 0);
    EXPECT_EQ(got.err, kDeleted + "saved " + target + "\n");
    EXPECT_EQ(readFile(target), "new");
    // With -o the sender's name plays no part, not even as a second file.
    EXPECT_EQ(readFile("sender.bin"), std::nullopt);
  }
  EXPECT_EQ(mode("fresh.bin"), 0600);
}

} // namespace
} // namespace lumivane::e2e
