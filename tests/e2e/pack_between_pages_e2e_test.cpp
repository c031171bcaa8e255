// The built TARVEX10 keeps its catalogue open from page to page. Another program that packs the
// catalogue while the caller reads page 1 renames a new file over it; the caller's next page
// must come from the packed catalogue, and a count that another program raised meanwhile must
// show, never the old file's records.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "catalogue/file_record.h"
#include "e2e/pty_door.h"

namespace tarvex {
namespace {

// F01 to F21 at records 2 to 22; the first `deleted` of them marked deleted.
std::string Catalogue(int deleted) {
  std::string data(kRecordSize, '\0');
  for (int n = 1; n <= 21; ++n) {
    FileRecord record;
    record.recordNumber = n;
    record.deleted = n <= deleted ? 1 : 0;
    record.name = (n < 10 ? "F0" : "F") + std::to_string(n) + ".ZIP";
    record.path = "files/" + record.name;
    record.size = "1000";
    record.date = "03/07/94";
    record.downloads = n;
    record.description[0] = "The file " + record.name;
    RecordBytes bytes = EncodeRecord(record);
    data.append(reinterpret_cast<const char*>(bytes.data()), bytes.size());
  }
  return data;
}

class PackBetweenPages : public e2e::PtyDoorTest {
 protected:
  int Tool(const std::string& command) {
    const std::string line = "cd '" + directory + "' && '" + TARVEX_BINARY_DIR +
                             "/tarvex-files' " + command + " >/dev/null 2>&1 </dev/null";
    int status = std::system(line.c_str());
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }

  // Title, menu, View: page 1 is on the screen with its prompt.
  void ShowFirstPage() {
    StartDoor(false);
    ASSERT_TRUE(Expect("Press Any Key"));
    Send("x");
    ASSERT_TRUE(Expect("Quit To BBS"));
    Send("V");
    ASSERT_TRUE(Expect("F07.ZIP"));
    ASSERT_TRUE(Expect("top"));
  }
};

TEST_F(PackBetweenPages, TheNextPageComesFromThePackedCatalogue) {
  e2e::WriteText(directory + "/TARVEX.DAT", Catalogue(3));
  ShowFirstPage();
  ASSERT_EQ(Tool("pack"), 0);
  ASSERT_EQ(e2e::ReadText(directory + "/TARVEX.DAT").size(), std::size_t(19 * kRecordSize));
  Send("C");
  // Packed, records 9 to 15 are F11 to F17; the old file's page 2 was F08 to F14.
  ASSERT_TRUE(Expect("F11.ZIP"));
  ASSERT_TRUE(Expect("F17.ZIP"));
  ASSERT_TRUE(Expect("top"));
  const std::string page2 = received.substr(received.rfind("Continue"));
  EXPECT_EQ(page2.find("F08.ZIP"), std::string::npos);
  EXPECT_EQ(page2.find("F10.ZIP"), std::string::npos);
  EXPECT_EQ(page2.find("End of List"), std::string::npos);
  Send("C");
  ASSERT_TRUE(Expect("F21.ZIP"));
  ASSERT_TRUE(Expect("End of List"));
  ASSERT_TRUE(Expect("top"));
  Send("S");
  ASSERT_TRUE(Expect("Quit To BBS"));
  Send("Q");
  EXPECT_EQ(ExitCode(5000), 0);
}

// A record written in place by another program between two pages (the same file, no rename):
// the page drawn again shows it.
TEST_F(PackBetweenPages, ARecordWrittenBetweenTwoPagesShowsOnTheNextOne) {
  e2e::WriteText(directory + "/TARVEX.DAT", Catalogue(0));
  ShowFirstPage();
  std::string data = e2e::ReadText(directory + "/TARVEX.DAT");
  RecordBytes bytes;
  std::copy_n(data.begin() + 2 * kRecordSize, kRecordSize, bytes.begin());
  FileRecord record = DecodeRecord(bytes);
  record.description[0] = "Changed on another node";
  bytes = EncodeRecord(record);
  std::copy(bytes.begin(), bytes.end(), data.begin() + 2 * kRecordSize);
  e2e::WriteText(directory + "/TARVEX.DAT", data);  // rewritten in place: the same file
  Send("P");  // page 1 again
  ASSERT_TRUE(Expect("Changed on another node"));
  ASSERT_TRUE(Expect("top"));
  Send("S");
  ASSERT_TRUE(Expect("Quit To BBS"));
  Send("Q");
  EXPECT_EQ(ExitCode(5000), 0);
}

}  // namespace
}  // namespace tarvex
